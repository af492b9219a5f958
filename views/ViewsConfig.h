// The main program's live settings record, as the views read and write it.
#pragma once
#include "common/QorNeloConfig.h"

extern _NELOFW_CFG g_Cfg;
inline _NELOFW_CFG* QorViewsConfig() { return &g_Cfg; }
