/*
 * Gives g_Cfg its storage; being static, it is zeroed before any constructor runs.
 */
#include "views/ViewsConfig.h"

_NELOFW_CFG g_Cfg;
