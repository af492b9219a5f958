// Aids of the tests of the main window's document list: its names, the
// database's documents in the record order, a hold of a list filler
// between two of its batches, and a ledger of the window's workers.
#pragma once
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "app/DlgQorNelo.h"
#include "filedb/QorNeloDb.h"
#include "ui/WorkerList.h"
#include "views/QorNeloListCtrl.h"

namespace apptest {

inline std::vector<std::wstring> ListNames(CQorNeloListCtrl* pList)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < pList->GetItemCount(); ++i) names.push_back(static_cast<LPCWSTR>(pList->GetItemText(i, 0)));
    return names;
}

// The names of the database's documents (those whose name holds the text, or
// all) in the record order of that key and order.
inline std::vector<std::wstring> NamesInRecordOrder(int key, int order, const wchar_t* contains)
{
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(), 1);
    std::vector<const QORNeloFile_File_Properties_struct*> v;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i)
        if (!contains || wcsstr(rows[i].strFileName, contains)) v.push_back(&rows[i]);
    std::stable_sort(v.begin(), v.end(), [&](auto* a, auto* b) { return CDlgQorNelo::CompareFileInfo(*a, *b, key, order) < 0; });
    std::vector<std::wstring> names;
    for (auto* p : v) names.push_back(static_cast<LPCWSTR>(p->strFileName));
    return names;
}

// Holds one of the main window's list fillers between two of its batches, so
// that a test can act on the window at that moment: the filler stops at its
// first record after the list has grown beyond a given count (the window has
// just taken a batch, and nothing made is waiting), until the test lets it go
// or the filler is asked to stop.
class FillerHold {
public:
    // Holds the first filler that gets beyond nBeyond items in the list.
    explicit FillerHold(int nBeyond)
    {
        s_nBeyond = nBeyond;
        s_bFired = 0;
        s_hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        s_hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        CDlgQorNelo::s_pfnFillerHook = &FillerHold::Hook;
    }
    ~FillerHold()
    {
        Release();
        CDlgQorNelo::s_pfnFillerHook = nullptr;
        CloseHandle(s_hHeld);
        CloseHandle(s_hGo);
        s_hHeld = s_hGo = nullptr;
    }
    FillerHold(const FillerHold&) = delete;
    FillerHold& operator=(const FillerHold&) = delete;

    bool Held() const { return WaitForSingleObject(s_hHeld, 0) == WAIT_OBJECT_0; }
    HANDLE HeldEvent() const { return s_hHeld; }
    // Set from any thread, it lets the filler go as Release does.
    HANDLE GoEvent() const { return s_hGo; }
    void Release() { SetEvent(s_hGo); }

private:
    static void Hook(CDlgQorNelo* pDlg, INT_PTR)
    {
        if (s_bFired.load()) return;
        // Asked of the window's thread, which serves it while it waits.
        if (static_cast<int>(::SendMessageW(pDlg->m_pListCtrl->m_hWnd, LVM_GETITEMCOUNT, 0, 0)) <= s_nBeyond.load()) return;
        s_bFired = 1;
        SetEvent(s_hHeld);
        // Bounded: a test that never lets go fails on what it checks, not by a hang.
        CWorker* pSelf = CWorkerList::Current();
        for (int i = 0; i < 3000 && WaitForSingleObject(s_hGo, 10) == WAIT_TIMEOUT; ++i)
            if (pSelf && pSelf->m_bStop.load()) break;
    }
    static inline std::atomic<int> s_nBeyond{ 0 };
    static inline std::atomic<int> s_bFired{ 0 };
    static inline HANDLE s_hHeld = nullptr;
    static inline HANDLE s_hGo = nullptr;
};

// Every worker that a worker list starts and joins (traced on the list's
// thread): each is joined once, none is left running, and none is joined
// that was not running (a worker joined twice, or one freed without a join
// and then joined through a stale pointer).
class WorkerLedger {
public:
    WorkerLedger()
    {
        s_pSelf = this;
        CWorkerList::s_pfnTrace = &WorkerLedger::Trace;
    }
    ~WorkerLedger()
    {
        CWorkerList::s_pfnTrace = nullptr;
        s_pSelf = nullptr;
    }
    WorkerLedger(const WorkerLedger&) = delete;
    WorkerLedger& operator=(const WorkerLedger&) = delete;

    // Called as a wait for a worker is about to begin.
    std::function<void(const CWorker*)> onWait;
    int Started() const { return m_nStarted; }
    int Joined() const { return m_nJoined; }
    int Running() const { return static_cast<int>(m_live.size()); }
    const std::vector<std::string>& Faults() const { return m_faults; }

private:
    static void Trace(const CWorker* pWorker, int nEvent)
    {
        WorkerLedger* self = s_pSelf;
        if (!self) return;
        switch (nEvent) {
        case CWorkerList::kWorkerStarted:
            if (!self->m_live.insert(pWorker).second) self->m_faults.push_back("a running worker was started again");
            ++self->m_nStarted;
            break;
        case CWorkerList::kWorkerJoined:
            if (self->m_live.erase(pWorker) == 0) self->m_faults.push_back("a worker was joined that was not running");
            else ++self->m_nJoined;
            break;
        default:
            if (self->onWait) self->onWait(pWorker);
            break;
        }
    }
    std::set<const CWorker*> m_live;
    std::vector<std::string> m_faults;
    int m_nStarted = 0, m_nJoined = 0;
    static inline WorkerLedger* s_pSelf = nullptr;
};

}
