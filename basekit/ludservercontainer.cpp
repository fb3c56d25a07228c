// Connection container: slots, listening and slot changes.
#include "ludservercontainer.h"

#include <algorithm>

#include "ludtelegramconnection.h"
#include "ludtracesite.h"

CLudServerContainer::CLudServerContainer(uint32_t nMaxConnections, uint32_t nListening,
                                         const std::string& strIPAddress, uint16_t nPort, bool bReserve)
    : m_nSlots(bReserve ? nMaxConnections + 1 : nMaxConnections),
      m_nListening(nListening),
      m_strIPAddress(strIPAddress),
      m_nPort(nPort),
      m_bReserve(bReserve)
{
    CLudLock oLock(m_oMutex);
    m_oSlots.resize(m_nSlots);
}

CLudServerContainer::~CLudServerContainer()
{
    CloseConnections();
}

void CLudServerContainer::CloseConnections()
{
    std::vector<CLudTelegramConnection*> oConnections;
    {
        CLudLock oLock(m_oMutex);
        m_bClosing = true;
        for (CSlot& oSlot : m_oSlots)
        {
            if (oSlot.m_poConnection != nullptr)
            {
                oConnections.push_back(oSlot.m_poConnection);
            }
            oSlot.m_poConnection = nullptr;
            oSlot.m_nState = SLOT_FREE;
        }
    }
    // Outside the lock: a connection's threads may wait for it while they end.
    for (CLudTelegramConnection* poConnection : oConnections)
    {
        delete poConnection;
    }
}

void CLudServerContainer::AwaitConnectionFromClient()
{
    CLudLock oLock(m_oMutex);
    if (m_bClosing)
    {
        return;
    }
    uint32_t nFree = 0;
    uint32_t nListening = 0;
    for (const CSlot& oSlot : m_oSlots)
    {
        nFree += oSlot.m_nState == SLOT_FREE ? 1 : 0;
        nListening += oSlot.m_nState == SLOT_LISTENING ? 1 : 0;
    }
    uint32_t nToOpen = std::min(m_nListening > nListening ? m_nListening - nListening : 0, nFree);
    for (size_t i = 0; i < m_oSlots.size() && nToOpen > 0; ++i)
    {
        CSlot& oSlot = m_oSlots[i];
        if (oSlot.m_nState != SLOT_FREE)
        {
            continue;
        }
        if (oSlot.m_poConnection != nullptr)
        {
            // A client left it earlier; a connection that is disconnected already refuses, which is harmless.
            oSlot.m_poConnection->Disconnect(REUSE_DISCONNECT_MS);
        }
        else
        {
            oSlot.m_poConnection = CreateNewClass(m_nNextNumber++);
            if (oSlot.m_poConnection == nullptr)
            {
                continue;
            }
        }
        const CLudTCPIPBase::ESocketType nType =
            (m_bReserve && i == 0) ? CLudTCPIPBase::SOCKET_UDP : CLudTCPIPBase::SOCKET_TCP;
        const CLudTCPIPBase::EResult nResult =
            oSlot.m_poConnection->ConnectPassive(m_strIPAddress, m_nPort, CLudTCPIPBase::TIMEOUT_ASYNC, nType);
        if (nResult == CLudTCPIPBase::RESULT_OK)
        {
            oSlot.m_nState = SLOT_LISTENING;
            --nToOpen;
            continue;
        }
        oSlot.m_poConnection->Disconnect(FAILED_LISTEN_DISCONNECT_MS);
        LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR,
                  "AwaitConnectionFromClient failed: RC=0x" << std::hex << static_cast<int32_t>(nResult));
    }
}

void CLudServerContainer::OnSlotState(int32_t nNumber, bool bConnected)
{
    CLudLock oLock(m_oMutex);
    CSlot* poSlot = FindSlot(nNumber);
    if (poSlot == nullptr)
    {
        return;
    }
    if (bConnected)
    {
        poSlot->m_nState = SLOT_CONNECTED;
    }
    else if (poSlot->m_nState == SLOT_LISTENING || poSlot->m_nState == SLOT_CONNECTED)
    {
        poSlot->m_nState = SLOT_FREE;
    }
    AwaitConnectionFromClient();
}

CLudTelegramConnection* CLudServerContainer::GetConnection(size_t nIndex)
{
    CLudLock oLock(m_oMutex);
    return GetConnectionUnlocked(nIndex);
}

int32_t CLudServerContainer::GetSlotState(size_t nIndex)
{
    CLudLock oLock(m_oMutex);
    return nIndex < m_oSlots.size() ? m_oSlots[nIndex].m_nState : SLOT_FREE;
}

CLudTelegramConnection* CLudServerContainer::GetConnectionUnlocked(size_t nIndex) const
{
    return nIndex < m_oSlots.size() ? m_oSlots[nIndex].m_poConnection : nullptr;
}

CLudServerContainer::CSlot* CLudServerContainer::FindSlot(int32_t nNumber)
{
    for (CSlot& oSlot : m_oSlots)
    {
        if (oSlot.m_poConnection != nullptr && oSlot.m_poConnection->GetNumber() == nNumber)
        {
            return &oSlot;
        }
    }
    return nullptr;
}
