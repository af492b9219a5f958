// A stand-in main window for the file views: it implements the views'
// interface, records what the views ask of it (with every message box the
// common library is asked for and every notify-state change, in order) and
// makes documents in a scratch save folder.
#pragma once
#include <string>
#include <vector>
#include "framework/FrameworkWin.h"
#include "views/QorNeloMainWnd.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include "common/CmnSeams.h"
#include "docfile/QorNeloFile.h"

namespace viewstest {

// Pumps this thread's messages through the pre-translation chain until none is left.
void Pump();
// Posts a key (down and up) to a window with the given modifiers held.
void PressKey(HWND hWnd, UINT vk, bool bCtrl = false, bool bShift = false);
void SetModifiers(bool bCtrl, bool bShift);
// Posts a mouse message in client coordinates and pumps.
void Mouse(HWND hWnd, UINT message, int x, int y, UINT nFlags = 0);

struct Box {
    UINT nId;
    UINT uType;
    std::wstring insert;
    std::wstring topic;
};

class CViewsHost : public CWnd, public IQorNeloMainWnd {
public:
    CViewsHost(int nThumbClientWidth = 660, int nThumbClientHeight = 600);
    ~CViewsHost() override;

    // What the views asked, in order ("UpdateSelectInfo", "notify 0", "box 9065", ...).
    std::vector<std::string> m_calls;
    std::vector<Box> m_boxes;
    int m_nNotifyState = 1;
    int m_nNextRenameResult = -1;     // -1: the real rename through the document library
    BOOL m_bScanEnabled = TRUE;
    CQorNeloListCtrl* m_pList = nullptr;
    CQorNeloThumbView* m_pThumb = nullptr;

    int Count(const std::string& call) const;
    void ClearCalls() { m_calls.clear(); m_boxes.clear(); }
    // Selection of the list as indexes.
    std::vector<int> Selected() const;
    void Select(const std::vector<int>& items, int nFocus = -1);

    CWnd* GetMainWnd() override { return this; }
    void UpdateSelectInfo() override { m_calls.push_back("UpdateSelectInfo"); }
    void SetFileEditMenu(BOOL b) override { m_calls.push_back(b ? "EditMenu 1" : "EditMenu 0"); }
    void SetUndoMenu(BOOL b) override { m_calls.push_back(b ? "UndoMenu 1" : "UndoMenu 0"); }
    void UpdateSortValue(int nAscending, int nColumn) override
        { m_calls.push_back("Sort " + std::to_string(nAscending) + " " + std::to_string(nColumn)); }
    void SetNotifyState(int n) override { m_nNotifyState = n; m_calls.push_back("notify " + std::to_string(n)); }
    void SetHelpInfoId(LPCWSTR pszTopic, LPCWSTR pszKind) override { CmnSetHelpTopic(pszTopic, pszKind); }
    void OpenPreview() override { m_calls.push_back("OpenPreview"); }
    void OpenPreviewByThumb(int n) override { m_calls.push_back("OpenPreviewByThumb " + std::to_string(n)); }
    void OnDeleteFile() override { m_calls.push_back("Delete"); }
    void OnEditSelectAll() override { m_calls.push_back("SelectAll"); }
    void OnEditUndo() override { m_calls.push_back("Undo"); }
    void OnRenameFile() override { m_calls.push_back("Rename"); }
    void OnRefreshWindow() override { m_calls.push_back("Refresh"); }
    int RenameFile(CQorNeloImage* pImage, int nIndex, CString strNewName, CString strNewPath) override;
    int SetFileRenameUndoInfo(CQorNeloImage*, CString strNewName, CString strOldName) override;
    void NotifyPreviewFileChanged() override { m_calls.push_back("PreviewChanged"); }
    int StartDragServer(int) override { m_calls.push_back("Drag notify " + std::to_string(m_nNotifyState)); return 1; }
    void EndFileNameEdit(BOOL bAccept, int nItem) override;
    BOOL IsScanButtonEnabled() override { return m_bScanEnabled; }
    void OnBnClickedBtnScan() override { m_calls.push_back("Scan"); }

    // Greyed items of the last context menu shown (it is closed at once).
    std::vector<UINT> m_greyedMenuItems;
    int m_nMenusShown = 0;

protected:
    afx_msg LRESULT OnInitMenuPopup(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static void OnBox(const CMN_MSGBOX_RECORD* pRecord, void* pContext);
};

// A scratch save folder with its thumbnail folder and an empty database.
class CDocFolder {
public:
    CDocFolder();
    ~CDocFolder();
    std::wstring m_save, m_thumbs;
    // A document made by the document library: kind 0 PDF, 1 JPEG file,
    // 2 JPEG folder; its properties as GetFiles lists them.
    QORNeloFile_File_Properties_struct Make(int nKind, const std::wstring& base, int nPages = 1, int nWidth = 320,
                                            int nHeight = 448);
private:
    std::vector<std::wstring> m_extra;
};

// Properties of a document that need no file but the thumbnail's.
QORNeloFile_File_Properties_struct FakeProps(const std::wstring& name, int nType, int nSize, int nPages,
                                             __time64_t tCreated, const std::wstring& thumbPath);

std::string Narrow(const CString& s);

}  // namespace viewstest
