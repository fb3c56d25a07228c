// Remote trace monitor: clients, forwarding and the levels they ask for.
#include "ludtraceservercontainer.h"

#include <memory>
#include <set>
#include <vector>

#include "ludnew.h"
#include "ludtraceconnection.h"
#include "ludtracemessage.h"
#include "ludtraceserver.h"

namespace
{
// Copies the lockout and report timings from the server's timings, or the defaults when poServer
// is null.
CLudMonitorLoginGuard::SSettings GuardSettings(CLudTraceServer* poServer)
{
    const CLudTraceServer::STimings oTimings = CLudTraceServer::TimingsOf(poServer);
    CLudMonitorLoginGuard::SSettings oSettings;
    oSettings.m_nFirstLockoutMs = oTimings.m_nMonitorLockoutMs;
    oSettings.m_nLongestLockoutMs = oTimings.m_nMonitorLongestLockoutMs;
    oSettings.m_nReportIntervalMs = oTimings.m_nMonitorFailureReportMs;
    return oSettings;
}
}  // namespace

CLudTraceServerContainer::CLudTraceServerContainer(uint32_t nMaxConnections, uint32_t nListening,
                                                   const std::string& strIPAddress, uint16_t nPort,
                                                   CLudTraceServer* poServer)
    : CLudServerContainer(nMaxConnections, nListening, strIPAddress, nPort, false, true),
      m_poServer(poServer),
      m_oLoginGuard(GuardSettings(poServer))
{
    // The container begins waiting for clients as soon as it is built.
    AwaitConnectionFromClient();
}

CLudTraceServerContainer::~CLudTraceServerContainer()
{
    // Connections are closed before the members, such as the login guard, are destroyed.
    CloseConnections();
}

CLudTelegramConnection* CLudTraceServerContainer::CreateNewClass(int32_t nNumber)
{
    CLudTraceConnection* poConnection = LUD_NEW CLudTraceConnection(this, nNumber, m_poServer);
    poConnection->SetName(("poNewCon" + std::to_string(nNumber)).c_str());
    // Every connection shares this one guard, so failed logins from one address count across all
    // slots.
    poConnection->SetLoginGuard(&m_oLoginGuard);
    return poConnection;
}

CLudTraceConnection* CLudTraceServerContainer::GetTraceConnection(size_t nIndex)
{
    // Every connection of this container is made by CreateNewClass.
    return static_cast<CLudTraceConnection*>(GetConnection(nIndex));
}

void CLudTraceServerContainer::OnSlotState(int32_t nNumber, bool bConnected)
{
    std::vector<int32_t> oChannelIds;
    std::set<std::string> oClasses;
    bool bAll = false;
    CLudTraceConnection* poConnection = nullptr;
    {
        CLudLock oLock(m_oMutex);
        CSlot* poSlot = FindSlot(nNumber);
        if (poSlot == nullptr)
        {
            return;
        }
        poConnection = static_cast<CLudTraceConnection*>(poSlot->m_poConnection);
        // A new client starts afresh; a client that leaves takes its login and levels along.
        poConnection->ResetClient(oChannelIds, oClasses, bAll);
        if (bConnected)
        {
            poConnection->StartLoginWait();
        }
    }
    // Levels are recomputed only after m_oMutex is released, from the ids and classes that
    // ResetClient collected.
    if (!bConnected)
    {
        // The masks fall back before the slot serves the next client.
        poConnection->RefreshMonitorLevels(oChannelIds, oClasses, bAll);
    }
    // The base class's slot handling runs last, after the client state has been reset.
    CLudServerContainer::OnSlotState(nNumber, bConnected);
}

void CLudTraceServerContainer::Broadcast(const CLudTraceMessage& oEntry, const std::string& strSource)
{
    const std::string strClassName = CLudTraceConnection::ClassOfSource(strSource);
    // poFrame starts empty and goes to every connection, so they can share one frame for this
    // entry.
    std::shared_ptr<const std::string> poFrame;
    CLudLock oLock(m_oMutex);
    for (const CSlot& oSlot : m_oSlots)
    {
        if (oSlot.m_nState == SLOT_CONNECTED && oSlot.m_poConnection != nullptr)
        {
            static_cast<CLudTraceConnection*>(oSlot.m_poConnection)->ForwardEntry(oEntry, strClassName, poFrame);
        }
    }
}

int32_t CLudTraceServerContainer::GetClassLevel(const std::string& strClassName)
{
    // Levels of all connected clients are ORed together. With no client the result is 0.
    int32_t nLevel = 0;
    CLudLock oLock(m_oMutex);
    for (const CSlot& oSlot : m_oSlots)
    {
        if (oSlot.m_nState == SLOT_CONNECTED && oSlot.m_poConnection != nullptr)
        {
            nLevel |= static_cast<CLudTraceConnection*>(oSlot.m_poConnection)->GetClassLevel(strClassName);
        }
    }
    return nLevel;
}

int32_t CLudTraceServerContainer::GetChannelLevel(int32_t nId)
{
    int32_t nLevel = 0;
    std::string strClassName;
    {
        CLudLock oLock(m_oMutex);
        for (const CSlot& oSlot : m_oSlots)
        {
            if (oSlot.m_nState == SLOT_CONNECTED && oSlot.m_poConnection != nullptr)
            {
                nLevel |= static_cast<CLudTraceConnection*>(oSlot.m_poConnection)->GetChannelLevel(nId);
            }
        }
        // The server's channel lock is taken while m_oMutex is held, to find the channel's class
        // from "<name>/<class>".
        strClassName = CLudTraceConnection::ClassOfSource(m_poServer->GetSourceName(nId));
    }
    // GetClassLevel takes m_oMutex itself, so it is called after the block has released it.
    return nLevel | GetClassLevel(strClassName);
}
