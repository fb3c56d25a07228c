// Process-wide table of listening sockets: passive connections on the same
// address text, port and socket type share one server socket, counted by
// reference; and the lock that makes each accepted client one object's.
//
// Notes: the table and both locks are never destroyed. A trace server whose
// monitor listens may be stopped only after the process's static objects are
// gone (by the unload entry of a library that a program loaded at run time),
// and its connections give their server socket back then.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ludmutex.h"

class CServerSocketEntry
{
public:
    std::string m_strAddress;
    uint16_t m_nPort = 0;
    int m_hSocket = -1;
    int32_t m_nRefCount = 0;
    int32_t m_nSocketType = 0;
};

// Guarded by g_oServerSocketMutex.
extern std::vector<CServerSocketEntry>& g_vecServerSockets;
extern CLudMutex& g_oServerSocketMutex;
// Held while a passive connection accepts a client and reports it.
extern CLudMutex& g_oAcceptMutex;

// The shared server socket for the address, port and type (1 TCP, 2 UDP),
// made, bound (and for TCP listening) on first use; -1 on failure. A TCP
// server socket is non-blocking: several objects may wait on it, and the
// ones that lose the race for a client must not block in accept.
int GetServerSocket(const std::string& strAddress, uint16_t nPort, const sockaddr_in& oAddress,
                    int32_t nSocketType);
// Gives one reference back; the last closes the socket.
void ReleaseServerSocket(int hSocket);
// References held on the entry for the address, port and type; 0 when there is none.
int32_t GetServerSocketRefCount(const std::string& strAddress, uint16_t nPort, int32_t nSocketType);
