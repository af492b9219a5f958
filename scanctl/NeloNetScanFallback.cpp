// The scan export while the scan service is not part of the library: the
// argument and state checks, then "not implemented".
#include "scanctl/NeloNetInternal.h"

// Checks run from arguments to initialisation to device, and the first that fails decides the
// code: a null argument gives QNN_E_INVALIDARG even before initialisation. The callback is not
// called and the queue is not touched on any path.
QORNET_API HRESULT VtCtlGetBandedImgExN(DEVINFO_EX* pDevInfoEx, ScanSettingsRecord* pSettings,
                                        SCAN_CALLBACK pfnCallback, CQorNeloQueue* pQueue)
{
    NeloLogBegin(NELONET_SCAN_LOG_SOURCE, __LINE__, "VtCtlGetBandedImgExN");
    if (!pDevInfoEx || !pSettings || !pfnCallback || !pQueue) {
        NeloLogError(NELONET_SCAN_LOG_SOURCE, __LINE__, QNN_E_INVALIDARG,
                     "Failed VtCtlGetBandedImgExN(). invalid parameter.");
        return QNN_E_INVALIDARG;
    }
    if (!g_NeloNet.bInitialized) {
        NeloLogError(NELONET_SCAN_LOG_SOURCE, __LINE__, QNN_E_NOT_INITIALIZED,
                     "Failed VtCtlGetBandedImgExN(). not initialized.");
        return QNN_E_NOT_INITIALIZED;
    }
    // A reservation alone, with bReserved set but bDevice not, does not pass this check.
    if (!g_NeloNet.bDevice) {
        NeloLogError(NELONET_SCAN_LOG_SOURCE, __LINE__, QNN_E_NO_DEVICE,
                     "Failed VtCtlGetBandedImgExN(). not create device.");
        return QNN_E_NO_DEVICE;
    }
    // Reached only with valid arguments and a created device, so E_NOTIMPL tells the caller that
    // its own set-up was in order.
    NeloLogError(NELONET_SCAN_LOG_SOURCE, __LINE__, E_NOTIMPL, "Failed VtCtlGetBandedImgExN(). not implemented.");
    return E_NOTIMPL;
}
