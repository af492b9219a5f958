// The main program's live settings record: the one record the program loads,
// edits and saves, and the views read and write. It is defined with the
// views, the lowest of the program's folders that uses it, so that the views
// need nothing of app/.
#pragma once
#include "common/QorNeloConfig.h"

extern _NELOFW_CFG g_Cfg;
inline _NELOFW_CFG* QorViewsConfig() { return &g_Cfg; }
