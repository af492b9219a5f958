// The collector's invisible main dialog: carries the whole collection flow,
// and in watcher mode waits for the system-information batch.
#pragma once
#include "framework/FrameworkWin.h"
#include "tools/collect/DlgQorNeloCollect.h"
#include <string>
#include <vector>

// Results of the system-information batch.
enum CollectBatchResult {
    BATCH_OK = 0,
    BATCH_NO_INFO_FILE = 1,
    BATCH_NO_BATCH_FILE = 2,
    BATCH_COPY_FAILED = 3,
    BATCH_NOT_STARTED = 4,
};

class CDlgQorNeloCollectHide : public CDialog {
public:
    CDlgQorNeloCollectHide();
    ~CDlgQorNeloCollectHide() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void CollectSystemInfo();
    BOOL GetSaveFilePath(std::wstring& strFolder);
    BOOL CreateSaveFileFolder(const std::wstring& strParent);
    BOOL DeleteOldFiles();
    BOOL DeleteFolder(const std::wstring& strFolder);
    int CollectByBatch(BOOL bInWorker);

    // Worker steps; each TRUE on success.
    BOOL CollectModuleInfo();
    BOOL CollectLogInfo();
    BOOL CollectConfigInfo();
    BOOL CollectRegistInfo();
    static UINT DoCollectModule(LPVOID pParam);
    static UINT DoBatchCollectTask(LPVOID pParam);

    // The collector's own folder (no trailing backslash) and the temporary folder (with one).
    static std::wstring OwnFolder();
    static std::wstring TempFolder();

    wchar_t m_szOutputFolder[MAX_PATH + 1] = {};
    HWND m_hSupportWnd = nullptr;
    CDlgQorNeloCollect* m_pDlgProgress = nullptr;
    BOOL m_bWatcherMode = FALSE;
    HANDLE m_hWatchedThread = nullptr;
    UINT_PTR m_nWatchTimer = 0;

    CollectCompletion m_completion;
    // What the worker could not collect (names of the output's items).
    std::vector<std::wstring> m_missing;
    int m_nWorkerBatchResult = BATCH_OK;

protected:
    afx_msg LRESULT OnStartCollect(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    void OnOK() override {}
    void OnCancel() override {}
    BOOL RunBatchFile();
    DECLARE_MESSAGE_MAP()
};
