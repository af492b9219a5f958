// Resource ids of the updater.
#pragma once

// Gives the numbers by which the updater's code and its resources refer to the same dialogs,
// controls, menu, icons and strings. Each kind of resource has its own number space, so one value
// may serve several kinds: 137 is both IDD_NOTIFY_DIALOG and IDS_GROUP_UPDATE. Within the strings,
// and within the dialog templates, a value may stand only once, so a new id has to be compared
// with all the groups below. Code and resources must be built from the same values.
#define IDR_MAINFRAME               128
#define IDD_WAITING_DIALOG          131
#define IDD_NOTIFY_DIALOG           137

// Control ids are looked up inside one dialog, so they need to differ only there: 1021 is
// IDC_WAITING_TEXT here and IDC_LIC_HEADING on the licence page.
#define IDC_WAITING_PROGRESS        1015
#define IDC_NOTIFY_CONNECTING       1019
#define IDC_NOTIFY_PROXY_TEXT       1020
#define IDC_WAITING_TEXT            1021

// The main window's template (the main window builds on it).
#define IDD_VELTRANOUPDATER_DIALOG  102

// String table.
#define IDS_UPDATER_TITLE           2
#define IDS_FONT_XP                 4
#define IDS_FONT_VISTA              5
#define IDS_MSG_CONNECT_FAILED      1007
#define IDS_MSG_BAD_LOCAL_VERSION   1008
#define IDS_MSG_DOWNLOAD_FAILED     1013
#define IDS_MSG_NO_PRIVILEGES       1015
#define IDS_MSG_NO_URL              1016
#define IDS_MSG_PARSE_FAILED        1017
#define IDS_MSG_INTERNAL_ERROR      1018
#define IDS_ASK_REGISTER            1025
#define IDS_ASK_GUIDE               1026
#define IDS_MSG_ALREADY_INSTALLED   1046
#define IDS_SETUP_TITLE             1049

// The main window.
#define IDI_TRAY                    135
#define IDR_TRAY_MENU               136
#define IDC_UPDATE_LIST             1001
#define IDC_DESCRIPTION             1002
#define IDC_SELECTED_COUNT          1003
#define IDC_SELECTED_SIZE           1004
#define IDC_HELP_BUTTON             3
// Menu commands arrive as WM_COMMAND just as button clicks do, so they must not share a value with
// a control of the window that receives them. These two lie above 32768, far from the list and
// text ids at 1001 to 1004.
#define ID_TRAY_EXIT                32773
#define ID_TRAY_SETTING             32774

// The value 3 is also IDC_HELP_BUTTON; a string is loaded and a control is looked up, so the two
// don't meet.
#define IDS_CANCEL_CAPTION          3
#define IDS_SIZE_MB                 133
#define IDS_COL_NAME                134
#define IDS_COL_VERSION             135
#define IDS_COL_SIZE                136
#define IDS_GROUP_UPDATE            137
#define IDS_BALLOON_TITLE           142
#define IDS_BALLOON_TEXT            143
#define IDS_MAIN_EXPLANATION        146
#define IDS_ASK_ALSO_INSTALL        1003
#define IDS_ASK_ALSO_SKIP           1004
#define IDS_MSG_NO_UPDATES          1005
#define IDS_ASK_CANCEL_UPDATE       1006
#define IDS_MSG_LIMIT               1019
#define IDS_ASK_SELECT_AGAIN        1028
#define IDS_GROUP_NEW               1030

// The progress windows.
#define IDD_DOWNLOAD_DIALOG         129
#define IDD_COMPLETED_DIALOG        132
#define IDD_RESTART_DIALOG          133
#define IDD_INSTALL_DIALOG          6002
#define IDC_DOWNLOAD_LIST           1005
#define IDC_DOWNLOAD_PROGRESS       1006
#define IDC_DOWNLOAD_STATUS         1007
#define IDC_INSTALL_TEXT            1018
#define IDC_INSTALL_PROGRESS        6000
// The values 1 and 2 are those of IDOK and IDCANCEL, so the standard dialog handling of Enter and
// Escape leads to these two buttons. Other numbers would lose that.
#define IDC_RESTART_NOW             1
#define IDC_RESTART_LATER           2
#define IDC_COMPLETE_BUTTON         1016
#define IDC_COMPLETED_HEADING       1020

#define IDS_ROW_WAITING             139
#define IDS_ROW_DOWNLOADING         140
#define IDS_ROW_COMPLETED           141
#define IDS_DOWNLOAD_STATUS         144
#define IDS_INSTALLING              145
#define IDS_ASK_CLOSE_SETTING       1002
#define IDS_MSG_NO_DISK_SPACE       1014
#define IDS_MSG_INSTALL_FAILED      1021
#define IDS_MSG_NOT_SIGNED          1050
#define IDS_MSG_NOT_ADMIN           1011
#define IDS_MSG_NO_WRITE_ACCESS     1023
#define IDS_ASK_CLOSE_WINDOWS       1024

// The installation wizard: destination page and licence page.
#define IDD_LICENSE_DIALOG          130
#define IDD_DESTFOLDER_DIALOG       139
#define IDC_DEST_HEADING            1035
#define IDC_DEST_SUBHEADING         1036
#define IDC_DEST_TEXT1              1032
#define IDC_DEST_TEXT2              1033
#define IDC_DEST_TEXT3              1034
#define IDC_DEST_FRAME              1031
#define IDC_DEST_FOLDER             1028
#define IDC_DEST_BROWSE             1027
#define IDC_DEST_BACK               1025
#define IDC_DEST_NEXT               1023
#define IDC_DEST_CANCEL             1024
#define IDC_LIC_HEADING             1021
#define IDC_LIC_TEXT                1022
#define IDC_LIC_AGREEMENT           1017
#define IDC_LIC_PRINT_COPY          1019
#define IDC_LIC_ACCEPT              1010
#define IDC_LIC_DECLINE             1011
#define IDC_LIC_PRINT               5
#define IDC_LIC_BACK                1014
#define IDC_LIC_NEXT                1013
#define IDS_ASK_SELF_UPDATE         1001
#define IDS_BROWSE_TITLE            1027
#define IDS_MSG_FOLDER_NOT_WRITABLE 1037
