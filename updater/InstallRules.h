// Decisions of the main window and the installation engine that need no window:
// list groups, the keyboard rules of the grouped list, progress percentages,
// restart values, links, argument templates and installer command lines.
#pragma once
#include <windows.h>
#include "framework/CString.h"
#include "updater/UpdateInfo.h"

// The group ids for u updates and n new-software items (-1: no such group).
struct UpdaterGroupIds
{
    int nUpdate;
    int nNew;
};
UpdaterGroupIds UpdaterComputeGroupIds(int nUpdates, int nNewSoftware);

// TRUE when the list is the updater's update of itself (its first item).
BOOL UpdaterIsSelfUpdateList(const CUpdateInfoArray* pList);

// TRUE when the new-software group starts collapsed: not in a setup run and no
// new-software record is new to the history.
BOOL UpdaterNewGroupStartsCollapsed(const CUpdateInfoArray& list, BOOL bSetupRun);

// What the grouped list shows of its groups.
struct UpdaterGroupView
{
    int nUpdates;            // rows 0 .. nUpdates-1 are updates
    int nNewSoftware;        // the rows after them are new software
    BOOL bUpdateCollapsed;
    BOOL bNewCollapsed;
    BOOL bUpdateHeaderFocused;
    BOOL bNewHeaderFocused;
};

enum UpdaterItemGroupState
{
    ITEM_GROUP_NORMAL = 0,
    ITEM_GROUP_HIDDEN = 1,          // the row's group is collapsed
    ITEM_GROUP_HEADER_FOCUSED = 2,  // the row's group header has the focus
};
// Where a check-mark toggle of row r lands (bKeyboard: Space on the selection mark).
UpdaterItemGroupState UpdaterGetItemGroupState(const UpdaterGroupView& view, int nRow, BOOL bKeyboard);

enum UpdaterKeyAction
{
    KEY_PASS = 0,      // the list view handles the key
    KEY_SWALLOW,       // reported handled
    KEY_POST_DOWN,     // post Down to the list, then pass
    KEY_POST_UP,       // post Up to the list, then pass
    KEY_SELECT,        // select nSelect and swallow
    KEY_TOGGLE,        // toggle the check mark of the selection mark
};
struct UpdaterKeyDecision
{
    UpdaterKeyAction action;
    int nSelect;
};
// The grouped list's answer to key vk with the selection mark nMark (-1: none).
UpdaterKeyDecision UpdaterDecideGroupListKey(const UpdaterGroupView& view, UINT vk, int nMark);

// Progress in percent, 0..100; a total of 0 or less gives 0.
int UpdaterPercent(LONGLONG llDone, LONGLONG llTotal);

// The RunOnce value name that marks a pending restart of product strId ("" none).
CString UpdaterRunOnceValueName(const CString& strId, BOOL bManual);
// A registry read result that means "pending": anything but "not found" (the value is there).
BOOL UpdaterRunOnceResultPending(LONG lResult);

// TRUE for an http or https address with a host.
BOOL UpdaterIsOpenableLink(LPCWSTR pszLink);

// TRUE when an argument template may be used: blank-separated switches of letters,
// digits and "/-_=:.", exactly one "%s", no quote and no other percent sign.
BOOL UpdaterIsArgumentTemplateSafe(LPCWSTR pszTemplate);

// What an installer command line is built from.
struct UpdaterInstallCommandInput
{
    BOOL bNewSoftware;
    CString strId;
    CString strLocalFile;       // the downloaded installer
    CString strLocalIss;        // the response file ("" none)
    CString strLogFile;         // the installer's log
    CString strDownloadFolder;  // every downloaded file lies inside it
    CString strInstallFolder;   // new software: the destination folder and sub-folder
    CString strTemplate;        // receipt and OCR suite: the argument template
    CString strSystemFolder;    // msiexec's folder
};
enum UpdaterCommandResult
{
    COMMAND_OK = 0,
    COMMAND_BAD_INSTALLER_PATH,
    COMMAND_BAD_RESPONSE_PATH,
    COMMAND_BAD_LOG_PATH,
    COMMAND_BAD_INSTALL_FOLDER,
    COMMAND_BAD_TEMPLATE,
};
// Builds program and arguments only from checked values; nothing is set on a refusal.
UpdaterCommandResult UpdaterBuildInstallCommand(const UpdaterInstallCommandInput& in, CString& strProgram,
                                                CString& strArguments);
// A full local path: a drive letter, ":\", no quote, control character or "..".
BOOL UpdaterIsSafeLocalPath(LPCWSTR pszPath);
