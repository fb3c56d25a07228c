// Script handles of the live connections.
#include "scripthandletable.h"

#include <limits>
#include <mutex>
#include <unordered_map>

#include "ludnew.h"

namespace
{
struct STable
{
    std::mutex m_oMutex;
    std::unordered_map<int32_t, CCANDevice*> m_oDevices;
    int32_t m_nLastHandle = CScriptHandleTable::HANDLE_NONE;
};

// Made on first use and never destroyed: connections may go during exit.
STable& Table()
{
    static STable* s_poTable = LUD_NEW STable;
    return *s_poTable;
}
}

int32_t CScriptHandleTable::Reserve()
{
    STable& oTable = Table();
    std::lock_guard<std::mutex> oLock(oTable.m_oMutex);
    // 2^31 connections in one run do not happen; should they, the count
    // starts again rather than overflow.
    if (oTable.m_nLastHandle == std::numeric_limits<int32_t>::max())
    {
        oTable.m_nLastHandle = HANDLE_NONE;
    }
    return ++oTable.m_nLastHandle;
}

void CScriptHandleTable::Enter(int32_t nHandle, CCANDevice* poDevice)
{
    STable& oTable = Table();
    std::lock_guard<std::mutex> oLock(oTable.m_oMutex);
    oTable.m_oDevices[nHandle] = poDevice;
}

void CScriptHandleTable::Remove(int32_t nHandle)
{
    STable& oTable = Table();
    std::lock_guard<std::mutex> oLock(oTable.m_oMutex);
    oTable.m_oDevices.erase(nHandle);
}

CCANDevice* CScriptHandleTable::Find(int32_t nHandle)
{
    STable& oTable = Table();
    std::lock_guard<std::mutex> oLock(oTable.m_oMutex);
    const auto it = oTable.m_oDevices.find(nHandle);
    return it != oTable.m_oDevices.end() ? it->second : nullptr;
}

size_t CScriptHandleTable::GetCount()
{
    STable& oTable = Table();
    std::lock_guard<std::mutex> oLock(oTable.m_oMutex);
    return oTable.m_oDevices.size();
}
