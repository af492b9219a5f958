// The synchronisation objects are defined in the header.
#include "framework/CCriticalSection.h"
