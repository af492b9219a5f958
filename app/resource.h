// Resource identifiers of the main program.
#pragma once

// Dialog templates
#define IDD_QORVTCONNECTAPPLICATION_DIALOG 101
#define IDD_CONNECT_IP              103
#define IDD_CONNECT_PSWD            104

// Icons
#define IDI_MAIN                    201
#define IDI_SORT_DESCENDING         4030
#define IDI_SORT_ASCENDING          4031

// Controls of the IP address dialog
#define IDC_BTN_CONNECT_IP_CANCEL   1009
#define IDC_BTN_CONNECT_IP_HELP     1011
#define IDC_BTN_CONNECT_IP_OK       1012
#define IDC_IPADDRESS               1086
#define IDC_STATIC_IP_GUIDE         1095
#define IDC_LABEL_IPADDRESS         1113

// Controls of the password dialog
#define IDC_BTN_CONNECT_PSWD_CANCEL 1013
#define IDC_BTN_CONNECT_PSWD_HELP   1014
#define IDC_BTN_CONNECT_PSWD_OK     1015
#define IDC_CHK_SHOW_PSWD           1065
#define IDC_EDT_PSWD                1079
#define IDC_EDT_PSWD_TEXT           1080
#define IDC_LABEL_PSWD              1097
#define IDC_STATIC_PSWD_SCANNER     1098
#define IDC_STATIC_PSWD_MESSAGE     1203
#define IDC_LABEL_SCANNER_NAME      1204

// Strings
#define IDS_ITEM_COUNT              2048
#define IDS_UI_FONT_NEW             2049
#define IDS_UI_FONT_OLD             2050
#define IDS_SELECT_COUNT            2097
#define IDS_LOGLEVEL_NORMAL         2101
#define IDS_LOGLEVEL_DETAILED       2102
#define IDS_UPDATING                2158
#define IDS_MSG_PSWD_NEW_SCANNER    5052
#define IDS_MSG_PSWD_CHANGED        5053
#define IDS_MSG_DB_UPDATE_FAILED    9003
#define IDS_MSG_MULTIPLE_SCANNERS   9010
#define IDS_MSG_NO_SCANNER_FOUND    9011
#define IDS_MSG_WRONG_PASSWORD      9016
#define IDS_MSG_INVALID_IPADDRESS   9021
#define IDS_MSG_IN_USE_ELSEWHERE    9076
#define IDS_MSG_IN_USE_BY_SETUP     9075
#define IDS_MSG_IN_USE_BY_MANAGER   9083
#define IDS_MSG_NO_WIFI_FIRMWARE    2024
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

// Connection tasks
#define WM_NOTIFY_UPDATE_UI         (WM_USER + 102)
#define WM_NOTIFY_DISCONN_END       (WM_USER + 103)
#define WM_LOW_BATTERY              (WM_USER + 114)
#define WM_ASK_PASSWORD             (WM_USER + 140)
#define WM_NOTIFY_CONN_END          10124
#define WM_NOTIFY_PSWD_ERROR        10125
#define WM_NOTIFY_DISCONN_FOR_CONNECT_END 10126

// Timers of the main window
#define TIMER_SEARCH_REQUEST        230
#define TIMER_SEARCH_RESPONSE       231
