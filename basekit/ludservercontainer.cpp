// Connection container: slots, listening and slot changes.
#include "ludservercontainer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ludtelegramconnection.h"
#include "ludtracesite.h"

// m_nSlots counts the client slots plus the reserve one; the spare slot is only in m_oSlots. With
// 3 connections, reserve and spare that is m_nSlots 4 and five slots.
CLudServerContainer::CLudServerContainer(uint32_t nMaxConnections, uint32_t nListening,
                                         const std::string& strIPAddress, uint16_t nPort, bool bReserve, bool bSpare)
    : m_nSlots(bReserve ? nMaxConnections + 1 : nMaxConnections),
      m_nListening(nListening),
      m_strIPAddress(strIPAddress),
      m_nPort(nPort),
      m_bReserve(bReserve)
{
    CLudLock oLock(m_oMutex);
    // Without clients there is nobody to make room for.
    m_oSlots.resize(m_nSlots + (bSpare && nMaxConnections > 0 ? 1 : 0));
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
        // From here on AwaitConnectionFromClient, MakeRoom and StopSurplusListening return at
        // once, so no new listening starts.
        m_bClosing = true;
    }
    // A stop under way uses a connection; it ends once that connection's
    // connect thread is done with its attempt, which needs no more than the lock.
    while (m_nStopping.load() != 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        CLudLock oLock(m_oMutex);
        for (CSlot& oSlot : m_oSlots)
        {
            if (oSlot.m_poConnection != nullptr)
            {
                oConnections.push_back(oSlot.m_poConnection);
            }
            // Slots are cleared before the deletes, so reports from the ending threads find no
            // slot through FindSlot and change nothing.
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
    uint32_t nConnected = 0;
    for (const CSlot& oSlot : m_oSlots)
    {
        nFree += oSlot.m_nState == SLOT_FREE ? 1 : 0;
        nListening += oSlot.m_nState == SLOT_LISTENING ? 1 : 0;
        nConnected += oSlot.m_nState == SLOT_CONNECTED ? 1 : 0;
    }
    // Example: 2 due, 1 listening and 3 free slots open one more; never more slots are opened than
    // are free.
    const uint32_t nDue = ListeningDue(nConnected);
    uint32_t nToOpen = std::min(nDue > nListening ? nDue - nListening : 0, nFree);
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
            // A new connection takes the next number even when creation fails; a null one leaves
            // the slot free and the search goes on.
            oSlot.m_poConnection = CreateNewClass(m_nNextNumber++);
            if (oSlot.m_poConnection == nullptr)
            {
                continue;
            }
        }
        // With a reserve the first slot listens for UDP, every other one for TCP.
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
        // A failed listen leaves the slot free and does not count, so the next free slot is tried.
        oSlot.m_poConnection->Disconnect(FAILED_LISTEN_DISCONNECT_MS);
        LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR,
                  "AwaitConnectionFromClient failed: RC=0x" << std::hex << static_cast<int32_t>(nResult));
    }
}

uint32_t CLudServerContainer::ListeningDue(uint32_t nConnected) const
{
    // Listening slots and clients together stay within the slots.
    const uint32_t nRoom = m_nSlots > nConnected ? m_nSlots - nConnected : 0;
    // With room, the listening count is capped by it: 4 slots, count 2 and 3 clients give 1.
    // Without room and without a spare slot nothing listens.
    if (nRoom > 0 || m_nListening == 0 || m_oSlots.size() <= m_nSlots)
    {
        return std::min(m_nListening, nRoom);
    }
    // Every slot is taken: the spare slot listens while a client may give way.
    for (const CSlot& oSlot : m_oSlots)
    {
        // One connected client whose connection may still give way is enough for the spare slot to
        // listen.
        if (oSlot.m_nState == SLOT_CONNECTED && oSlot.m_poConnection != nullptr && oSlot.m_poConnection->CanGiveWay())
        {
            return 1;
        }
    }
    return 0;
}

bool CLudServerContainer::MakeRoom(int32_t nNumber)
{
    CLudLock oLock(m_oMutex);
    if (m_bClosing)
    {
        return false;
    }
    // Clients whose connection is ending (a client sent away, one that left)
    // no longer hold their slot.
    uint32_t nClients = 0;
    std::vector<CSlot*> oMayGiveWay;
    for (CSlot& oSlot : m_oSlots)
    {
        CLudTelegramConnection* poConnection = oSlot.m_poConnection;
        // The asking connection and connections no longer connected are left out of the count.
        if (oSlot.m_nState != SLOT_CONNECTED || poConnection == nullptr || poConnection->GetNumber() == nNumber ||
            poConnection->GetState() != CLudTCPIPBase::STATE_CONNECTED)
        {
            continue;
        }
        ++nClients;
        if (poConnection->CanGiveWay())
        {
            oMayGiveWay.push_back(&oSlot);
        }
    }
    // Fewer clients than slots means room without sending anyone away.
    if (nClients < m_nSlots)
    {
        return true;
    }
    // Ordered by m_nClientOrder, so the client that came first is asked first.
    std::sort(oMayGiveWay.begin(), oMayGiveWay.end(),
              [](const CSlot* poA, const CSlot* poB) { return poA->m_nClientOrder < poB->m_nClientOrder; });
    // The first that still may (one may have logged in just now) makes room.
    for (CSlot* poSlot : oMayGiveWay)
    {
        if (poSlot->m_poConnection->GiveWay())
        {
            return true;
        }
    }
    return false;
}

void CLudServerContainer::StopSurplusListening()
{
    std::vector<CLudTelegramConnection*> oSurplus;
    {
        CLudLock oLock(m_oMutex);
        if (m_bClosing)
        {
            return;
        }
        uint32_t nListening = 0;
        uint32_t nConnected = 0;
        for (const CSlot& oSlot : m_oSlots)
        {
            nListening += oSlot.m_nState == SLOT_LISTENING ? 1 : 0;
            nConnected += oSlot.m_nState == SLOT_CONNECTED ? 1 : 0;
        }
        const uint32_t nDue = ListeningDue(nConnected);
        // Walks from the last slot, so the spare and the highest slots stop listening first, until
        // only the due number listens.
        for (size_t i = m_oSlots.size(); i-- > 0 && nListening > nDue;)
        {
            if (m_oSlots[i].m_nState == SLOT_LISTENING)
            {
                oSurplus.push_back(m_oSlots[i].m_poConnection);
                --nListening;
            }
        }
        if (oSurplus.empty())
        {
            return;
        }
        // Counted before the lock is released, so CloseConnections cannot delete the collected
        // connections while they are used below.
        m_nStopping.fetch_add(1);
    }
    for (CLudTelegramConnection* poConnection : oSurplus)
    {
        if (poConnection->StopListening())
        {
            CLudLock oLock(m_oMutex);
            // The lock was released while stopping, so the slot is looked up again; one whose
            // connection took a client meanwhile is no longer listening and stays as it is.
            CSlot* poSlot = FindSlot(poConnection->GetNumber());
            if (poSlot != nullptr && poSlot->m_nState == SLOT_LISTENING)
            {
                poSlot->m_nState = SLOT_FREE;
            }
        }
    }
    // The clients may have changed meanwhile: whatever listening is due now is there.
    AwaitConnectionFromClient();
    m_nStopping.fetch_sub(1);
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
        // m_nClients starts at 0, so the first client gets order 1; disconnects never lower it.
        poSlot->m_nClientOrder = ++m_nClients;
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
    // An index outside the slots reads as SLOT_FREE.
    return nIndex < m_oSlots.size() ? m_oSlots[nIndex].m_nState : SLOT_FREE;
}

CLudTelegramConnection* CLudServerContainer::GetConnectionUnlocked(size_t nIndex) const
{
    return nIndex < m_oSlots.size() ? m_oSlots[nIndex].m_poConnection : nullptr;
}

CLudServerContainer::CSlot* CLudServerContainer::FindSlot(int32_t nNumber)
{
    // Linear search by connection number; after CloseConnections every slot is empty and this
    // finds nothing.
    for (CSlot& oSlot : m_oSlots)
    {
        if (oSlot.m_poConnection != nullptr && oSlot.m_poConnection->GetNumber() == nNumber)
        {
            return &oSlot;
        }
    }
    return nullptr;
}
