/*
 * Stands up a main window with the real list and thumbnail views as its children, so that the
 * document commands run on them while message boxes are recorded, not shown. The constructor
 * switches the boxes to test mode and installs the hook before it makes the views; the destructor
 * takes the hook away before it destroys them. Each box reaches OnBox, which notes it together
 * with the notify state of that moment. The free functions look at a command's results from
 * outside, in the trash folder and in the database.
 */
#include "CommandsHost.h"
#include "filedb/QorNeloDb.h"
#include "views/CDlgPreview.h"
#include "../docfile/DocFixtures.h"

namespace cmdtest {

CCommandsHost::CCommandsHost()
{
    CmnSeamMsgBoxTestMode(TRUE);
    CmnSeamMsgBoxReset();
    CmnSeamMsgBoxSetHook(&CCommandsHost::OnBox, this);
    // The program registers the preview's class at its start.
    WNDCLASSW wc = {};
    HINSTANCE hInst = GetModuleHandleW(nullptr);
    // Window classes last as long as the process, so a second host finds the class already there.
    // A copy of the system's dialog class brings the dialog procedure and window bytes a dialog
    // needs.
    if (!GetClassInfoW(hInst, L"DlgPreviewClass", &wc) && GetClassInfoW(nullptr, L"#32770", &wc)) {
        wc.hInstance = hInst;
        wc.lpszClassName = L"DlgPreviewClass";
        RegisterClassW(&wc);
    }
    CreateEx(0, CView::GetViewClassName(), L"commands host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
             CRect(0, 0, 1200, 800), nullptr, 0);
    m_pListCtrl = new CQorNeloListCtrl;
    m_pListCtrl->Create(WS_VISIBLE | LVS_REPORT | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, CRect(0, 0, 500, 600),
                        this, 0);
    m_pListCtrl->InitListCtrl();
    m_pThumbnailView = new CQorNeloThumbView;
    m_pThumbnailView->Create(nullptr, nullptr, WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(510, 0, 1180, 600), this, 1);
    m_pThumbnailView->m_pItemList = m_pListCtrl;
    m_nViewMode = 1;
    ShowWindow(SW_SHOW);
    SetForegroundWindow();
    viewstest::Pump();
}

CCommandsHost::~CCommandsHost()
{
    // The hook holds a pointer to this object, so it goes before the views' teardown could raise a
    // box.
    CmnSeamMsgBoxSetHook(nullptr, nullptr);
    if (m_pPreviewDlg) {
        if (m_pPreviewDlg->m_hWnd) {
            m_pPreviewDlg->SendMessage(WM_USER + 1004, 0, 0);
            m_pPreviewDlg->DestroyWindow();
        }
        delete m_pPreviewDlg;
        m_pPreviewDlg = nullptr;
    }
    m_pThumbnailView->DestroyWindow();
    delete m_pThumbnailView;
    m_pListCtrl->DeleteAllItemData();
    m_pListCtrl->DestroyWindow();
    delete m_pListCtrl;
    DestroyWindow();
    CmnSeamMsgBoxTestMode(FALSE);
}

void CCommandsHost::OnBox(const CMN_MSGBOX_RECORD* p, void* pContext)
{
    CCommandsHost* pHost = static_cast<CCommandsHost*>(pContext);
    // The box is recorded before m_onBox runs, so that callback already finds it in m_boxes.
    pHost->m_boxes.push_back({ p->nStringId, p->uType, p->szInsert, p->bHelp ? p->szHelpTopic : L"", pHost->m_nNotifyState });
    if (pHost->m_onBox) pHost->m_onBox();
}

std::vector<UINT> CCommandsHost::BoxIds() const
{
    std::vector<UINT> out;
    for (const Box& b : m_boxes) out.push_back(b.nId);
    return out;
}

void CCommandsHost::Fill(const std::vector<QORNeloFile_File_Properties_struct>& docs)
{
    for (const auto& d : docs) m_pListCtrl->AddData(d, FALSE);
}

void CCommandsHost::Select(const std::vector<int>& items)
{
    m_pListCtrl->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int i : items) m_pListCtrl->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
}

std::vector<int> CCommandsHost::Selected() const
{
    std::vector<int> out;
    for (int i = m_pListCtrl->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_pListCtrl->GetNextItem(i, LVNI_SELECTED))
        out.push_back(i);
    return out;
}

std::vector<std::wstring> CCommandsHost::Names() const
{
    std::vector<std::wstring> out;
    for (int i = 0; i < m_pListCtrl->GetItemCount(); ++i) out.push_back(m_pListCtrl->GetImage(i)->m_szName);
    return out;
}

std::wstring TrashFiles()
{
    wchar_t buf[1024] = {};
    GetEnvironmentVariableW(L"XDG_DATA_HOME", buf, 1024);
    // Under Wine drive Z: is the Unix root: /data becomes Z:\data\Trash\files.
    std::wstring s = std::wstring(L"Z:") + buf + L"/Trash/files";
    for (wchar_t& c : s)
        if (c == L'/') c = L'\\';
    return s;
}

std::vector<std::wstring> TrashNames()
{
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((TrashFiles() + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) out.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

int RowState(const std::wstring& name)
{
    CQorNeloFileInfoArray* pAll = SelectFileDataByFileNameW(name.c_str(), 0, 0);
    CQorNeloFileInfoArray* pLive = SelectFileDataByFileNameW(name.c_str(), 0, 1);
    int nAll = pAll ? (int)pAll->GetSize() : 0;
    int nLive = pLive ? (int)pLive->GetSize() : 0;
    delete pAll;
    delete pLive;
    // One row in all and none live gives 1, a marked row; one live row gives 0. A null result
    // counts as no rows.
    return nAll == 0 ? -1 : nLive > 0 ? 0 : 1;
}

}  // namespace cmdtest
