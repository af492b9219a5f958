// The two XML list readers.
#include "updater/VeltranoUpdaterCore.h"
#include "updater/UpdaterLog.h"

BOOL CVeltranoUpdaterCore::CreateUpdateInfoList(const CString& strPath)
{
    (void)strPath;
    m_bUpdateListRoot = FALSE;
    return FALSE;
}

BOOL CVeltranoUpdaterCore::CreateNewSoftInfoList(const CString& strPath)
{
    (void)strPath;
    m_bNewSoftListRoot = FALSE;
    return FALSE;
}
