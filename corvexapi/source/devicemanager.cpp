// The device table: handles, opening and entering clients, closing them.
#include "devicemanager.h"

#include <algorithm>
#include <chrono>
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

// A handle closed from a read thread whose client is deleted once its read
// thread has come back; guarded by the table's lock.
struct SClosedEntry
{
    int32_t m_nHandle;
    CDeviceEntry* m_poEntry;
};

std::vector<SClosedEntry>& ClosedEntries()
{
    static ULudNeverDestroyed<std::vector<SClosedEntry>> s_uEntries;
    return s_uEntries.m_oObject;
}

// Read threads closing a handle, each with the connection whose read thread
// it waits for; guarded by the table's lock.
struct SCloseWait
{
    const CLudTCPIPBase* m_poWaiting;
    const CLudTCPIPBase* m_poAwaited;
};

std::vector<SCloseWait>& CloseWaits()
{
    static ULudNeverDestroyed<std::vector<SCloseWait>> s_uWaits;
    return s_uWaits.m_oObject;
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

void TraceClosed(int32_t nHandle)
{
    LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG2,
              "Device handle 0x" << std::hex << nHandle << " is closed." << LUD_FILE_LINE);
}

// Deletes an entry taken out of the table when it owns its client; the
// caller holds no lock.
void Release(int32_t nHandle, CDeviceEntry* poEntry)
{
    if (poEntry != nullptr && poEntry->m_bOwned)
    {
        delete poEntry;
    }
    TraceClosed(nHandle);
}

bool OwnsClient(const CDeviceEntry* poEntry)
{
    return poEntry != nullptr && poEntry->m_bOwned && poEntry->m_poClient != nullptr;
}

// True in the read thread of the entry's client, where deleting the client
// would end the thread under itself.
bool IsEntryReadThread(const CDeviceEntry* poEntry)
{
    return poEntry != nullptr && poEntry->m_poClient != nullptr &&
           poEntry->m_poClient->GetTCPIPConnection().IsReadThread();
}

// Under the table's lock: true when the read thread of poFrom waits in a
// close, directly or through others, for the read thread of poTo.
bool WaitsFor(const CLudTCPIPBase* poFrom, const CLudTCPIPBase* poTo)
{
    const std::vector<SCloseWait>& oWaits = CloseWaits();
    // A thread waits for one other at a time, so the chain has at most as many links as there are waits.
    for (size_t nLinks = 0; nLinks <= oWaits.size(); ++nLinks)
    {
        if (poFrom == poTo)
        {
            return true;
        }
        auto it = std::find_if(oWaits.begin(), oWaits.end(),
                               [&](const SCloseWait& oWait) { return oWait.m_poWaiting == poFrom; });
        if (it == oWaits.end())
        {
            return false;
        }
        poFrom = it->m_poAwaited;
    }
    return false;
}

// Deletes the clients of handles closed before whose read thread and calls
// have come back since (never the caller's own).
void ReapClosedEntries()
{
    std::vector<SClosedEntry> oReturned;
    {
        CLudLock oLock(DeviceMapMutex());
        std::vector<SClosedEntry>& oClosed = ClosedEntries();
        for (auto it = oClosed.begin(); it != oClosed.end();)
        {
            if (!IsEntryReadThread(it->m_poEntry) &&
                it->m_poEntry->m_poClient->GetTCPIPConnection().IsReadThreadIdle() &&
                !it->m_poEntry->m_poClient->HasCallInside())
            {
                oReturned.push_back(*it);
                it = oClosed.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    for (const SClosedEntry& oEntry : oReturned)
    {
        delete oEntry.m_poEntry;
    }
}

// A closed client that its read thread or a call may still be inside, for a
// later ReapClosedEntries.
void KeepAside(int32_t nHandle, CDeviceEntry* poEntry)
{
    CLudLock oLock(DeviceMapMutex());
    ClosedEntries().push_back({nHandle, poEntry});
}

void TraceReadThreadBusy(int32_t nHandle)
{
    LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG2,
              "Device handle 0x" << std::hex << nHandle
                                 << ": its read thread is still busy, the connection goes once it has come back."
                                 << LUD_FILE_LINE);
}

void TraceCallInside(CLudTrace::ELevel nLevel, int32_t nHandle)
{
    LUD_TRACE(g_oGlobalTrace, nLevel,
              "Device handle 0x" << std::hex << nHandle
                                 << ": a call on it has not come back yet, the connection goes once it has."
                                 << LUD_FILE_LINE);
}

// An owned entry taken out of the table by a close in a read thread (not its
// own). That read thread must not wait without bound for this client's: the
// two callbacks may be closing each other's handles. So it waits at most the
// shutdown time, and not at all when the client's read thread is itself
// waiting in a close that leads back to the caller; a client whose read
// thread has not come back by then is kept and deleted later, never under
// a callback that still runs in it.
void CloseInReadThread(int32_t nHandle, CDeviceEntry* poEntry)
{
    CCorvexClient* poClient = poEntry->m_poClient;
    poClient->BeginShutdown();
    const SCloseWait oWait{CLudTCPIPBase::GetReadingConnection(), &poClient->GetTCPIPConnection()};
    bool bWait = false;
    {
        CLudLock oLock(DeviceMapMutex());
        bWait = !WaitsFor(oWait.m_poAwaited, oWait.m_poWaiting);
        if (bWait)
        {
            CloseWaits().push_back(oWait);
        }
    }
    bool bReturned = false;
    if (bWait)
    {
        bReturned = poClient->WaitShutdown();
        CLudLock oLock(DeviceMapMutex());
        std::vector<SCloseWait>& oWaits = CloseWaits();
        oWaits.erase(std::find_if(oWaits.begin(), oWaits.end(), [&](const SCloseWait& o) {
            return o.m_poWaiting == oWait.m_poWaiting && o.m_poAwaited == oWait.m_poAwaited;
        }));
    }
    // A call of another thread still inside is not waited for here: it
    // comes out with the link's end, and the client goes later.
    if (bReturned && !poClient->HasCallInside())
    {
        Release(nHandle, poEntry);
        return;
    }
    KeepAside(nHandle, poEntry);
    if (!bReturned)
    {
        TraceReadThreadBusy(nHandle);
    }
    else
    {
        TraceCallInside(CLudTrace::DEBUG2, nHandle);
    }
    TraceClosed(nHandle);
}

// An owned entry taken out of the table by a close in any other thread.
// Another thread may be inside a call on its client (a write waiting for its
// confirmation), and its read thread inside a callback: the link's end
// brings the call out, and the client is deleted once both have come back,
// or, should one not within the shutdown time (a callback that does not
// return), kept aside and deleted later.
void CloseOwned(int32_t nHandle, CDeviceEntry* poEntry)
{
    CCorvexClient* poClient = poEntry->m_poClient;
    poClient->BeginShutdown();
    if (!poClient->WaitNoCallInside(CCorvexClient::CallWaitDeadline()))
    {
        KeepAside(nHandle, poEntry);
        TraceCallInside(CLudTrace::WARNING, nHandle);
    }
    else if (!poClient->WaitShutdown())
    {
        KeepAside(nHandle, poEntry);
        TraceReadThreadBusy(nHandle);
    }
    else
    {
        Release(nHandle, poEntry);
        return;
    }
    TraceClosed(nHandle);
}

// A client whose read thread, or a call on it (pszWho), did not come back
// when all were closed.
void LeaveOpen(int32_t nHandle, CDeviceEntry* poEntry, const char* pszWho)
{
    {
        CLudLock oLock(DeviceMapMutex());
        LeftEntries().push_back(poEntry);
    }
    LUD_TRACE(g_oGlobalTrace, CLudTrace::WARNING,
              "Device handle 0x" << std::hex << nHandle << " is left open: " << pszWho
                                 << " did not come back in time." << LUD_FILE_LINE);
}

const char* const HELD_BY_READ_THREAD = "its read thread";
const char* const HELD_BY_CALL = "a call on it";

// Closing all: what keeps the client of an owned entry whose connection was
// asked to end, waiting until oDeadline for its read thread and its calls;
// null when nothing does.
const char* WhatHoldsClient(const CDeviceEntry* poEntry, std::chrono::steady_clock::time_point oDeadline)
{
    CCorvexClient* poClient = poEntry->m_poClient;
    // The caller's own client (a callback that ends the process) is never deleted under it.
    if (IsEntryReadThread(poEntry) || !poClient->WaitShutdown())
    {
        return HELD_BY_READ_THREAD;
    }
    return poClient->WaitNoCallInside(oDeadline) ? nullptr : HELD_BY_CALL;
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
    ReapClosedEntries();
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
    ReapClosedEntries();
    CDeviceEntry* poEntry = nullptr;
    {
        CLudLock oLock(DeviceMapMutex());
        auto it = DeviceMap().find(nHandle);
        if (it == DeviceMap().end())
        {
            return CORVEX_ERROR_INVALID_HANDLE;
        }
        if (IsEntryReadThread(it->second))
        {
            // A callback closing its own handle: refused, and nothing changes.
            return CORVEX_ERROR_NOT_ALLOWED_NOW;
        }
        poEntry = it->second;
        DeviceMap().erase(it);
    }
    if (!OwnsClient(poEntry))
    {
        Release(nHandle, poEntry);
    }
    else if (CLudTCPIPBase::GetReadingConnection() != nullptr)
    {
        CloseInReadThread(nHandle, poEntry);
    }
    else
    {
        CloseOwned(nHandle, poEntry);
    }
    return 0;
}

void CloseAllDevices()
{
    std::map<int32_t, CDeviceEntry*> oTaken;
    std::vector<SClosedEntry> oClosed;
    {
        CLudLock oLock(DeviceMapMutex());
        // No callback starts once closing has begun: all are cleared in one
        // pass, before any connection is asked to end (which waits a little
        // each). A program whose run-time ends before the library's may not
        // be entered again.
        for (const auto& oEntry : DeviceMap())
        {
            if (OwnsClient(oEntry.second))
            {
                oEntry.second->m_poClient->ClearCallbacks();
            }
        }
        oTaken.swap(DeviceMap());
        oClosed.swap(ClosedEntries());
    }
    for (const auto& oEntry : oTaken)
    {
        if (OwnsClient(oEntry.second))
        {
            oEntry.second->m_poClient->BeginShutdown();
        }
    }
    const auto oDeadline = CCorvexClient::CallWaitDeadline();
    for (const auto& oEntry : oTaken)
    {
        const char* pszHolds = OwnsClient(oEntry.second) ? WhatHoldsClient(oEntry.second, oDeadline) : nullptr;
        if (pszHolds != nullptr)
        {
            LeaveOpen(oEntry.first, oEntry.second, pszHolds);
            continue;
        }
        Release(oEntry.first, oEntry.second);
    }
    // Closed before, each with its own shutdown time, which ends no later than the others'.
    for (const SClosedEntry& oEntry : oClosed)
    {
        const char* pszHolds = WhatHoldsClient(oEntry.m_poEntry, oDeadline);
        if (pszHolds != nullptr)
        {
            LeaveOpen(oEntry.m_nHandle, oEntry.m_poEntry, pszHolds);
            continue;
        }
        delete oEntry.m_poEntry;
    }
}

void AddDevice(int32_t& nHandle, CDeviceEntry* poEntry)
{
    ReapClosedEntries();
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

bool EnterDeviceCall(int32_t nHandle, CClientCall<CCorvexClient>& oCall)
{
    CLudLock oLock(DeviceMapMutex());
    auto it = DeviceMap().find(nHandle);
    oCall.Enter(it != DeviceMap().end() ? it->second->m_poClient : nullptr);
    return oCall.Get() != nullptr;
}

bool IsDeviceReadThread(int32_t nHandle)
{
    CLudLock oLock(DeviceMapMutex());
    auto it = DeviceMap().find(nHandle);
    return it != DeviceMap().end() && IsEntryReadThread(it->second);
}
