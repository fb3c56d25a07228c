// Shared server sockets: creation, reference counting and release.
#include "ludserversockettable.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "ludneverdestroyed.h"
#include "ludtrace.h"
#include "ludtracesite.h"

namespace
{
ULudNeverDestroyed<std::vector<CServerSocketEntry>> s_uServerSockets;
ULudNeverDestroyed<CLudMutex> s_uServerSocketMutex;
ULudNeverDestroyed<CLudMutex> s_uAcceptMutex;
}  // namespace

// References to the shared table and its two mutexes; g_oServerSocketMutex guards the table in the
// functions below.
std::vector<CServerSocketEntry>& g_vecServerSockets = s_uServerSockets.m_oObject;
CLudMutex& g_oServerSocketMutex = s_uServerSocketMutex.m_oObject;
CLudMutex& g_oAcceptMutex = s_uAcceptMutex.m_oObject;

namespace
{
// At most 5 connections wait for accept; the system may refuse further ones.
constexpr int LISTEN_BACKLOG = 5;

// The socket types of the table are the platform's stream and datagram types.
int PlatformSocketType(int32_t nSocketType)
{
    // Type 2 is created as a datagram socket, every other value as a stream socket.
    return nSocketType == 2 ? SOCK_DGRAM : SOCK_STREAM;
}

int MakeServerSocket(const sockaddr_in& oAddress, int32_t nSocketType)
{
    // SOCK_CLOEXEC keeps the socket from passing to programs started with exec.
    const int hSocket = socket(AF_INET, PlatformSocketType(nSocketType) | SOCK_CLOEXEC, 0);
    if (hSocket < 0)
    {
        const int nError = errno;
        LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR, "Error creating server socket, WSA-RC=0x" << std::hex << nError);
        return -1;
    }
    const sockaddr* poAddress = reinterpret_cast<const sockaddr*>(&oAddress);
    if (nSocketType != 2)
    {
        const int nOn = 1;
        // SO_REUSEADDR lets bind succeed while earlier connections on the port are still in
        // TIME_WAIT.
        if (setsockopt(hSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn)) != 0)
        {
            const int nError = errno;
            LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR,
                      "socket options REUSEADDR failed for socket=0x" << std::hex << hSocket << ", WSA-RC=0x" << nError);
            // Every failure closes the socket made so far and returns -1.
            close(hSocket);
            return -1;
        }
        if (bind(hSocket, poAddress, sizeof(oAddress)) != 0)
        {
            const int nError = errno;
            LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR,
                      "Error binding socket 0x" << std::hex << hSocket << ", WSA-RC=0x" << nError);
            close(hSocket);
            return -1;
        }
        if (listen(hSocket, LISTEN_BACKLOG) != 0)
        {
            const int nError = errno;
            LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR,
                      "Error listen for socket 0x" << std::hex << hSocket << ", WSA-RC=0x" << nError);
            close(hSocket);
            return -1;
        }
        // Non-blocking, so accept on it returns at once when no client is waiting instead of
        // blocking.
        const int nFlags = fcntl(hSocket, F_GETFL, 0);
        if (nFlags < 0 || fcntl(hSocket, F_SETFL, nFlags | O_NONBLOCK) != 0)
        {
            close(hSocket);
            return -1;
        }
    }
    else if (bind(hSocket, poAddress, sizeof(oAddress)) != 0)
    {
        // A datagram socket is only bound, and its failures are not traced.
        close(hSocket);
        return -1;
    }
    return hSocket;
}
}  // namespace

int GetServerSocket(const std::string& strAddress, uint16_t nPort, const sockaddr_in& oAddress,
                    int32_t nSocketType)
{
    CLudLock oLock(g_oServerSocketMutex);
    for (CServerSocketEntry& oEntry : g_vecServerSockets)
    {
        // Entries match on the address text, port and type; oAddress is not compared and is used
        // only when a socket is made.
        if (oEntry.m_strAddress == strAddress && oEntry.m_nPort == nPort && oEntry.m_nSocketType == nSocketType)
        {
            // Each match adds a reference that a ReleaseServerSocket call must give back.
            ++oEntry.m_nRefCount;
            return oEntry.m_hSocket;
        }
    }
    // The socket is made under the table lock, so two callers with the same key never make two
    // sockets.
    const int hSocket = MakeServerSocket(oAddress, nSocketType);
    if (hSocket < 0)
    {
        // Nothing is added to the table when creation fails.
        return -1;
    }
    CServerSocketEntry oEntry;
    oEntry.m_strAddress = strAddress;
    oEntry.m_nPort = nPort;
    oEntry.m_hSocket = hSocket;
    oEntry.m_nRefCount = 1;
    oEntry.m_nSocketType = nSocketType;
    g_vecServerSockets.push_back(oEntry);
    LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG2,
              "Added new socket in socket table: socket=0x" << std::hex << hSocket << LUD_FILE_LINE);
    return hSocket;
}

void ReleaseServerSocket(int hSocket)
{
    // Negative handles, and below handles not in the table, are ignored.
    if (hSocket < 0)
    {
        return;
    }
    CLudLock oLock(g_oServerSocketMutex);
    auto itEntry = std::find_if(g_vecServerSockets.begin(), g_vecServerSockets.end(),
                                [hSocket](const CServerSocketEntry& oEntry) { return oEntry.m_hSocket == hSocket; });
    if (itEntry == g_vecServerSockets.end())
    {
        return;
    }
    // The socket is closed and its entry removed only when the last reference goes.
    if (--itEntry->m_nRefCount <= 0)
    {
        close(itEntry->m_hSocket);
        g_vecServerSockets.erase(itEntry);
    }
}

int32_t GetServerSocketRefCount(const std::string& strAddress, uint16_t nPort, int32_t nSocketType)
{
    CLudLock oLock(g_oServerSocketMutex);
    for (const CServerSocketEntry& oEntry : g_vecServerSockets)
    {
        if (oEntry.m_strAddress == strAddress && oEntry.m_nPort == nPort && oEntry.m_nSocketType == nSocketType)
        {
            return oEntry.m_nRefCount;
        }
    }
    // 0 when no entry matches, as after the last release.
    return 0;
}
