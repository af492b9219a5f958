// Resource identifiers of the main program (the shared window pieces' own
// are in ui/UiResource.h).
#pragma once
#include "ui/UiResource.h"

// Dialog templates
#define IDD_QORVTCONNECTAPPLICATION_DIALOG 101
// Further templates stand in later blocks, such as IDD_CONNECT with 102 and the scan dialogs with
// 114 and 115. Search the whole header before giving out a number that looks free here.
#define IDD_CONNECT_IP              103
#define IDD_CONNECT_PSWD            104
#define IDD_VERSION                 116
#define IDD_SYSTEM_DEBUG            118
#define IDD_SET_SCAN                106
#define IDD_SET_EVN                 109
#define IDD_SET_EVN_TAB             110
#define IDD_NO_SCAN_SET             182
#define IDD_SET_POWER_OFF           183

// Menus and accelerators
#define IDR_MAIN_MENU               202
// The same number as the main dialog template does no harm, because Windows keeps the resources of
// each type apart. Two dialogs or two menus with one number would clash.
#define IDR_MAIN_ACCEL              101

#ifndef IDC_STATIC
// The usual id for labels that code never looks up. Several controls in one dialog may share it,
// so GetDlgItem cannot single one of them out. The guard lets a definition from the system headers
// stand.
#define IDC_STATIC                  (-1)
#endif

// Controls of the main window
#define IDC_BTN_CONNECT             1005
#define IDC_BTN_EXPORT              1020
#define IDC_BTN_LIST_VIEW           1027
#define IDC_BTN_THUMB_VIEW          1053
#define IDC_STATIC_VIEW_CAPTION     1159
#define IDC_BTN_SCANOPT             1044
#define IDC_BTN_HELP                1024
#define IDC_STATIC_TOOLBAR_PANEL    1146
#define IDC_STATIC_SORT_BAND        1090
#define IDC_BTN_SORT                1048
#define IDC_STATIC_SORT_LABEL       1147
#define IDC_CMB_SORTVALUE           1073
#define IDC_EDT_SEARCH              1083
// IDC_STATIC_COMPRESS_SMALL has the number 1091 too. Control ids need to differ only within one
// dialog, so these two must never be placed in the same one.
#define IDC_STATIC_SCAN_BAND        1091
#define IDC_BTN_SCAN                1036
#define IDC_STATIC_SCAN_ICON        1164
#define IDC_STATIC_STATUS_BAR       1089
#define IDC_STATIC_CONNECT_LABEL    1136
#define IDC_STATIC_SCANNER_NAME     1137
#define IDC_STATIC_BATTERY_TEXT     1206
#define IDC_STATIC_BATTERY_ICON     1207
#define IDC_STATIC_CONNECT_STATE    1138
#define IDC_STATIC_ITEM_COUNT       1109
#define IDC_STATIC_SELECT_COUNT     1139

// Controls of the progress, support and version dialogs
#define IDC_BTN_LOGCHANGE           1028
#define IDC_BTN_COLLECT             1004
#define IDC_BTN_SYSTEM_DEBUG_CANCEL 1049
#define IDC_BTN_SYSTEM_DEBUG_HELP   1051
#define IDC_STATIC_LOGLEVEL_LABEL   1115
#define IDC_STATIC_LOGLEVEL_TEXT    1116
#define IDC_EDT_LOGLEVEL            1117
#define IDC_STATIC_COLLECT_TEXT     1150
#define IDC_STATIC_VERSION_ICON     1171
#define IDC_STATIC_PRODUCT_NAME     1156
#define IDC_STATIC_VERSION          1158
#define IDC_STATIC_NOTICE           1157
#define IDC_BTN_VERSION_OK          1056

// Controls of the settings window and its pages
#define IDC_BTN_SETTINGS_HELP       1046
#define IDC_TAB_SETTINGS            1199
// The two format buttons do not have neighbouring numbers: the range 1180 to 1183 also takes in
// IDC_RDO_SIMPLEX at 1181. A call that works on a first and last id, such as CheckRadioButton,
// would reach beyond this pair.
#define IDC_RDO_PDF                 1183
#define IDC_RDO_JPEG                1180
#define IDC_CHK_JPEG_TOGETHER       1063
#define IDC_CMB_FILE_NAME           1068
#define IDC_CHK_HAND_INPUT          1064
#define IDC_EDT_FILE_NAME           1084
// The four colour buttons fill 1176 to 1179, but the lowest number is IDC_RDO_COLOR_COLOR and not
// the automatic choice listed first. A range call has to start at 1176.
#define IDC_RDO_COLOR_AUTO          1177
#define IDC_RDO_COLOR_COLOR         1176
#define IDC_RDO_COLOR_GRAY          1178
#define IDC_RDO_COLOR_BW            1179
#define IDC_STATIC_DENSITY_LABEL    1160
#define IDC_STATIC_DENSITY_LIGHT    1152
#define IDC_STATIC_DENSITY_DARK     1151
#define IDC_SLD_DENSITY             1192
#define IDC_EDT_DENSITY             1078
// The numbers do not follow the order of this list: fine is 1185 and normal 1186. Subtracting 1184
// therefore gives 1 for fine and 2 for normal, so map the buttons by name.
#define IDC_RDO_QUALITY_AUTO        1184
#define IDC_RDO_QUALITY_NORMAL      1186
#define IDC_RDO_QUALITY_FINE        1185
#define IDC_RDO_QUALITY_SUPERFINE   1187
// Between these two numbers, 1175 and 1181, lie the colour buttons and IDC_RDO_JPEG, so the pair
// cannot be handled as an id range.
#define IDC_RDO_DUPLEX              1175
#define IDC_RDO_SIMPLEX             1181
#define IDC_CHK_CONTINUOUS          1061
#define IDC_CHK_BLANK_PAGE          1066
#define IDC_CHK_BLEED_THROUGH       1062
#define IDC_CMB_PAPER_SIZE          1072
#define IDC_CHK_MULTI_FEED          1060
#define IDC_STATIC_COMPRESS_LABEL   1093
#define IDC_STATIC_COMPRESS_SMALL   1091
#define IDC_STATIC_COMPRESS_LARGE   1092
#define IDC_SLD_COMPRESS            1191
#define IDC_EDT_COMPRESS            1077
#define IDC_BTN_SCAN_DEFAULT        1045
#define IDC_STATIC_NO_SCAN_SET      1205
#define IDC_CHK_NETWORK_WARNING     1202
#define IDC_CHK_AUTO_CONNECT        1059
#define IDC_STATIC_AUTO_CONNECT     1087
#define IDC_BTN_UPDATE              1054
#define IDC_STATIC_UPDATE_1         1099
#define IDC_STATIC_UPDATE_2         1100
#define IDC_BTN_INIT                1025
#define IDC_EDT_SAVE_FOLDER         1081
#define IDC_BTN_BROWSE              1001
#define IDC_BTN_EVN_DEFAULT         1201
#define IDC_CMB_POWER_OFF           1210
#define IDC_STATIC_POWER_OFF_TEXT   1212
#define IDC_BTN_POWER_DEFAULT       1211

// Commands
#define ID_FILE_OPEN_PREVIEW        5030
#define ID_FILE_EXPORT              5001
#define ID_FILE_DELETE              5002
#define ID_FILE_RENAME              5004
#define ID_FILE_EXIT                5005
#define ID_EDIT_UNDO_FILE           5006
#define ID_EDIT_CUT_NAME            5007
#define ID_EDIT_COPY_NAME           5008
#define ID_EDIT_PASTE_NAME          5010
#define ID_EDIT_SELECTALL           5011
#define ID_VIEW_LIST                5012
#define ID_VIEW_THUMBNAIL           5013
#define ID_VIEW_REFRESH             5015
#define ID_TOOL_SCAN                5017
#define ID_TOOL_SETTINGS            5018
#define ID_HELP_HELP                5019
// The keyboard commands have ids of their own: rename is 5027 here but 5004 in ID_FILE_RENAME. A
// handler for one does not receive the other, so a change to one has to look at both.
#define ID_ACCEL_RENAME             5027
#define ID_ACCEL_DELETE             5028
#define ID_ACCEL_REFRESH            5029
#define ID_TOOL_CONNECT             5031
#define ID_TOOL_DISCONNECT          5032
#define ID_HELP_VERSION             5035
#define ID_HELP_UPDATE              5037
#define ID_SORT_CREATE_TIME         5045
#define ID_SORT_NAME                5046
#define ID_SORT_TYPE                5047
#define ID_SORT_SIZE                5048
#define ID_SORT_PAGE_COUNT          5049
#define ID_ACCEL_CLOSE              5050
#define ID_HELP_DEBUG               5051
// These three values equal MFC's standard command ids for select all, undo and help: 57642 is
// 0xE12A, 57643 is 0xE12B and 57670 is 0xE146. They must keep them to go on matching the standard
// commands.
#define ID_EDIT_SELECT_ALL_FW       57642
#define ID_EDIT_UNDO_FW             57643
#define ID_HELP_FW                  57670

// Icons
#define IDI_MAIN                    201
#define IDI_SCAN                    4023
#define IDI_CONNECT                 4024
#define IDI_EXPORT                  4025
#define IDI_LIST_VIEW               4026
#define IDI_THUMB_VIEW              4027
#define IDI_SETTINGS                4028
#define IDI_HELP                    4029
#define IDI_SCAN_OFF                4080
// The battery icons run from 4081 to 4085, and each charging version is its plain counterpart plus
// 5, for example 4083 and 4088. A new level would have to keep both rows in step.
#define IDI_BATTERY_0               4081
#define IDI_BATTERY_1               4082
#define IDI_BATTERY_2               4083
#define IDI_BATTERY_3               4084
#define IDI_BATTERY_4               4085
#define IDI_BATTERY_0_CHARGING      4086
#define IDI_BATTERY_1_CHARGING      4087
#define IDI_BATTERY_2_CHARGING      4088
#define IDI_BATTERY_3_CHARGING      4089
#define IDI_BATTERY_4_CHARGING      4090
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

// Strings (the file views' own are in views/ViewsResource.h)
#include "views/ViewsResource.h"
// The sort names are not in the same order as the sort commands. Taking 3043 off the command id
// works for 5045 to 5047, but ID_SORT_SIZE, 5048, would give 2005, the page count text, instead of
// 2006.
#define IDS_SORT_CREATE_TIME        2002
#define IDS_SORT_NAME               2003
#define IDS_SORT_TYPE               2004
#define IDS_SORT_PAGE_COUNT         2005
#define IDS_SORT_SIZE               2006
#define IDS_CAPTION_CONNECT         2017
#define IDS_CAPTION_EXPORT          2038
#define IDS_CAPTION_HELP            2051
#define IDS_INITIALIZING            2058
#define IDS_SAVING                  2085
#define IDS_SEARCH_HINT             2095
#define IDS_CAPTION_SETTINGS        2103
#define IDS_TIP_CONNECT             2111
#define IDS_TIP_EXPORT              2113
#define IDS_TIP_HELP                2114
#define IDS_TIP_LIST_VIEW           2115
#define IDS_TIP_SCAN                2118
#define IDS_TIP_SETTINGS            2119
#define IDS_TIP_SORT                2120
#define IDS_TIP_THUMB_VIEW          2121
#define IDS_TIP_SORT_VALUE          2124
#define IDS_TIP_SEARCH              2125
#define IDS_MSG_SAVE_CHANGED        9046
#define IDS_ITEM_COUNT              2048
#define IDS_SELECT_COUNT            2097
#define IDS_LOGLEVEL_NORMAL         2101
#define IDS_LOGLEVEL_DETAILED       2102
#define IDS_UPDATING                2158
#define IDS_MSG_PSWD_NEW_SCANNER    5052
#define IDS_MSG_PSWD_CHANGED        5053
// SavaPswdToDb shows this when the scanner could not be stored, and passes the path of the
// database along for the text.
#define IDS_MSG_DB_UPDATE_FAILED    9003
#define IDS_MSG_MULTIPLE_SCANNERS   9010
#define IDS_MSG_NO_SCANNER_FOUND    9011
// Shown by AnswerPasswordRequest before the password box opens again, when its caller asks for the
// warning.
#define IDS_MSG_WRONG_PASSWORD      9016
#define IDS_MSG_INVALID_IPADDRESS   9021
#define IDS_MSG_IN_USE_ELSEWHERE    9076
#define IDS_MSG_IN_USE_BY_SETUP     9075
#define IDS_MSG_IN_USE_BY_MANAGER   9083
#define IDS_MSG_NO_WIFI_FIRMWARE    2024
#define IDS_PATTERN_JP              2045
#define IDS_PATTERN_DASH            2046
#define IDS_PATTERN_PLAIN           2047
// The paper names lie between 2067 and 2077, but not in the order listed, and 2071 is not a paper
// name. Pick them by name and not by adding an index to a first id.
#define IDS_PAPER_POSTCARD          2070
#define IDS_PAPER_CARD              2067
#define IDS_PAPER_LETTER            2069
#define IDS_PAPER_LEGAL             2068
#define IDS_PAPER_A4                2072
#define IDS_PAPER_A5                2073
#define IDS_PAPER_A6                2074
#define IDS_PAPER_AUTO              2075
#define IDS_PAPER_B5                2076
#define IDS_PAPER_B6                2077
#define IDS_BROWSE_TITLE            2084
#define IDS_TAB_SCAN                2098
#define IDS_TAB_EVN                 2099
#define IDS_UNTITLED                2160
#define IDS_TAB_POWER               2162
// The five ids are consecutive while the numbers in their names jump from 15 to 60, so the minutes
// cannot be worked out from the id.
#define IDS_POWER_NONE              5054
#define IDS_POWER_5                 5055
#define IDS_POWER_10                5056
#define IDS_POWER_15                5057
#define IDS_POWER_60                5058
#define IDS_MSG_SAVE_FAILED         9005
#define IDS_MSG_INIT_QUESTION       9051
#define IDS_MSG_INIT_DONE           9052
#define IDS_MSG_INIT_FAILED         9053
#define IDS_MSG_INVALID_FOLDER      9054
#define IDS_MSG_EVN_DEFAULT         9060
#define IDS_MSG_BLEED_THROUGH       9062
#define IDS_MSG_SCAN_DEFAULT        9104
#define IDS_MSG_POWER_DEFAULT       9164
#define IDS_MSG_REFRESH_FAILED      9050
#define IDS_MSG_NEED_ADMIN          9107
#define IDS_MSG_REFRESH_QUESTION    9119
#define IDS_MSG_DISK_FULL           9120
#define IDS_MSG_REFRESH_DONE        9122
#define IDS_CHECK_DONT_SHOW_AGAIN   9124
#define IDS_SYSTEM_INFO_TITLE       9125
#define IDS_MSG_INTERNAL_ERROR      9158
#define IDS_MSG_REFRESH_TOO_LONG    9159
#define IDS_BTN_POWER_SETTING       9166
// The value MFC reserves for the application title, at the start of its own range of string ids;
// it must not be renumbered with the others.
#define AFX_IDS_APP_TITLE           0xE000

// Window messages
#define WM_OS_SUSPEND               (WM_USER + 112)
#define WM_STOP_AUTO_CONNECT        (WM_USER + 113)
#define WM_MSG_SYSTEM_SUSPEND       1927

// Connection tasks
#define WM_NOTIFY_UPDATE_UI         (WM_USER + 102)
// wParam carries the HRESULT of the release. It goes to the list dialog when there is one,
// otherwise to the main window.
#define WM_NOTIFY_DISCONN_END       (WM_USER + 103)
// Sent to the main window by CheckBatteryPower with wParam 1, once for each time the level falls
// below 10.
#define WM_LOW_BATTERY              (WM_USER + 114)
// Posted, not sent, so that the password box runs from the main window's own message loop. wParam
// is 0 when the refused password came from the scanner history and 1 when it was typed.
#define WM_ASK_PASSWORD             (WM_USER + 140)
// wParam is the HRESULT of the attempt and has to be cast back to HRESULT, since in a 64-bit
// program a failure code arrives sign-extended. lParam is 1 for an attempt of type 0 and 0
// otherwise.
#define WM_NOTIFY_CONN_END          10124
// Sent to the list dialog, which has to call ReconnectToScanner before its handler returns. If it
// does not, the attempt is ended.
#define WM_NOTIFY_PSWD_ERROR        10125
// Goes to the list dialog alone, with the release result in wParam. The connect to the other
// scanner should follow only if EndSwitchRelease returns TRUE.
#define WM_NOTIFY_DISCONN_FOR_CONNECT_END 10126

// Timers of the main window
#define TIMER_SEARCH_REQUEST        230
// Timer ids count per window, so they need to differ only from the other timers of the same
// window.
#define TIMER_SEARCH_RESPONSE       231
// The offsets are handed out across several blocks and out of order: 104, 105, 108, 110 and 115
// are taken further down. Check them all before choosing a new one.
#define WM_UPDATE_WINDOW_BY_DB      (WM_USER + 101)
#define WM_UPDATE_WINDOW_BY_ADD_ITEM (WM_USER + 107)
#define WM_CHECK_START_PARAM        (WM_USER + 111)
#define WM_UPDATE_WINDOW_BY_CHANGE_FOLDER (WM_USER + 109)
#define WM_MSG_CLICKED_OK           (WM_USER + 77)
#define WM_MSG_PREVIEW_STOP         2028
#define WM_CHANGE_LOGMODE_END       (WM_USER + 1201)

// ---- Connection monitor, scanner list control and connection list dialog
#define IDD_CONNECT                 102
#define IDR_CONNECT_MENU            210
#define IDS_CONNECT_NONE            2011
#define IDS_STATE_READY             2012
#define IDS_STATE_CONNECTING        2013
#define IDS_STATE_NONE              2014
#define IDS_STATE_SCANNING          2015
#define IDS_STATE_SEARCHING         2016
#define IDS_CONNECT_OFF             2151
#define IDS_MSG_PSWD_CHECK_TOOL     2033
#define IDS_MSG_COMM_ERROR_NETWORK  2035
#define IDS_MSG_COMM_ERROR_PORT     2025
#define IDS_MSG_WIFI_USB_BUSY       2029
#define IDS_MSG_COMM_ERROR_POWER    2031
#define IDS_MSG_CONNECT_FAILED      9013
#define IDS_MSG_IDLE_DISCONNECT     9014
#define IDS_MSG_DISCONNECTED        9015
#define IDS_MSG_SETUP_TOOL_TOOK     9023
#define IDS_MSG_LOW_BATTERY         9162
#define IDS_MSG_BATTERY_TEMPERATURE 9163
#define WM_CONNECT_IDLE_MAX         (WM_USER + 105)
#define WM_CONNECT_TROUBLE          (WM_USER + 108)
#define WM_SHOW_LOW_BATTERY_MSG     (WM_USER + 115)
// Equals WM_USER + 300, and WM_CONNECT_LIST_CLOSE is WM_USER + 302.
#define WM_CONNECT_LIST_REFRESH     1324
#define WM_CONNECT_LIST_CLOSE       1326
#define IDC_LST_CONNECT             1163
#define IDC_BTN_CONNECT_REFRESH     1016
#define IDC_BTN_CONNECT_CLOSE       1007
#define IDC_BTN_CONNECT_HELP        1008
#define IDC_STATIC_CONNECT_GUIDE    1094
// The number lies between the two list messages 1324 and 1326 without a conflict, because control
// ids and message numbers are never compared with each other.
#define IDC_BTN_CONNECT_ROW         1325
#define IDI_ROW_OTHER               4004
#define IDI_ROW_DESK                4005
#define IDI_ROW_DESK_BUSY           4018
#define IDI_ROW_OTHER_BUSY          4019
// The numbers fall as the signal rises: level n is 4023 - n here and 4094 - n for the mobile
// icons. Level 0 does not fit this rule, as it would give IDI_SCAN or IDI_ROW_MOBILE; it has its
// own icon, IDI_ROW_NO_SIGNAL.
#define IDI_ROW_DESK_SIGNAL_3       4020
#define IDI_ROW_DESK_SIGNAL_2       4021
#define IDI_ROW_DESK_SIGNAL_1       4022
#define IDI_ROW_MOBILE_SIGNAL_3     4091
#define IDI_ROW_MOBILE_SIGNAL_2     4092
#define IDI_ROW_MOBILE_SIGNAL_1     4093
#define IDI_ROW_MOBILE              4094
#define IDI_ROW_MOBILE_BUSY         4095
#define IDI_ROW_NO_SIGNAL           4096
// These run from weak to strong, the opposite direction to the signal icons, and the text for no
// signal stands apart at 2161. One shared offset cannot serve both.
#define IDS_SIGNAL_WEAK             2105
#define IDS_SIGNAL_MEDIUM           2106
#define IDS_SIGNAL_STRONG           2107
#define IDS_LIST_TOOLTIP            2108
#define IDS_LIST_NOT_CONNECTED      2128
#define IDS_PROGRESS_SEARCHING      2129
#define IDS_BTN_CONNECT_ROW         2130
#define IDS_PROGRESS_CONNECTING     2131
#define IDS_PROGRESS_DISCONNECTING  2132
#define IDS_BTN_DISCONNECT          2133
#define IDS_LIST_OTHER              2135
#define IDS_BTN_DETAILS             2136
#define IDS_LIST_HEADER             2137
#define IDS_LIST_FIRMWARE           2140
#define IDS_LIST_CAN_CONNECT        2142
#define IDS_LIST_UNSUPPORTED        2143
#define IDS_LIST_IN_USE             2145
#define IDS_LIST_CONNECTED          2146
#define IDS_LIST_SETUP_TOOL         2147
#define IDS_SIGNAL_NONE             2161
#define IDS_MSG_IP_NOT_FOUND        9019
// ---- end of the connection block

// ---- Scan progress dialog (114), scan confirmation dialog (115) and the scan pipeline ----
#define IDD_SCAN_PROGRESS           114
#define IDD_SCAN_CONFIRM            115
#define IDC_RDO_BACK_SIDE           1037
#define IDC_BTN_CONTINUE            1038
#define IDC_RDO_FRONT_SIDE          1039
#define IDC_BTN_CONFIRM_HELP        1040
#define IDC_BTN_STOP                1041
#define IDC_BTN_SCAN_CANCEL         1042
#define IDC_STATIC_CONFIRM_MESSAGE  1131
#define IDC_STATIC_KEEP_LABEL       1132
#define IDC_STATIC_SCAN_STATUS      1135
#define IDC_STATIC_LINE_BOTTOM      1168
#define IDC_STATIC_PICTURE          1169
#define IDC_STATIC_LINE_TOP         1170
#define IDC_RDO_NOT_KEEP            1189
#define IDC_RDO_KEEP                1190
#define IDC_STATIC_BATTERY_GRAY     1208
#define IDC_STATIC_BATTERY_RED      1209
#define IDS_STOP_END                2087
#define IDS_STOP_STOP               2088
#define IDS_PICTURE_NONE            2089
#define IDS_PICTURE_BLANK           2090
#define IDS_CAPTION_LAST_SAVED      2091
#define IDS_CAPTION_LAST_READ       2092
// The same three patterns in the same order as IDS_PATTERN_JP and its neighbours, each 110 higher.
// They are separate strings, so changing the text of one set leaves the other as it was.
#define IDS_NAME_PATTERN_JP         2155
#define IDS_NAME_PATTERN_DASH       2156
#define IDS_NAME_PATTERN_PLAIN      2157
#define IDS_MSG_COMMUNICATION_FAILED 9036
#define IDS_MSG_RECEIVE_DISK_FULL   9152
#define IDS_SCAN_RECEIVING          9154
#define IDS_MSG_DELETE_SCANNED      9156
#define IDS_MSG_PAGES_NOT_SAVED     9170
#define IDS_MSG_PAGES_KEPT_IN       9172
#define TIMER_WAIT_PAPER            101
// Another window may also use timer 1 without conflict, but timers set on the same window replace
// each other when their ids are equal.
#define TIMER_SCAN_ANIMATION        1
#define TIMER_SCAN_BATTERY          2
// In decimal these four messages are 1625 to 1628, that is WM_USER + 601 to 604, so those offsets
// are taken.
#define WM_MSG_SCAN_END             0x659
#define WM_MSG_SCAN_PROGRESS        0x65A
#define WM_MSG_SCAN_CANCEL_QUERY    0x65B
#define WM_MSG_SCAN_CONFIRM         0x65C
#define WM_HANDLE_NEW_FILE_END      (WM_USER + 104)
#define WM_HANDLE_NEWFILE_DBERR     (WM_USER + 110)
// Together with WM_MSG_SCANNER_GONE and WM_MSG_SYSTEM_SUSPEND from the earlier block this takes up
// 1925 to 1927, so the next number after these two is not free.
#define WM_MSG_SCANNER_BUTTON       1925
#define WM_MSG_SCANNER_GONE         1926
// ---- end of the scan dialogs' block ----
