// The device table's CAN clients: a CAN handle gets the callback CAN client,
// so that scripts and the flat interface can install callbacks on it.
#include "corvexclientcandll.h"
#include "devicemanager.h"
#include "ludnew.h"

CCorvexClient* CreateCANDeviceClient(int32_t nHandle, int32_t nTimeout)
{
    return LUD_NEW CCorvexClientCANDll(nHandle, nTimeout);
}
