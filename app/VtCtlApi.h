// The scanner control library's calls that the application object makes.
#pragma once
#include <windows.h>
#include "scanctl/QorNeloNet.h"
