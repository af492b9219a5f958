// Drag-out: the selected documents leave as a CF_HDROP file list that the
// drop target copies itself.
#include "views/DocCommands.h"
#include "views/DocCommandsRes.h"
#include "views/DocDrag.h"
#include "views/QorNeloListCtrl.h"
#include "views/ViewsConfig.h"
#include "views/ViewsResource.h"
#include "common/QorNeloCommon.h"
#include "framework/CodePage.h"
#include "framework/FrameworkWin.h"
#include <shlobj.h>
#include <cwchar>
#include <new>
#include <string>

namespace {

void LogError(LPCWSTR pszText, int nCode = 0) { CmnWriteErrorLog(L".\\DlgQorNelo", 0, nCode, pszText); }

BOOL DocumentExists(int nType, LPCWSTR pszPath)
{
    return nType == QORFILE_TYPE_JPEG_FOLDER ? CmnIsFolderExists(pszPath) : CmnIsFileExists(pszPath);
}

// TRUE only when the attributes can't be read for lack of rights. A missing path gives FALSE, so
// the existence test can report it with its own message.
BOOL AccessDenied(LPCWSTR pszPath)
{
    if (::GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES) return FALSE;
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

// The path in the ANSI code page when it converts exactly and fits an ANSI file list.
bool ToAnsiExactly(const CString& path, std::string* pOut)
{
    std::string s;
    bool bLost = false;
    // A path of 259 bytes still passes, one of 260 does not: MAX_PATH counts the terminating null
    // as well.
    if (path.IsEmpty() || !QorWideToNarrow(path, path.GetLength(), CP_ACP, &s, &bLost) || bLost ||
        s.size() >= MAX_PATH)
        return false;
    // Converts back and compares, since a character swapped for a similar one would make the list
    // name a different file.
    std::wstring back;
    if (!QorNarrowToWide(s.data(), static_cast<int>(s.size()), CP_ACP, &back) || back != (LPCWSTR)path) return false;
    *pOut = s;
    return true;
}

// The existing selected documents' paths, in list order.
std::vector<CString> SelectedPresentPaths(CQorNeloListCtrl* pList)
{
    std::vector<CString> out;
    if (!pList || !pList->m_hWnd) return out;
    for (int i = pList->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = pList->GetNextItem(i, LVNI_SELECTED)) {
        CQorNeloImage* p = pList->GetImage(i);
        if (!p) continue;
        CString path = QorCollapseBackslashes(p->m_szPath);
        if (DocumentExists(p->m_nType, path)) out.push_back(path);
    }
    return out;
}

}  // namespace

HGLOBAL QorBuildHDrop(const std::vector<CString>& paths, int* pnLeftOut)
{
    std::vector<std::string> ansi;
    int nLeftOut = 0;
    size_t nBytes = 0;
    for (const CString& p : paths) {
        std::string s;
        if (!ToAnsiExactly(p, &s)) {
            ++nLeftOut;
            continue;
        }
        nBytes += s.size() + 1;
        ansi.push_back(s);
    }
    // Set before the null return, so the caller gets the count even when no path could be carried.
    if (pnLeftOut) *pnLeftOut = nLeftOut;
    if (ansi.empty()) return nullptr;
    // The last byte is the empty string that ends the list; the zeroed memory supplies it and the
    // null after each path. Two paths of 10 and 12 bytes give nBytes = 11 + 13 = 24, so 25 bytes
    // follow the header.
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + nBytes + 1);
    if (!h) return nullptr;
    BYTE* pb = static_cast<BYTE*>(::GlobalLock(h));
    DROPFILES* pHeader = reinterpret_cast<DROPFILES*>(pb);
    pHeader->pFiles = sizeof(DROPFILES);
    pHeader->pt.x = pHeader->pt.y = 0;
    pHeader->fNC = FALSE;
    pHeader->fWide = FALSE;
    BYTE* q = pb + sizeof(DROPFILES);
    for (const std::string& s : ansi) {
        memcpy(q, s.data(), s.size());
        q += s.size() + 1;
    }
    ::GlobalUnlock(h);
    return h;
}

// ---- the drag objects --------------------------------------------------------------------

BOOL CQorNeloServerDoc::OnNewDocument() { return COleServerDoc::OnNewDocument(); }

COleServerItem* CQorNeloServerDoc::OnGetEmbeddedItem() { return nullptr; }

// Runs when the drop target asks for the data, so it reads the selection and tests the files again
// at that moment. The caller takes over the block.
HGLOBAL CQorNeloServerDoc::CreateHDROPData()
{
    CQorNeloDocCommands* pMain = m_pOwner;
    if (!pMain) pMain = dynamic_cast<CQorNeloDocCommands*>(AfxGetMainWnd());
    CQorNeloListCtrl* pList = pMain ? pMain->m_pListCtrl : nullptr;
    if (!pList || pList->GetSelectedCount() == 0) {
        LogError(L"Error:CQorNeloServerDoc::CreateHDROPData no item selected");
        return nullptr;
    }
    std::vector<CString> paths = SelectedPresentPaths(pList);
    if (paths.empty()) {
        LogError(L"Error:CQorNeloServerDoc::CreateHDROPData nCanDragItemCount <=0");
        return nullptr;
    }
    int nLeftOut = 0;
    HGLOBAL h = QorBuildHDrop(paths, &nLeftOut);
    if (!h) LogError(L"Error:CQorNeloServerDoc::CreateHDROPData() is Failed");
    return h;
}

CQorNeloSrvrItem::CQorNeloSrvrItem(CQorNeloServerDoc* pDoc) : COleServerItem(pDoc, FALSE), m_pDoc(pDoc)
{
    // Leaves CF_HDROP as the one format on offer. The null pointer promises the data for later:
    // OnRenderGlobalData builds it on request.
    GetDataSource()->Empty();
    GetDataSource()->DelayRenderData(CF_HDROP, nullptr);
}

// Draws nothing; it only sets a mapping whose extent matches the 3000 by 3000 that OnGetExtent
// reports.
BOOL CQorNeloSrvrItem::OnDraw(CDC* pDC, SIZE&)
{
    if (pDC && pDC->m_hDC) {
        ::SetMapMode(pDC->m_hDC, MM_ANISOTROPIC);
        ::SetWindowOrgEx(pDC->m_hDC, 0, 0, nullptr);
        ::SetWindowExtEx(pDC->m_hDC, 3000, 3000, nullptr);
    }
    return TRUE;
}

BOOL CQorNeloSrvrItem::OnGetExtent(DVASPECT nDrawAspect, SIZE& rSize)
{
    if (nDrawAspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(nDrawAspect, rSize);
    rSize.cx = rSize.cy = 3000;
    return TRUE;
}

// A format other than CF_HDROP gets a null block and FALSE, as does a file list that could not be
// built.
BOOL CQorNeloSrvrItem::OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal)
{
    if (!lpFormatEtc || !phGlobal) {
        LogError(L"Error:CQorNeloSrvrItem::OnRenderGlobalData argument missing");
        return FALSE;
    }
    *phGlobal = lpFormatEtc->cfFormat == CF_HDROP && m_pDoc ? m_pDoc->CreateHDROPData() : nullptr;
    return *phGlobal != nullptr;
}

// The caller owns the new source and gives it up with InternalRelease, as DoDragDrop does.
COleDataSource* CQorNeloSrvrItem::OnGetClipboardData(BOOL, LPPOINT, LPSIZE)
{
    COleDataSource* p = new (std::nothrow) CItemDataSource(this);
    if (!p) {
        LogError(L"Error:CQorNeloSrvrItem::OnGetClipboardData Out of Memory");
        return nullptr;
    }
    AddOtherClipboardData(p);
    return p;
}

DROPEFFECT CQorNeloSrvrItem::DoDragDrop()
{
    COleDataSource* pSource = OnGetClipboardData(FALSE, nullptr, nullptr);
    if (!pSource) {
        LogError(L"Error:CQorNeloSrvrItem::DoDragDrop Out of Memory");
        return DROPEFFECT_NONE;
    }
    // Offering copy alone keeps a target from moving the documents away. The call returns once the
    // drop or the cancel has happened.
    DROPEFFECT effect = pSource->DoDragDrop(DROPEFFECT_COPY, nullptr, nullptr);
    pSource->InternalRelease();
    return effect;
}

// ---- the command ----------------------------------------------------------------------

int CQorNeloDocCommands::StartDragServer(int)
{
    // Returns 1 when the drag ran or nothing was selected, 0 after a message or when memory runs
    // out.
    CmnWriteInfoLog(L".\\DlgQorNelo", 0, L"Start:CDlgQorNelo::StartDragServer");
    const _NELOFW_CFG* pCfg = QorViewsConfig();
    const UINT kWarn = MB_ICONWARNING | MB_SETFOREGROUND;
    int nSelected = m_pListCtrl ? (int)m_pListCtrl->GetSelectedCount() : 0;
    if (nSelected == 0) return 1;
    int nMissing = 0;
    if (nSelected == 1) {
        CQorNeloImage* p = m_pListCtrl->GetImage(m_pListCtrl->GetNextItem(-1, LVNI_SELECTED));
        if (!p) {
            DocBox(kWarn, IDS_MSG_EXPORT_SOME_FAILED, nullptr, nullptr);
            return 0;
        }
        CString path = QorCollapseBackslashes(p->m_szPath);
        // Tested before existence, because a path without access could otherwise be reported as
        // not found.
        if (AccessDenied(path)) {
            DocBox(kWarn, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
            return 0;
        }
        if (!DocumentExists(p->m_nType, path)) {
            DocBox(kWarn, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
            return 0;
        }
        // Whole megabytes plus a reserve of 100: 5,500,000 bytes count as 5, so 105 must be free.
        // The drive measured is the document's own, as the drop target is not known yet.
        if ((double)((unsigned)p->m_nSize / 1048576) + 100 > CmnGetDiskFreeSpace(path)) {
            DocBox(kWarn, IDS_MSG_DISK_FULL_VIEWS, nullptr, nullptr);
            return 0;
        }
    } else {
        // Below zero means not measured yet; the drive of the first readable entry then stands for
        // the whole selection.
        double dFree = -1;
        long long llMegabytes = 0;
        for (int i = m_pListCtrl->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_pListCtrl->GetNextItem(i, LVNI_SELECTED)) {
            CQorNeloImage* p = m_pListCtrl->GetImage(i);
            if (!p) {
                ++nMissing;
                continue;
            }
            CString path = QorCollapseBackslashes(p->m_szPath);
            if (AccessDenied(path)) {
                DocBox(kWarn, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
                return 0;
            }
            if (dFree < 0) dFree = CmnGetDiskFreeSpace(path);
            llMegabytes += (unsigned)p->m_nSize / 1048576;
            if (!DocumentExists(p->m_nType, path)) ++nMissing;
        }
        // Some missing documents don't stop the drag, all of them do. This also catches the case
        // where no entry was readable and dFree is still -1.
        if (nMissing == nSelected) {
            DocBox(kWarn, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
            return 0;
        }
        if ((double)llMegabytes + 100 > dFree) {
            DocBox(kWarn, IDS_MSG_DISK_FULL_VIEWS, nullptr, nullptr);
            return 0;
        }
    }
    // Documents an ANSI file list cannot carry count as missing.
    int nLeftOut = 0;
    // A trial build, freed at once: the real block is made only during the drag, too late to warn
    // beforehand.
    HGLOBAL hProbe = QorBuildHDrop(SelectedPresentPaths(m_pListCtrl), &nLeftOut);
    if (!hProbe) {
        DocBox(kWarn, IDS_MSG_EXPORT_SOME_FAILED, nullptr, nullptr);
        return 0;
    }
    ::GlobalFree(hProbe);
    nMissing += nLeftOut;

    CQorNeloServerDoc* pDoc = new (std::nothrow) CQorNeloServerDoc(this);
    CQorNeloSrvrItem* pItem = pDoc ? new (std::nothrow) CQorNeloSrvrItem(pDoc) : nullptr;
    if (!pDoc || !pItem) {
        LogError(L"Error:CDlgQorNelo::StartDragServer Out of Memory");
        delete pDoc;
        return 0;
    }
    m_dwDragState = 0x80000000;
    DROPEFFECT effect = pItem->DoDragDrop();
    m_dwDragState = 0;
    // The item goes first, since it keeps a pointer to the document.
    delete pItem;
    delete pDoc;
    // Warns only after a real copy. With five selected and two missing, a drop hands over three
    // and warns; a cancelled drag stays silent and returns 1.
    if (nMissing > 0 && effect == DROPEFFECT_COPY) {
        DocBox(kWarn, IDS_MSG_EXPORT_SOME_FAILED, nullptr, nullptr);
        return 0;
    }
    CmnWriteInfoLog(L".\\DlgQorNelo", 0, L"End  :CDlgQorNelo::StartDragServer");
    return 1;
}
