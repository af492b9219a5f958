// The non-window part of our framework.
#pragma once
#include <windows.h>
#include "framework/AfxModule.h"
#include "framework/CString.h"
#include "framework/CArray.h"
#include "framework/CTypedPtrList.h"
#include "framework/CObject.h"
#include "framework/CCriticalSection.h"
#include "framework/CWinThread.h"
