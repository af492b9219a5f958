// Resource ids of the updater.
#pragma once

#define IDR_MAINFRAME               128
#define IDD_WAITING_DIALOG          131
#define IDD_NOTIFY_DIALOG           137

#define IDC_WAITING_PROGRESS        1015
#define IDC_NOTIFY_CONNECTING       1019
#define IDC_NOTIFY_PROXY_TEXT       1020
#define IDC_WAITING_TEXT            1021
#define IDC_MAIN_PLACEHOLDER        1022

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
