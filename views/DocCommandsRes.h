// Resource identifiers of the document commands (in the main program's resources).
#pragma once

#define IDD_DLG_SHFILEOP               113

#define IDS_EXPORT_FOLDER_TITLE        2096
#define IDS_MSG_FORMAT_INVALID         9043
#define IDS_MSG_DELETE_QUESTION        9049
#define IDS_MSG_DELETE_FAILED          9070
#define IDS_MSG_DELETE_SOME_FAILED     9077
#define IDS_MSG_EXPORT_SOME_FAILED     9117
#define IDS_MSG_FILE_ACCESS            9161
#define IDS_MSG_UNDO_NOT_RESTORED      9171
