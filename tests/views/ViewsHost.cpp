/*
 * Drives the list and thumbnail views inside a real window, feeds them keyboard and mouse input,
 * and logs their callbacks and message boxes as strings in m_calls. Input is posted rather than
 * sent, then drained by Pump, so it crosses the same pre-translation path as user input and has
 * been handled when the helper returns. Renames normally reach the document library and are then
 * copied back into the image and the list row. CDocFolder points the global configuration at
 * scratch folders and empties the shared database at both ends of its life, so its objects should
 * not overlap.
 */
#include "ViewsHost.h"
#include "views/ViewsConfig.h"
#include "filedb/QorNeloDb.h"
#include "common/QorNeloPipeline.h"
#include "../docfile/DocFixtures.h"
#include <cwchar>

namespace viewstest {

std::string Narrow(const CString& s)
{
    // The measured length counts the terminating null: "abc" gives n = 4 and a three-character
    // string. Empty text gives 1 and a failed call gives 0, and both return an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, &out[0], n, nullptr, nullptr);
    return out;
}

void Pump()
{
    MSG msg;
    // The inner loop already takes messages posted by handlers; further rounds pick up what
    // arrives after the queue first looked empty. Nothing here waits, so a timer that is not yet
    // due stays pending.
    for (int round = 0; round < 4; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A message consumed by pre-translation, such as an accelerator, must not be
            // dispatched as well.
            if (AfxWalkPreTranslateTree(nullptr, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void SetModifiers(bool bCtrl, bool bShift)
{
    // Starting from the current state keeps all other keys as they are. The high bit, 0x80, marks
    // a key as down. This changes only the calling thread's table, which GetKeyState reads and
    // GetAsyncKeyState does not.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = bCtrl ? 0x80 : 0;
    keys[VK_SHIFT] = keys[VK_LSHIFT] = bShift ? 0x80 : 0;
    SetKeyboardState(keys);
}

void PressKey(HWND hWnd, UINT vk, bool bCtrl, bool bShift)
{
    // Posted key messages do not update the key state, so the modifiers must be in place before
    // Pump runs the handlers and stay until the key-up is handled.
    SetModifiers(bCtrl, bShift);
    PostMessageW(hWnd, WM_KEYDOWN, vk, 1);
    Pump();
    // Bits 30 and 31 mark a key that was down and is now being released; the low word is a repeat
    // count of 1.
    PostMessageW(hWnd, WM_KEYUP, vk, 0xC0000001);
    Pump();
    SetModifiers(false, false);
}

void Mouse(HWND hWnd, UINT message, int x, int y, UINT nFlags)
{
    PostMessageW(hWnd, message, nFlags, MAKELPARAM(x, y));
    Pump();
}

// ---- host window ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CViewsHost, CWnd)
    ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
END_MESSAGE_MAP()

LRESULT CViewsHost::OnInitMenuPopup(WPARAM wParam, LPARAM)
{
    HMENU hMenu = (HMENU)wParam;
    ++m_nMenusShown;
    // Cleared per popup, so the list describes only the latest menu while the counter keeps
    // growing.
    m_greyedMenuItems.clear();
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i) {
        UINT id = GetMenuItemID(hMenu, i);
        if (GetMenuState(hMenu, id, MF_BYCOMMAND) & MF_GRAYED) m_greyedMenuItems.push_back(id);
    }
    // Ends the menu's modal loop, which would otherwise wait for a user and block the test.
    EndMenu();
    return 0;
}

CViewsHost::CViewsHost(int nThumbClientWidth, int nThumbClientHeight)
{
    CmnSeamMsgBoxTestMode(TRUE);
    CmnSeamMsgBoxReset();
    // The hook keeps a raw pointer to this host, so the destructor clears it before anything else.
    CmnSeamMsgBoxSetHook(&CViewsHost::OnBox, this);
    CreateEx(0, CView::GetViewClassName(), L"views host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
             CRect(0, 0, 1200, 800), nullptr, 0);
    m_pList = new CQorNeloListCtrl;
    m_pList->Create(WS_VISIBLE | LVS_REPORT | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, CRect(0, 0, 420, 600), this, 0);
    m_pList->InitListCtrl();
    m_pThumb = new CQorNeloThumbView;
    // The window grows by the border and the bar so that the client is the size asked.
    RECT rc = { 0, 0, nThumbClientWidth, nThumbClientHeight };
    // AdjustWindowRectEx ignores WS_VSCROLL, hence the separate addition below. For a 660 client
    // with a 1-pixel border and a 17-pixel bar, left is -1 and right 678: a 679-wide window that
    // leaves 660 inside.
    AdjustWindowRectEx(&rc, WS_CHILD | WS_BORDER | WS_VSCROLL, FALSE, 0);
    rc.right += GetSystemMetrics(SM_CXVSCROLL);
    m_pThumb->Create(nullptr, nullptr, WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                     CRect(430, 0, 430 + rc.right - rc.left, rc.bottom - rc.top), this, 1);
    m_pThumb->m_pItemList = m_pList;
    ShowWindow(SW_SHOW);
    SetForegroundWindow();
    Pump();
}

CViewsHost::~CViewsHost()
{
    CmnSeamMsgBoxSetHook(nullptr, nullptr);
    if (m_pThumb) {
        m_pThumb->DestroyWindow();
        delete m_pThumb;
    }
    if (m_pList) {
        // Item data is released while the list window still exists and can be asked for its items.
        m_pList->DeleteAllItemData();
        m_pList->DestroyWindow();
        delete m_pList;
    }
    DestroyWindow();
    CmnSeamMsgBoxTestMode(FALSE);
}

void CViewsHost::OnBox(const CMN_MSGBOX_RECORD* p, void* pContext)
{
    CViewsHost* pHost = static_cast<CViewsHost*>(pContext);
    // The notify state is captured at the moment of the box, so a test can check what the view had
    // set beforehand: "box 9065 notify 0".
    pHost->m_calls.push_back("box " + std::to_string(p->nStringId) + " notify " + std::to_string(pHost->m_nNotifyState));
    pHost->m_boxes.push_back({ p->nStringId, p->uType, p->szInsert, p->bHelp ? p->szHelpTopic : L"" });
}

int CViewsHost::Count(const std::string& call) const
{
    int n = 0;
    // The whole entry must match, so a box is counted only with its notify suffix.
    for (const std::string& c : m_calls) n += c == call;
    return n;
}

std::vector<int> CViewsHost::Selected() const
{
    std::vector<int> out;
    for (int i = m_pList->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_pList->GetNextItem(i, LVNI_SELECTED))
        out.push_back(i);
    return out;
}

void CViewsHost::Select(const std::vector<int>& items, int nFocus)
{
    // Index -1 addresses every item, so earlier selection and focus are dropped first.
    m_pList->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int i : items) m_pList->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    if (nFocus >= 0) m_pList->SetItemState(nFocus, LVIS_FOCUSED, LVIS_FOCUSED);
}

int CViewsHost::RenameFile(CQorNeloImage* pImage, int nIndex, CString strNewName, CString strNewPath)
{
    m_calls.push_back("RenameFile " + Narrow(strNewName));
    // A preset result serves one call only and skips the library, the image and the list; the call
    // is still logged.
    if (m_nNextRenameResult >= 0) {
        int r = m_nNextRenameResult;
        m_nNextRenameResult = -1;
        return r;
    }
    // Needs the old path, so it must run before m_szPath is overwritten below.
    int r = RenameFiles(pImage->m_szPath, pImage->m_nType, strNewName);
    if (r == QORFILE_RENAME_OK) {
        QorCopyField(pImage->m_szName, strNewName);
        QorCopyField(pImage->m_szPath, strNewPath);
        if (nIndex >= 0) m_pList->SetItemText(nIndex, 0, strNewName);
    }
    return r;
}

int CViewsHost::SetFileRenameUndoInfo(CQorNeloImage*, CString strNewName, CString strOldName)
{
    m_calls.push_back("UndoInfo " + Narrow(strNewName) + " <- " + Narrow(strOldName));
    return 1;
}

void CViewsHost::EndFileNameEdit(BOOL bAccept, int nItem)
{
    m_pThumb->EndFileNameEdit(bAccept, nItem);
    SetFileEditMenu(FALSE);
}

// ---- documents ------------------------------------------------------------------

CDocFolder::CDocFolder()
{
    DeleteAllFileData();
    m_save = doctest::ScratchDir(L"views_save");
    m_thumbs = doctest::ScratchDir(L"views_thumbs");
    wcsncpy(g_Cfg.szSaveFolder, m_save.c_str(), 259);
    wcsncpy(g_Cfg.szThumbFolder, m_thumbs.c_str(), 259);
}

CDocFolder::~CDocFolder()
{
    doctest::RemoveTree(m_save);
    doctest::RemoveTree(m_thumbs);
    for (const std::wstring& d : m_extra) doctest::RemoveTree(d);
    DeleteAllFileData();
}

QORNeloFile_File_Properties_struct CDocFolder::Make(int nKind, const std::wstring& base, int nPages, int nWidth, int nHeight)
{
    // Pages where the scan service leaves them: a temporary folder for a PDF,
    // the save folder for JPEG files, the document's own folder for a JPEG folder.
    const bool bTogether = nKind == 2;
    // Kinds 1 and 2 share the library's kind 1 and differ only in bTogether.
    const int kind = nKind == 0 ? 0 : 1;
    std::wstring folder;
    if (kind == 0) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int n = 0;
        wchar_t name[40];
        // Process id and a running counter keep folders distinct: process 4321 on its third call
        // gives 4321003, padded to 0004321003.
        swprintf(name, 40, L"NELO2026%010d", (int)(GetCurrentProcessId() % 100000) * 1000 + ++n);
        folder = std::wstring(temp) + name;
        m_extra.push_back(folder);
    } else {
        folder = bTogether ? m_save + L"\\" + base : m_save;
    }
    // For kind 1 the folder already exists; the call then fails harmlessly and its result is
    // ignored.
    CreateDirectoryW(folder.c_str(), nullptr);
    QORNeloFile_File_Properties_struct props;
    for (int i = 0; i < nPages; ++i) {
        wchar_t name[200];
        swprintf(name, 200, L"%ls_%03d.jpg", base.c_str(), i + 1);
        doctest::WriteBytes(folder + L"\\" + name, doctest::MakeJpeg(nWidth, nHeight, false, true));
        CQorNeloRawFile raw;
        raw.m_strFolder = folder.c_str();
        raw.m_strFileName = name;
        raw.m_nKind = kind;
        raw.m_bJpegTogether = bTogether;
        raw.m_nPageNo = i;
        raw.m_dwSize = (DWORD)doctest::SizeOf(folder + L"\\" + name);
        // Pages go in one at a time with the same props carried through; the call without a page
        // must follow the last of them. File names count from 1, page numbers from 0.
        CreateNeloFile(1, &raw, &props, 200, 200, CString((m_save + L"\\" + base).c_str()), CString(m_thumbs.c_str()), 0, 0);
    }
    CreateNeloFile(1, nullptr, &props, 0, 0, CString((m_save + L"\\" + base).c_str()), CString(m_thumbs.c_str()), 1, 0);
    CQorNeloFilePropertiesArray list;
    GetFiles(&list, props.strFileName, 0);
    // Falls back to the props built above when the listing is empty.
    return list.GetSize() > 0 ? list.GetAt(0) : props;
}

QORNeloFile_File_Properties_struct FakeProps(const std::wstring& name, int nType, int nSize, int nPages,
                                             __time64_t tCreated, const std::wstring& thumbPath)
{
    QORNeloFile_File_Properties_struct p;
    p.strFileName = name.c_str();
    p.nFileType = nType;
    p.nFileSize = nSize;
    p.nPageCount = nPages;
    p.tCreated = tCreated;
    p.tModified = tCreated;
    p.strFilePath = (L"C:\\nowhere\\" + name).c_str();
    p.strThumbnailPath = thumbPath.c_str();
    wchar_t size[64];
    // The size text comes from the common formatter, so it agrees with nSize.
    CmnGetSelectFileSize(size, nSize);
    p.strFileSizeString = size;
    return p;
}

}  // namespace viewstest
