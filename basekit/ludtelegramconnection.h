// Server-side TCP/IP connection that belongs to a connection container and
// reports its connection changes to it.
#pragma once

#include <cstdint>

#include "ludtcpipbase.h"

class CLudServerContainer;

class CLudTelegramConnection : public CLudTCPIPBase
{
public:
    CLudTelegramConnection(CLudServerContainer* poContainer, int32_t nNumber, const STimings& oTimings = STimings());
    ~CLudTelegramConnection() override;

    int32_t GetNumber() const { return m_nNumber; }

    // Whether the client may give way to a new one while every slot is
    // taken; the container asks with its lock held. A plain connection's
    // client never does.
    virtual bool CanGiveWay() const { return false; }
    // Sends the client away to make room for a new one; false when it may
    // not (any more). With the container's lock held.
    virtual bool GiveWay() { return false; }

protected:
    void OnData(const char* pData, uint32_t nLength) override;
    // A new client is reported to the container before the connection starts
    // reading, a lost one after the base has ended it: so the container never
    // sees a client leave before it saw it come.
    void OnConnectionState(bool bConnected, int hSocket) override;

    CLudServerContainer* m_poContainer;
    int32_t m_nNumber;
};
