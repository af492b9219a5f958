// Builds offered lists for the main window and runs it modally with test steps
// that run inside its modal loop.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include "UpdaterTestEnv.h"
#include "common/VtUSeams.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/VeltranoUpdaterDlg.h"
#include "updater/resource.h"

extern CVeltranoUpdaterApp theApp;

namespace mainwnd {

inline CUpdateInfo Item(const wchar_t* id, BOOL bUpdate, BOOL bChecked, LONGLONG llSize, BOOL bInHistory = TRUE)
{
    CUpdateInfo info;
    info.SetId(id);
    info.SetTitle(id);
    info.SetVersion(L"1.2.3.4");
    info.SetDescription(std::wstring(L"About ").append(id).append(L"\nSecond line").c_str());
    info.m_bUpdateItem = bUpdate;
    info.m_bChecked = bChecked;
    info.m_llSize = llSize;
    info.m_bInHistory = bInHistory;
    return info;
}

// pFrom needs the ids (its relation-to list); each of them gets pFrom in its relation-by list.
inline void Needs(CUpdateInfoArray& list, INT_PTR nFrom, std::initializer_list<INT_PTR> needed)
{
    CRelationList* to = CRelationList::Create();
    for (INT_PTR n : needed) {
        to->Add({list[n].GetId(), L""});
        CRelationList* by = list[n].GetRelationBy();
        if (!by) {
            by = CRelationList::Create();
            list[n].SetRelationBy(by);
            by->Release();
            by = list[n].GetRelationBy();
        }
        by->Add({list[nFrom].GetId(), L""});
    }
    list[nFrom].SetRelationTo(to);
    to->Release();
}

inline void Prepare(int nUpdates, int nNew)
{
    UpdaterTestEnv::Install();
    theApp.m_strFamilyFolder = UpdaterTestEnv::Family().c_str();
    theApp.m_strIniPath = (UpdaterTestEnv::Family() + L"\\VeltranoUpdater.ini").c_str();
    theApp.m_strHistoryPath = (UpdaterTestEnv::Family() + L"\\VTAutoUpdate.csv").c_str();
    DeleteFileW(theApp.m_strHistoryPath);
    theApp.m_nNeedUpdateCount = nUpdates;
    theApp.m_nNeedNewInstallCount = nNew;
    theApp.m_strOSVersion = L"10.0";
    theApp.m_bSetupRun = FALSE;
    theApp.m_bHandOver = FALSE;
    theApp.m_arrNeedUpdate.RemoveAll();
    theApp.m_arrOnlineUpdate.RemoveAll();
    static HFONT ui = nullptr, bold = nullptr;
    if (!ui)
        VtUCreateFonts(L"Tahoma", &ui, &bold);
    UpdaterSetUiContext({ui, bold, nullptr});
    VtUSeamMsgBoxTestMode(TRUE);
    VtUSeamMsgBoxReset();
    UpdaterRegisterWindowClass();
    InitCommonControls();
}

// Runs the window modally; steps run once inside its loop, then the window ends
// (WM_USER+260) unless the steps ended it. Returns DoModal's result.
inline INT_PTR RunWindow(CVeltranoUpdaterDlg& dlg, std::function<void(CVeltranoUpdaterDlg&)> steps)
{
    static std::function<void()> s_steps;
    s_steps = [&dlg, steps] {
        steps(dlg);
        if (dlg.m_hWnd && IsWindow(dlg.m_hWnd))
            PostMessageW(dlg.m_hWnd, WM_UPDATER_END, 0, 0);
    };
    // The first tick lets the loop reach its first idle step (where the window is shown),
    // the second runs the steps.
    static int s_ticks;
    s_ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        if (++s_ticks < 2)
            return;
        KillTimer(nullptr, id);
        auto f = std::move(s_steps);
        s_steps = nullptr;
        if (f)
            f();
    });
    theApp.m_pMainWnd = &dlg;
    INT_PTR r = dlg.DoModal();
    theApp.m_pMainWnd = nullptr;
    KillTimer(nullptr, timer);
    s_steps = nullptr;
    return r;
}

inline std::wstring Text(HWND hDlg, int id)
{
    wchar_t buf[512] = {};
    GetDlgItemTextW(hDlg, id, buf, 512);
    return buf;
}

// A click on the check box of a row, as the list view reports it.
inline void ClickCheckBox(CVeltranoUpdaterDlg& dlg, int nRow, UINT code = NM_CLICK)
{
    HWND hList = GetDlgItem(dlg.m_hWnd, IDC_UPDATE_LIST);
    ListView_EnsureVisible(hList, nRow, FALSE);
    RECT rc = {};
    rc.left = LVIR_BOUNDS;
    SendMessageW(hList, LVM_GETITEMRECT, nRow, (LPARAM)&rc);
    NMITEMACTIVATE nm = {};
    nm.hdr.hwndFrom = hList;
    nm.hdr.idFrom = IDC_UPDATE_LIST;
    nm.hdr.code = code;
    nm.iItem = nRow;
    for (int x = rc.left; x < rc.left + 40; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = {x, (rc.top + rc.bottom) / 2};
        SendMessageW(hList, LVM_SUBITEMHITTEST, 0, (LPARAM)&hit);
        if (hit.iItem == nRow && (hit.flags & LVHT_ONITEMSTATEICON)) {
            nm.ptAction = hit.pt;
            SendMessageW(dlg.m_hWnd, WM_NOTIFY, IDC_UPDATE_LIST, (LPARAM)&nm);
            return;
        }
    }
    ADD_FAILURE() << "no check box found in row " << nRow;
}

inline std::vector<VTU_MSGBOX_RECORD> Boxes()
{
    std::vector<VTU_MSGBOX_RECORD> out;
    for (int i = 0; i < VtUSeamMsgBoxGetCount(); ++i) {
        VTU_MSGBOX_RECORD r = {};
        VtUSeamMsgBoxGetRecord(i, &r);
        out.push_back(r);
    }
    return out;
}

inline std::vector<UINT> BoxIds()
{
    std::vector<UINT> ids;
    for (auto& b : Boxes())
        ids.push_back(b.nTextId);
    return ids;
}

// The main window as the pages and the engine see it: it only counts the
// end of the updater.
class MainStandIn : public CWnd
{
public:
    std::atomic<int> ended{0};
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_UPDATER_END) {
            ++ended;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

}  // namespace mainwnd
