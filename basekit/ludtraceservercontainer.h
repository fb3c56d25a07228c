// The remote trace monitor inside the trace server: the connection container
// of its clients, which forwards each trace entry to the clients that want
// it and tells the server which levels the clients ask for.
//
// Notes:
// - Broadcast holds the container lock only to queue a line for each
//   client; nothing under it waits for a client.
// - Failed logins are counted per client address by one guard for all the
//   connections, so reconnecting does not start a guesser afresh; the same
//   guard admits the clients, so that one address cannot hold more than one
//   slot without logging in.
// - It has a spare slot: clients that have not logged in give way to new
//   ones when every slot is taken, so that no crowd of addresses that never
//   log in keeps the owner out.
#pragma once

#include <cstdint>
#include <string>

#include "ludmonitorloginguard.h"
#include "ludservercontainer.h"

class CLudTraceConnection;
class CLudTraceMessage;
class CLudTraceServer;

class CLudTraceServerContainer : public CLudServerContainer
{
public:
    CLudTraceServerContainer(uint32_t nMaxConnections, uint32_t nListening, const std::string& strIPAddress,
                             uint16_t nPort, CLudTraceServer* poServer);
    ~CLudTraceServerContainer() override;

    CLudTelegramConnection* CreateNewClass(int32_t nNumber) override;
    void OnSlotState(int32_t nNumber, bool bConnected) override;

    // Writer thread: hands the entry to every monitoring client that wants it.
    void Broadcast(const CLudTraceMessage& oEntry, const std::string& strSource);

    // What the connected clients ask for the channel (its own level and its class's).
    int32_t GetChannelLevel(int32_t nId);
    int32_t GetClassLevel(const std::string& strClassName);

    // The slot's connection, or null.
    CLudTraceConnection* GetTraceConnection(size_t nIndex);

    CLudMonitorLoginGuard& GetLoginGuard() { return m_oLoginGuard; }

private:
    CLudTraceServer* m_poServer;
    CLudMonitorLoginGuard m_oLoginGuard;
};
