// A main window for the document commands: the real commands on the real
// views, the rest of the main window recorded.
#pragma once
#include <string>
#include <vector>
#include "framework/FrameworkWin.h"
#include "views/DocCommands.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include "common/CmnSeams.h"
#include "../views/ViewsHost.h"

namespace cmdtest {

struct Box {
    UINT nId;
    UINT uType;
    std::wstring insert;
    std::wstring topic;
    int nNotify;           // notify state while the box was shown
};

class CCommandsHost : public CWnd, public CQorNeloDocCommands {
public:
    CCommandsHost();
    ~CCommandsHost() override;

    std::vector<std::string> m_calls;
    std::vector<Box> m_boxes;
    int m_nNotifyState = 1;
    BOOL m_bUndoMenu = FALSE;
    std::vector<UINT> BoxIds() const;

    // Puts documents into the list (in this order) and selects some.
    void Fill(const std::vector<QORNeloFile_File_Properties_struct>& docs);
    void Select(const std::vector<int>& items);
    std::vector<int> Selected() const;
    std::vector<std::wstring> Names() const;

    CWnd* GetMainWnd() override { return this; }
    void UpdateSelectInfo() override { m_calls.push_back("UpdateSelectInfo"); }
    void SetFileEditMenu(BOOL) override {}
    void SetUndoMenu(BOOL b) override { m_bUndoMenu = b; }
    void UpdateSortValue(int, int) override {}
    void SetNotifyState(int n) override { m_nNotifyState = n; }
    void SetHelpInfoId(LPCWSTR pszTopic, LPCWSTR pszKind) override { CmnSetHelpTopic(pszTopic, pszKind); }
    void OnEditSelectAll() override {}
    void OnRefreshWindow() override {}
    void EndFileNameEdit(BOOL bAccept, int nItem) override { m_pThumbnailView->EndFileNameEdit(bAccept, nItem); }
    BOOL IsScanButtonEnabled() override { return TRUE; }
    void OnBnClickedBtnScan() override { ClearUndoInfo(); }
    BOOL IsEditingFileName() override { return FALSE; }

    // Called from inside a box (before it is answered), when set.
    std::function<void()> m_onBox;

private:
    static void OnBox(const CMN_MSGBOX_RECORD* pRecord, void* pContext);
};

// The host's Unix trash folder as a Windows path ($XDG_DATA_HOME/Trash/files).
std::wstring TrashFiles();
// Names in the trash folder.
std::vector<std::wstring> TrashNames();
// -1 no row, 0 a live row, 1 a row marked for automatic deletion.
int RowState(const std::wstring& name);

}  // namespace cmdtest
