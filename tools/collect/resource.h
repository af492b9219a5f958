// Resource ids of the support-information collector.
#pragma once
// IDD_ ids name dialog templates, IDC_ ids name controls inside a dialog and IDS_ ids name
// string-table entries. Each must match the number used in the resource script, because code and
// resources meet only through these values.
#define IDD_COLLECT_HIDE            113
#define IDD_COLLECT_PROGRESS        130
#define IDC_PROGRESS_COLLECT        1165
#define IDC_STATIC_COLLECT_MSG      1196

#define IDS_BROWSE_TITLE            2018
// The dialog base's font faces (ui/UiResource.h): 2049, 2050.
#define IDS_UI_FONT_NEW             2049
#define IDS_UI_FONT_OLD             2050
#define IDS_MSG_PATH_TOO_LONG       2079
#define IDS_MSG_COLLECT_CONFIRM     9056
#define IDS_MSG_COLLECT_DONE        9057
#define IDS_MSG_COLLECT_FAILED      9058
#define IDS_MSG_COLLECT_CANCELLED   9059
#define IDS_MSG_COLLECT_PARTIAL     9061
#define IDS_COLLECTING              9109
#define IDS_MSG_FOLDER_NOT_WRITABLE 9112
#define IDS_APP_TITLE               57344
