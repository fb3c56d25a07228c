// The device table's CAN clients, kept apart from the table so that the
// table builds whether or not the CAN clients are part of the build yet.
#include "devicemanager.h"

#include "ludnew.h"

#if __has_include("corvexclientcandll.h")
#include "corvexclientcandll.h"

CCorvexClient* CreateCANDeviceClient(int32_t nHandle, int32_t nTimeout)
{
    return LUD_NEW CCorvexClientCANDll(nHandle, nTimeout);
}
#else
// Without the CAN clients, a CAN handle cannot be opened: OpenDevice
// answers it as an unknown device type.
CCorvexClient* CreateCANDeviceClient(int32_t nHandle, int32_t nTimeout)
{
    (void)nHandle;
    (void)nTimeout;
    return nullptr;
}
#endif
