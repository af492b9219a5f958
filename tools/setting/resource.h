// Resource ids of the updater settings program.
#pragma once
#define IDD_VTUSETTING_DIALOG       102
#define IDR_MAINFRAME               128
#define IDD_TAB_SETTING             129
#define IDD_TAB_VERSION             130

#define IDC_TAB_SETTING             1000
#define IDC_BUTTON_HELP             1001
#define IDC_BUTTON_CANCEL           1002
#define IDC_BUTTON_OK               1003
#define IDC_BUTTON_UPDATE           1004
#define IDC_CHECK_VALID             1005
#define IDC_COMBO_WEEK              1006
#define IDC_STATIC_WEEK             1008
#define IDC_STATIC_LASTCHECK_LABEL  1010
#define IDC_STATIC_LASTCHECK        1011
#define IDC_EDIT_NOTICE             1012
#define IDC_STATIC_VERSION          1013
#define IDC_COMBO_TIME              1016
#define IDC_STATIC_TIME             1017

// String ids are numbered apart from dialog and control ids, so the two sets may overlap. Windows
// stores strings in blocks of sixteen, block = id / 16 + 1: ids 1 to 13 share block 1, and 131 to
// 133 share block 9 (131 / 16 = 8, plus 1).
#define IDS_APP_CAPTION             1
#define IDS_APP_NAME                2
#define IDS_FONT_XP                 4
#define IDS_FONT_DEFAULT            5
// This id and the next are the two ends of a run of eight numbers, 6 to 13.
#define IDS_WEEK_EVERYDAY           6
#define IDS_WEEK_SATURDAY           13
#define IDS_TAB_SETTING             131
#define IDS_TAB_VERSION             132
#define IDS_MSG_INTERNAL_ERROR      133

// The initial list data of a dialog (the resource type of the hour list's items).
#define RT_DLGINIT_DATA             240
