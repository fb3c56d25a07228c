// The device table: handles, opening and entering clients, closing them.
#include "devicemanager.h"

#include <vector>

#include "corvexclienti2c.h"
#include "corvexclientrenesas.h"
#include "corvexclientspi.h"
#include "ludneverdestroyed.h"
#include "ludnew.h"
#include "ludtracesite.h"

namespace
{
CLudMutex& HandleMutex()
{
    static ULudNeverDestroyed<CLudMutex> s_uMutex;
    return s_uMutex.m_oObject;
}

std::map<int32_t, CDeviceEntry*>& DeviceMap()
{
    static ULudNeverDestroyed<std::map<int32_t, CDeviceEntry*>> s_uMap;
    return s_uMap.m_oObject;
}

CLudMutex& DeviceMapMutex()
{
    static ULudNeverDestroyed<CLudMutex> s_uMutex;
    return s_uMutex.m_oObject;
}

// Entries whose connection did not end when all were closed; guarded by the table's lock.
std::vector<CDeviceEntry*>& LeftEntries()
{
    static ULudNeverDestroyed<std::vector<CDeviceEntry*>> s_uEntries;
    return s_uEntries.m_oObject;
}
}  // namespace

int32_t g_nLastDeviceHandle = 0;
CLudMutex& g_oHandleMutex = HandleMutex();
std::map<int32_t, CDeviceEntry*>& g_oDeviceMap = DeviceMap();
CLudMutex& g_oDeviceMapMutex = DeviceMapMutex();

namespace
{
int32_t DrawHandle()
{
    CLudLock oLock(HandleMutex());
    return ++g_nLastDeviceHandle;
}

void Enter(int32_t nHandle, CDeviceEntry* poEntry)
{
    {
        CLudLock oLock(DeviceMapMutex());
        DeviceMap()[nHandle] = poEntry;
    }
    LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG2,
              "Device handle 0x" << std::hex << nHandle << " is allocted." << LUD_FILE_LINE);
}

// Deletes an entry taken out of the table when it owns its client; the
// caller holds no lock.
void Release(int32_t nHandle, CDeviceEntry* poEntry)
{
    if (poEntry != nullptr && poEntry->m_bOwned)
    {
        delete poEntry;
    }
    LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG2,
              "Device handle 0x" << std::hex << nHandle << " is closed." << LUD_FILE_LINE);
}
}  // namespace

CDeviceEntry::~CDeviceEntry()
{
    if (m_bOwned)
    {
        delete m_poClient;
    }
}

int32_t OpenDevice(int32_t& nHandle, const std::string& strAddress, int32_t nTimeout, int32_t nDeviceType,
                   int32_t nPortIndex, CLudTCPIPBase::ESocketType nSocketType)
{
    nHandle = DrawHandle();
    CCorvexClient* poClient = nullptr;
    switch (nDeviceType)
    {
    case CCorvexClient::DEVICE_I2C:
        poClient = LUD_NEW CCorvexClientI2C(nTimeout);
        break;
    case CCorvexClient::DEVICE_CAN:
        if (nPortIndex < 0 || nPortIndex > 3)
        {
            nPortIndex = 0;
        }
        poClient = CreateCANDeviceClient(nHandle, nTimeout);
        break;
    case CCorvexClient::DEVICE_SPI:
        poClient = LUD_NEW CCorvexClientSPI(nTimeout);
        break;
    case CCorvexClient::DEVICE_RENESAS:
        poClient = LUD_NEW CCorvexClientRenesas(nTimeout);
        break;
    default:
        break;
    }
    if (poClient == nullptr)
    {
        return CORVEX_ERROR_WRONG_DEVICE_TYPE;
    }

    CDeviceEntry* poEntry = LUD_NEW CDeviceEntry;
    poEntry->m_poClient = poClient;
    poEntry->m_bOwned = true;
    poEntry->m_nHandle = nHandle;
    poEntry->m_strAddress = strAddress;
    poEntry->m_nDeviceType = nDeviceType;
    // Reckoned wide: an index from a script may be anything. A port outside
    // 1..65535 is refused rather than cut to 16 bits (0 would even mean
    // "the type's default port" to Connect).
    const int64_t nPort = int64_t(nDeviceType) + int64_t(nPortIndex) * 100 + 4999;
    int32_t nResult = CORVEX_ERROR_INVALID_PARAMETER;
    if (nPort >= 1 && nPort <= 0xFFFF)
    {
        poEntry->m_nPort = static_cast<int32_t>(nPort);
        nResult = poClient->Connect(strAddress, static_cast<uint16_t>(nPort), nSocketType);
    }
    if (nResult != 0)
    {
        nHandle = DEVICE_HANDLE_NONE;
        LUD_TRACE(g_oGlobalTrace, CLudTrace::WARNING, "OpenDevice failed: RC =" << std::hex << nResult);
        delete poEntry;
        return nResult;
    }
    Enter(poEntry->m_nHandle, poEntry);
    return 0;
}

int32_t CloseDevice(int32_t nHandle)
{
    CDeviceEntry* poEntry = nullptr;
    {
        CLudLock oLock(DeviceMapMutex());
        auto it = DeviceMap().find(nHandle);
        if (it == DeviceMap().end())
        {
            return CORVEX_ERROR_INVALID_HANDLE;
        }
        poEntry = it->second;
        DeviceMap().erase(it);
    }
    Release(nHandle, poEntry);
    return 0;
}

void CloseAllDevices()
{
    std::map<int32_t, CDeviceEntry*> oTaken;
    {
        CLudLock oLock(DeviceMapMutex());
        oTaken.swap(DeviceMap());
    }
    auto bOwnsClient = [](const CDeviceEntry* poEntry) {
        return poEntry != nullptr && poEntry->m_bOwned && poEntry->m_poClient != nullptr;
    };
    for (const auto& oEntry : oTaken)
    {
        if (bOwnsClient(oEntry.second))
        {
            oEntry.second->m_poClient->BeginShutdown();
        }
    }
    for (const auto& oEntry : oTaken)
    {
        if (bOwnsClient(oEntry.second) && !oEntry.second->m_poClient->WaitShutdown())
        {
            {
                CLudLock oLock(DeviceMapMutex());
                LeftEntries().push_back(oEntry.second);
            }
            LUD_TRACE(g_oGlobalTrace, CLudTrace::WARNING,
                      "Device handle 0x" << std::hex << oEntry.first
                                         << " is left open: its read thread did not come back in time."
                                         << LUD_FILE_LINE);
            continue;
        }
        Release(oEntry.first, oEntry.second);
    }
}

void AddDevice(int32_t& nHandle, CDeviceEntry* poEntry)
{
    nHandle = DrawHandle();
    poEntry->m_nHandle = nHandle;
    poEntry->m_bOwned = false;
    Enter(nHandle, poEntry);
}

CDeviceEntry* FindDevice(int32_t nHandle)
{
    CLudLock oLock(DeviceMapMutex());
    auto it = DeviceMap().find(nHandle);
    return it != DeviceMap().end() ? it->second : nullptr;
}
