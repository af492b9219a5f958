// The window layer of the framework.
#pragma once
#include "framework/Framework.h"
#include "framework/MessageMap.h"
#include "framework/CCmdUI.h"
#include "framework/Gdi.h"
#include "framework/CWnd.h"
#include "framework/DDX.h"
#include "framework/CDialog.h"
#include "framework/Controls.h"
#include "framework/CWinApp.h"
