// Resource identifiers of the preview window, its page view and its page strip.
#pragma once

#define IDD_DLG_PREVIEW             112
#define IDR_MENU_PAGE_CONTEXT       212
#define IDR_MENU_PREVIEW            213
#define IDR_ACCELERATOR_MAIN        101

#define IDI_PREVIEW_BIG             201
#define IDI_PREVIEW_HELP            4029
#define IDI_PREVIEW_ZOOM_OUT        4072
#define IDI_PREVIEW_DELETE          4073
#define IDI_PREVIEW_ROTATE_LEFT     4076
#define IDI_PREVIEW_ROTATE_RIGHT    4077
#define IDI_PREVIEW_ZOOM_IN         4078
#define IDI_PAGE_DEFAULT            4079
#define IDC_CURSOR_HAND_CLOSED      1074
#define IDC_CURSOR_HAND_OPEN        1075

// Controls of dialog 112
#define IDC_BTN_PREHELP             1000
#define IDC_BTN_DELETE              1018
#define IDC_BTN_LEFT90              1034
#define IDC_BTN_RIGHT90             1035
#define IDC_BTN_ZOOMDOWN            1057
#define IDC_BTN_ZOOMUP              1058
#define IDC_STATIC_DELETE           1101
#define IDC_STATIC_PAGE             1123
#define IDC_STATIC_SIZE             1125
#define IDC_STATIC_ROTATE           1129
#define IDC_STATIC_STATUS           1154
#define IDC_STATIC_ZOOM             1162
#define IDC_PAGE_VIEW               100
// Control and resource identifiers are separate spaces, so 101 can also name the accelerator
// table.
#define IDC_PAGE_STRIP              101

// Dialog 117: progress of an edit job
#define IDD_PREVIEW_EDIT_PROCESS    117
// DDX_Text ties this control to m_strText, so a new text shows only after UpdateData(FALSE).
#define IDC_STATIC_EDIT_TEXT        1119
#define IDC_STATIC_EDIT_SUB         1127
#define IDC_PROGRESS_EDIT           1173

// Commands of menus 212 and 213 and of table 101
#define ID_PRE_EDIT_UNDO            5009
#define ID_PRE_RIGHT90              5022
#define ID_PRE_LEFT90               5023
#define ID_PRE_DELETE               5024
#define ID_PRE_SELECT_ALL           5025
#define ID_PRE_CLOSE                5038
#define ID_PRE_SIDEBAR              5040
#define ID_PRE_ZOOMUP               5041
#define ID_PRE_ZOOMDOWN             5042
#define ID_PRE_HELP                 5044
#define ID_ACC_RENAME               5027
#define ID_ACC_DELETE               5028
#define ID_ACC_REFRESH              5029
#define ID_ACC_SCAN                 5017
#define ID_ACC_OPEN                 5030
#define ID_ACC_CLOSE                5050
// This and the next value equal MFC's own ID_EDIT_SELECT_ALL and ID_EDIT_UNDO.
#define ID_ACC_SELECT_ALL           57642
#define ID_ACC_UNDO                 57643

// Strings
#define IDS_PRE_HELP_TEXT           2051
#define IDS_PRE_PAGE_TEXT           2071
#define IDS_PRE_TITLE               2080
#define IDS_PRE_TIP_DELETE          2112
#define IDS_PRE_TIP_HELP            2114
#define IDS_PRE_TIP_LEFT90          2116
#define IDS_PRE_TIP_RIGHT90         2117
#define IDS_PRE_TIP_ZOOMUP          2122
#define IDS_PRE_TIP_ZOOMDOWN        2123
#define IDS_MSG_FORMAT_INVALID      9043
#define IDS_MSG_FILE_CHANGED        9071
// The edit dialog pairs texts and captions by mode: 0 takes 2082 with 2152, 1 takes 2020 with
// 2154, and 2 takes 2126 with 2153.
#define IDS_PRE_EDIT_ROTATE_TEXT    2082
#define IDS_PRE_EDIT_DELETE_TEXT    2020
#define IDS_PRE_EDIT_UNDO_TEXT      2126
#define IDS_PRE_EDIT_ROTATE_CAPTION 2152
#define IDS_PRE_EDIT_UNDO_CAPTION   2153
#define IDS_PRE_EDIT_DELETE_CAPTION 2154
#define IDS_PRE_SAVING              2085
#define IDS_PRE_MSG_DELETE_PAGES    9045
#define IDS_PRE_MSG_SAVE_CHANGED    9046
// Shown for save results 1 and 7; only result 7 also refreshes the document's row after OK.
#define IDS_PRE_MSG_EDIT_FAILED     9047
// Shown for save result 2: the pages were written, but the thumbnail or its row was not.
#define IDS_PRE_MSG_SAVE_FAILED     9048
// Shown for result 6, with the document's path as the insert.
#define IDS_PRE_MSG_SAVE_ACCESS     9007
// Shown before the save job starts; the preview stays open with its edits.
#define IDS_PRE_MSG_DISK_FULL       9120

// Child windows and timers of the strip
#define IDC_PAGE_BUTTON_FIRST       40000

// Window messages of the preview (WM_USER + n)
#define WM_PRE_NOTIFY_MAIN          (WM_USER + 1003)
#define WM_PRE_ABORT_JOBS           (WM_USER + 1004)
#define WM_PRE_ROTATE_BUTTON        (WM_USER + 1005)
#define WM_PRE_REMOVE_BUTTON        (WM_USER + 1006)
#define WM_PRE_INSERT_BUTTON        (WM_USER + 1007)
#define WM_PRE_PIC_READY            (WM_USER + 1008)
// Has the same number as WM_PRE_JOB_PROGRESS, so one window can't tell the two apart; the edit
// dialog maps the number as job progress.
#define WM_PRE_LOADER_DONE          (WM_USER + 1009)
#define WM_PRE_REPAINT              (WM_USER + 1011)
#define WM_PRE_SELECT_BUTTON        (WM_USER + 1012)
#define WM_PRE_STRIP_SIZES          (WM_USER + 1013)
#define WM_PRE_FILE_CHANGED         (WM_USER + 1014)
#define WM_PRE_JOB_PROGRESS         (WM_USER + 1009)
// Goes to the edit dialog, not to the preview; the dialog answers it by sending WM_PRE_JOB_IDLE on
// to the preview.
#define WM_PRE_JOB_CLOSE            (WM_USER + 1010)
#define WM_PRE_JOB_IDLE             (WM_USER + 1018)
#define WM_PRE_PAGE_STEP            (WM_USER + 1019)
// wParam carries the result code that selects the message box, and a nonzero lParam closes the
// preview afterwards.
#define WM_PRE_NOTIFY_CLOSE         (WM_USER + 9104)
