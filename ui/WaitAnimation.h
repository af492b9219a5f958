// The animated wait picture of the progress dialogs: the frames of a GIF
// file in an image list, advanced by a 250 ms timer and drawn with pure red
// left out.
#pragma once
#include "framework/FrameworkWin.h"
#include <commctrl.h>
#include "framework/CImageList.h"

class CWaitAnimation {
public:
    enum { TIMER_ID = 1, INTERVAL_MS = 250 };

    CWaitAnimation();
    ~CWaitAnimation();
    CWaitAnimation(const CWaitAnimation&) = delete;
    CWaitAnimation& operator=(const CWaitAnimation&) = delete;

    // Drive and folder of the program's file followed by "ico_wait.gif";
    // pszErrorLog is logged when the program's file name can't be read.
    static CString PicturePath(LPCWSTR pszErrorLog);
    // Reads the frames of the picture and places it in the window's client
    // area: centred horizontally, nOffsetY pixels below the vertical centre.
    // A missing or unreadable picture gives no frames.
    void LoadGifToImageList(CWnd* pWnd, const CString& strPath, int nOffsetY);
    // Frame 0, timer 1 at 250 ms, the client area repainted.
    void Start(CWnd* pWnd);
    // The animation timer's tick: the next frame (0 after the last one). FALSE for other timers.
    BOOL OnTimer(CWnd* pWnd, UINT_PTR nIDEvent);
    // Draws the frame shown at its own pixel size.
    void Draw(CWnd* pWnd);
    void Stop(CWnd* pWnd);

    ULONG_PTR m_gdiplusToken = 0;
    CImageList m_imgWait;
    int m_nFrameCount = 0;
    int m_nGifWidth = 0;
    int m_nGifHeight = 0;
    int m_nFrame = 0;
    int m_nTimerId = 0;
    RECT m_rcPicture = { 0, 0, 0, 0 };
};
