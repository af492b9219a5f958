// The support-information collector's application object.
#pragma once
#include "framework/FrameworkWin.h"

class CDlgQorNeloCollectHide;

class CQorNeloCollectApp : public CWinApp {
public:
    CQorNeloCollectApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
    // Registers the collector's dialog classes (copies of the standard dialog class).
    void RegistClass();

    HANDLE m_hMutex = nullptr;
    CDlgQorNeloCollectHide* m_pDlgHide = nullptr;
    // 1 after Cancel in the progress dialog; read by the worker between its steps.
    volatile LONG m_nCancel = 0;
    // Windows version code, taken at start.
    int m_nWinVer = 0;
};

CQorNeloCollectApp* CollectApp();
// Version codes on which the batch runs inside the worker and can't be interrupted.
inline bool IsBatchInWorker(int nWinVer) { return nWinVer == 6 || nWinVer == 7; }
