// Resource identifiers of the file views (in the main program's resources).
#pragma once

// Icons
#define IDI_TYPE_JPEG               4033
#define IDI_TYPE_PDF                4034
#define IDI_TYPE_JPEG_FOLDER        4035
// The badges run PDF, JPEG, folder, but the type icons run JPEG, PDF, folder. Adding 3 to a type
// icon's id therefore gives the wrong badge for the first two: 4033 (JPEG) + 3 is 4036, the PDF
// badge.
#define IDI_BADGE_PDF               4036
#define IDI_BADGE_JPEG              4037
#define IDI_BADGE_JPEG_FOLDER       4038
#define IDI_DEFAULT_THUMBNAIL       4079

// Menus
#define IDR_MENU_FILE_CONTEXT       209
// WM_COMMAND carries a menu id in 16 bits, so these values must stay distinct and below 65536.
#define ID_FILE_OPEN_PREVIEW        5030
#define ID_FILE_EXPORT              5001
#define ID_FILE_RENAME              5004
#define ID_FILE_DELETE              5002

// Strings
#define IDS_COL_NAME                2059
#define IDS_COL_SIZE                2060
#define IDS_COL_TYPE                2061
#define IDS_COL_PAGES               2062
#define IDS_COL_RECEIVED            2063
#define IDS_PAGE_UNIT               2065
// These three keep the order of the IDI_TYPE icons: 2148, 2149, 2150 beside 4033, 4034, 4035.
#define IDS_TYPE_JPEG               2148
#define IDS_TYPE_PDF                2149
#define IDS_TYPE_JPEG_FOLDER        2150
#define IDS_MSG_DB_ACCESS           9002
#define IDS_MSG_SAVE_FOLDER_ACCESS  9007
#define IDS_MSG_FILE_NOT_FOUND      9044
#define IDS_MSG_PATH_TOO_LONG       9063
#define IDS_MSG_RENAME_SLASH_COLON  9065
#define IDS_MSG_RENAME_LEADING_PERIOD 9066
#define IDS_MSG_RESERVED_NAME       9067
#define IDS_MSG_NAME_EXISTS         9068
#define IDS_MSG_RENAME_FAILED       9069
#define IDS_MSG_DISK_FULL_VIEWS     9120   // in the program's own table
#define IDS_MSG_RENAME_BAD_CHAR     9160

// The thumbnail view's tool and control ids
#define IDT_THUMB_TIP               1200
