// Resource identifiers of the main program.
#pragma once

// Dialog templates
#define IDD_QORVTCONNECTAPPLICATION_DIALOG 101

// Icons
#define IDI_MAIN                    201
#define IDI_SORT_DESCENDING         4030
#define IDI_SORT_ASCENDING          4031

// Strings
#define IDS_ITEM_COUNT              2048
#define IDS_UI_FONT_NEW             2049
#define IDS_UI_FONT_OLD             2050
#define IDS_SELECT_COUNT            2097
#define IDS_LOGLEVEL_NORMAL         2101
#define IDS_LOGLEVEL_DETAILED       2102
#define IDS_UPDATING                2158
#define IDS_MSG_REFRESH_FAILED      9050
#define IDS_MSG_NETWORK_NOT_ALIVE   9018
#define IDS_MSG_REG_READ_FAILED     9102
#define IDS_MSG_REG_WRITE_FAILED    9103
#define IDS_MSG_NEED_ADMIN          9107
#define IDS_MSG_REFRESH_QUESTION    9119
#define IDS_MSG_DISK_FULL           9120
#define IDS_MSG_REFRESH_DONE        9122
#define IDS_CHECK_DONT_SHOW_AGAIN   9124
#define IDS_SYSTEM_INFO_TITLE       9125
#define IDS_MSG_INTERNAL_ERROR      9158
#define IDS_MSG_REFRESH_TOO_LONG    9159
#define IDS_MSG_POWER_OFF           9165
#define IDS_BTN_POWER_SETTING       9166
#define AFX_IDS_APP_TITLE           0xE000

// Controls added to the common library's message boxes
#define IDC_MSGBOX_CHECK            1999
#define IDC_MSGBOX_POWER_SETTING    3000

// Window messages
#define WM_OS_SUSPEND               (WM_USER + 112)
#define WM_STOP_AUTO_CONNECT        (WM_USER + 113)
#define WM_MSG_SYSTEM_SUSPEND       1927
