// Log lines of the updater's core through the family's log writer.
#pragma once
#include "common/VtUCommon.h"
#include "framework/CString.h"

inline void UpdLogError(int nLine, const CString& strText, int nCode = -1)
{
    WriteLog(L"", L".\\VeltranoUpdater", nLine, nCode, strText, VTU_LOG_ERROR, -1);
}
inline void UpdLogWarning(int nLine, const CString& strText)
{
    WriteLog(L"", L".\\VeltranoUpdater", nLine, 0, strText, VTU_LOG_WARNING, -1);
}
inline void UpdLogInfo(int nLine, const CString& strText)
{
    WriteLog(L"", L".\\VeltranoUpdater", nLine, 0, strText, VTU_LOG_INFO, -1);
}
