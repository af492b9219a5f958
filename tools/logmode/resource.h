// Resource ids of the log-level switch.
#pragma once
#define IDS_MSG_CHANGE_LOGLEVEL     9055
#define IDS_LOGLEVEL_DETAILED       9100
#define IDS_LOGLEVEL_NORMAL         9101
// The ids of the shared log-level source (ui/UiResource.h): 9102, 9103.
#define IDS_MSG_REG_READ_FAILED     9102
#define IDS_MSG_REG_WRITE_FAILED    9103
#define IDS_APP_TITLE               57344
