// Resource identifiers of the shared window pieces. The progress dialogs'
// templates are in QorNeloUi.rc; the strings the pieces load (the dialog
// base's font faces, the log level's and the message boxes' texts) come from
// the string table of the program that uses them.
#pragma once

// The progress dialogs
#define IDD_CONNECT_PROGRESS        105
#define IDD_INIT_PROGRESS           107
#define IDC_STATIC_CONNECT_STATUS   1096
#define IDC_STATIC_INIT_STATUS      1112

// The dialog base's font faces
#define IDS_UI_FONT_NEW             2049
#define IDS_UI_FONT_OLD             2050

// The log level's boxes
#define IDS_MSG_REG_READ_FAILED     9102
#define IDS_MSG_REG_WRITE_FAILED    9103

// The common library's message boxes with an added control
#define IDS_MSG_NETWORK_NOT_ALIVE   9018
#define IDS_MSG_POWER_OFF           9165
#define IDC_MSGBOX_CHECK            1999
#define IDC_MSGBOX_POWER_SETTING    3000

// The init progress dialog's end message and where it forwards it
#define WM_MSG_PROGRESS_END         1428
#define WM_MSG_PREVIEW_SAVE_END     10128
#define WM_MSG_SHOW_SETTINGS_MSG    10129
