// Seams of the updater family's common library: tests replace the message boxes,
// the user-interface language, the OS version text, the family and log folders
// and the clock through these calls (exported by name). Programs never call them.
#pragma once
#include "common/VtUCommon.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Message boxes ----------------------------------------------------------------
struct VTU_MSGBOX_RECORD
{
    UINT nCaptionId;
    UINT nTextId;
    UINT uType;
    HWND hOwner;
    DWORD dwContextHelpId;
    BOOL bHelpCallback;          // a help callback was given
    wchar_t szCaption[260];
    wchar_t szText[2048];        // the text the box would show, inserts in place
    int nAnswer;                 // the answer returned
};
// In test mode no box is shown: each is recorded and answered with the next scripted
// answer, or, when none is left, the default button of its flags (IDOK, IDYES, IDABORT,
// IDRETRY, IDCANCEL for MB_CANCELTRYCONTINUE).
VTUCMN_API void VtUSeamMsgBoxTestMode(BOOL bOn);
VTUCMN_API void VtUSeamMsgBoxPushAnswer(int nAnswer);
VTUCMN_API int VtUSeamMsgBoxGetCount();
VTUCMN_API BOOL VtUSeamMsgBoxGetRecord(int nIndex, VTU_MSGBOX_RECORD* pRecord);
// Drops the records and the unused answers.
VTUCMN_API void VtUSeamMsgBoxReset();

// ---- System queries (0 or null restores the real one) ------------------------------
VTUCMN_API void VtUSeamSetLanguageID(LANGID wLang);
VTUCMN_API void VtUSeamSetOSVersion(LPCWSTR pszVersion);
VTUCMN_API void VtUSeamSetFamilyFolder(LPCWSTR pszFolder);
VTUCMN_API void VtUSeamSetLogFolder(LPCWSTR pszFolder);

// ---- Clock ----------------------------------------------------------------------------
// A manual clock: ticks start at ullStartTick and UTC now at pstUtcStart; VtUSleep(n)
// is recorded, advances both by n ms at once and only yields the processor.
VTUCMN_API void VtUSeamUseFakeClock(ULONGLONG ullStartTick, const SYSTEMTIME* pstUtcStart);
VTUCMN_API void VtUSeamUseRealClock();
VTUCMN_API void VtUSeamAdvanceFakeClock(DWORD dwMilliseconds);
// The sleeps recorded by the manual clock, in order.
VTUCMN_API int VtUSeamGetSleepCount();
VTUCMN_API DWORD VtUSeamGetSleep(int nIndex);
VTUCMN_API void VtUSeamResetSleeps();

#ifdef __cplusplus
}
#endif
