// The updater's log lines go through the family library's log writer.
#pragma once
#include <windows.h>
#include "framework/CString.h"

enum { UPD_LOG_ERROR = 1, UPD_LOG_WARNING = 2, UPD_LOG_INFO = 3 };

// One line from source pszSource (".\HttpDownload", ".\VeltranoUpdater", ...).
void UpdaterLog(LPCWSTR pszSource, int nLine, int nLevel, const CString& strText);
