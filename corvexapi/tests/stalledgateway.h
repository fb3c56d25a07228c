// Test aid: a gateway port that answers the first requests it gets (return
// byte 0, as to OPEN and SET_CONFIG) and then reads nothing more, as a hung
// firmware does. Its socket takes little, so what a client sends after that
// fills both sockets soon and the client's sends can go no further.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "rawsocket.h"

class CStalledGateway
{
public:
    CStalledGateway() = default;
    CStalledGateway(const CStalledGateway&) = delete;
    CStalledGateway& operator=(const CStalledGateway&) = delete;
    ~CStalledGateway() { Close(); }

    // Listens on strAddress:nPort (0: an ephemeral port) and serves one client,
    // answering its first nAnswered requests; false when it cannot listen.
    bool Start(const std::string& strAddress, uint16_t nPort, int nAnswered);
    uint16_t GetPort() const { return m_nPort; }
    // Requests answered so far.
    int GetAnswered() const { return m_nAnswered.load(); }
    // Drops the client: a send still waiting on it fails, as the connection is reset.
    void Close();

private:
    void Serve(int nAnswered);

    CRawSocket m_oListener;
    CRawSocket m_oClient;
    uint16_t m_nPort = 0;
    std::atomic<int> m_nAnswered{0};
    std::thread m_oThread;
};
