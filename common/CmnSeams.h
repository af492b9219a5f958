// Seams of the common library: tests replace the clock, the message boxes,
// the help window, the system queries and the log place through these calls.
// Programs never call them.
#pragma once
#include "common/QorNeloCommon.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Clock -------------------------------------------------------------------
struct CMN_CLOCK_HOOKS
{
    ULONGLONG (*pfnGetTickCount64)();
    void (*pfnGetLocalTime)(SYSTEMTIME* pst);
    void (*pfnSleep)(DWORD dwMilliseconds);
};
// Null restores the system clock.
QORCMN_API void CmnSeamSetClock(const CMN_CLOCK_HOOKS* pHooks);
// A manual clock: ticks start at ullStartTick, local time at pstStart; CmnSleep(n)
// advances both by n ms at once (and yields the processor).
QORCMN_API void CmnSeamUseFakeClock(ULONGLONG ullStartTick, const SYSTEMTIME* pstStart);
QORCMN_API void CmnSeamAdvanceFakeClock(DWORD dwMilliseconds);

// ---- Message boxes and help ----------------------------------------------------
struct CMN_MSGBOX_RECORD
{
    UINT nStringId;
    UINT uType;
    HWND hOwner;           // for CmnMessageBoxEx the thread's active window (often none)
    BOOL bEx;              // shown through CmnMessageBoxEx
    BOOL bHelp;
    wchar_t szInsert[1024];
    wchar_t szHelpTopic[260];   // topic in force (CmnSetHelpTopic) when the box was asked
    wchar_t szHelpKind[16];
    wchar_t szText[2048];       // the text the box would show
    int nAnswer;                // the answer returned
};
// In test mode no box is shown: each is recorded and answered with the next scripted
// answer (or, when none is left, the default button of its flags: IDOK, IDYES, IDABORT, IDRETRY).
QORCMN_API void CmnSeamMsgBoxTestMode(BOOL bOn);
QORCMN_API void CmnSeamMsgBoxPushAnswer(int nAnswer);
QORCMN_API int CmnSeamMsgBoxGetCount();
QORCMN_API BOOL CmnSeamMsgBoxGetRecord(int nIndex, CMN_MSGBOX_RECORD* pRecord);
// Drops the records and the unused answers.
QORCMN_API void CmnSeamMsgBoxReset();
// In test mode each box is also handed to this hook as it is recorded (null removes it).
typedef void (*CMN_MSGBOX_HOOK)(const CMN_MSGBOX_RECORD* pRecord, void* pContext);
QORCMN_API void CmnSeamMsgBoxSetHook(CMN_MSGBOX_HOOK pfnHook, void* pContext);
// Help calls in test mode are recorded, not opened: count and the last topic and kind.
QORCMN_API int CmnSeamHelpGetCount();
QORCMN_API BOOL CmnSeamHelpGetLast(LPWSTR pszTopic, int cchTopic, int* pnKind);

// ---- System queries (a negative value, or 0 for the language, restores the real query) ----
QORCMN_API void CmnSeamSetWinVer(int nVersion);
QORCMN_API void CmnSeamSetLanguageID(LANGID wLang);
QORCMN_API void CmnSeamSetNetworkAlive(int nAlive);
QORCMN_API void CmnSeamSetDiskFreeSpace(double dMegabytes);

// ---- Logs ----------------------------------------------------------------------
// Another log folder (null restores the default) and a fixed log level (0 reads the registry).
QORCMN_API void CmnSeamSetLogFolder(LPCWSTR pszFolder);
QORCMN_API void CmnSeamSetLogLevel(int nLevel);
// Size in bytes at which the log file is renamed to ".bak" (0 restores the default).
QORCMN_API void CmnSeamSetLogLimit(DWORD dwBytes);

// ---- Lock points -----------------------------------------------------------------
// The document and database libraries pass a lock point just after they have
// taken their lock ("doc.lock": the document library's lock entered, also
// when it is entered again; "db.batch": a database batch opened). A test's
// hook is called there on the thread that holds the lock, so that it can
// make two threads meet at a chosen moment. Null removes the hook.
typedef void (*CMN_LOCKPOINT_HOOK)(const char* pszPoint, void* pContext);
QORCMN_API void CmnSeamSetLockPointHook(CMN_LOCKPOINT_HOOK pfnHook, void* pContext);
QORCMN_API void CmnLockPoint(const char* pszPoint);

#ifdef __cplusplus
}
#endif
