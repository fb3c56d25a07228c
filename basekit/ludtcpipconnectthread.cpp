// Connect thread: socket set-up, non-blocking connect, waiting for and
// accepting clients on a shared server socket.
#include "ludtcpipconnectthread.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <vector>

#include "ludserversockettable.h"
#include "ludtracesite.h"

namespace
{
constexpr int ACCEPTED_RECEIVE_BUFFER = 0x40000;
constexpr size_t HOST_NAME_LENGTH = 128;

bool LookUpHostName(const char* pszName, in_addr& oAddress)
{
    addrinfo oHints{};
    oHints.ai_family = AF_INET;
    oHints.ai_socktype = SOCK_STREAM;
    addrinfo* poResult = nullptr;
    if (getaddrinfo(pszName, nullptr, &oHints, &poResult) != 0 || poResult == nullptr)
    {
        return false;
    }
    oAddress = reinterpret_cast<const sockaddr_in*>(poResult->ai_addr)->sin_addr;
    freeaddrinfo(poResult);
    return true;
}

// Accept errors that concern only the one client (or none at all): another
// object took it, or it went away before it was accepted.
bool IsTransientAcceptError(int nError)
{
    switch (nError)
    {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}
}  // namespace

// Creates the wake-up descriptor as a non-blocking, close-on-exec eventfd counter. On failure the
// errno is kept in m_nSetupError and m_hWake stays negative, so the wake writes, drains and poll
// entries guarded by m_hWake >= 0 are skipped.
CLudTCPIPBase::CConnectThread::CConnectThread(CLudTCPIPBase* poOwner) : m_poOwner(poOwner)
{
    m_hWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_hWake < 0)
    {
        m_nSetupError = errno;
    }
}

// Terminate comes first so that Run leaves its wait and its loop. The wake descriptor is closed
// only after Stop has returned, because the thread polls it while connecting or accepting.
CLudTCPIPBase::CConnectThread::~CConnectThread()
{
    Terminate();
    Stop();
    if (m_hWake >= 0)
    {
        close(m_hWake);
    }
}

// Names the start event after the trace name, so the event's trace lines can be told apart per
// object.
void CLudTCPIPBase::CConnectThread::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    m_oStartConnecting.SetName(CLudTrace::JoinName("m_oStartConnecting", &m_oTrace).c_str());
}

bool CLudTCPIPBase::CConnectThread::ResolveAddress(uint16_t nPort, const std::string& strAddress,
                                                   sockaddr_in& oAddress)
{
    oAddress = sockaddr_in{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    if (strAddress.empty())
    {
        char szHost[HOST_NAME_LENGTH + 1] = {};
        return gethostname(szHost, HOST_NAME_LENGTH) == 0 && LookUpHostName(szHost, oAddress.sin_addr);
    }
    if (std::isdigit(static_cast<unsigned char>(strAddress[0])) == 0 &&
        LookUpHostName(strAddress.c_str(), oAddress.sin_addr))
    {
        return true;
    }
    // inet_aton, unlike inet_addr, tells a bad text from 255.255.255.255.
    return inet_aton(strAddress.c_str(), &oAddress.sin_addr) != 0;
}

// Returns false for an unknown socket type or an address that does not resolve; in both cases it
// returns before the server socket is exchanged, so the object keeps its previous one. Otherwise
// the previous server socket is released at the end, whether or not the new socket could be set
// up.
bool CLudTCPIPBase::CConnectThread::SetConnectionParameters(const std::string& strAddress, uint16_t nPort,
                                                            bool bActive, ESocketType nSocketType)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG3,
              "Setting connection parameters: TCP/IP-Address=" << strAddress << ", Port=" << nPort
                                                               << "Active=" << (bActive ? 1 : 0) << LUD_FILE_LINE);
    if (nSocketType != SOCKET_TCP && nSocketType != SOCKET_UDP)
    {
        return false;
    }
    sockaddr_in oAddress{};
    if (!ResolveAddress(nPort, strAddress, oAddress))
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Address could not be resolved: TCP/IP-Address=" << strAddress << ", Port=" << nPort);
        return false;
    }
    // The previous server socket is given back only after the new one is
    // taken: for the same address the listening socket (and the clients
    // queued on it) then stays.
    const int hPreviousServer = m_hServerSocket.exchange(-1);
    // These are read later by Run and ConnectActive, after StartConnecting has signalled the
    // thread.
    m_bActive = bActive;
    m_oAddress = oAddress;
    bool bResult = false;
    if (bActive)
    {
        // Every connection ends with its socket closed; one left over here would be a fault.
        m_poOwner->CloseSocket();
        // The socket is non-blocking so that connect in ConnectActive returns at once
        // (EINPROGRESS) and the wait can happen in poll together with the wake descriptor.
        const int nType = (nSocketType == SOCKET_UDP ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
        const int hSocket = socket(AF_INET, nType, 0);
        const int nOn = 1;
        // Each failing branch closes the socket it created and leaves bResult false, so the owner
        // gets no socket from a failed set-up.
        if (hSocket < 0)
        {
            const int nError = errno;
            LUD_TRACE(m_oTrace, CLudTrace::ERROR, "Socket could not created: WSA-RC=0x" << std::hex << nError);
        }
        else if (setsockopt(hSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn)) != 0)
        {
            const int nError = errno;
            LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                      "socket option REUSEADDR failed for socket 0x" << std::hex << hSocket << ": WSA-RC=0x" << nError);
            close(hSocket);
        }
        else if (nSocketType == SOCKET_TCP && setsockopt(hSocket, SOL_SOCKET, SO_KEEPALIVE, &nOn, sizeof(nOn)) != 0)
        {
            const int nError = errno;
            LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                      "socket option KEEPALIVE failed for socket 0x" << std::hex << hSocket << ": WSA-RC=0x" << nError);
            close(hSocket);
        }
        else
        {
            if (nSocketType == SOCKET_TCP)
            {
                // A failed TCP_NODELAY is not treated as an error; the socket is used anyway.
                setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
            }
            // The shared flag is cleared before the handle is published, so the new descriptor
            // never appears marked as the shared server socket.
            m_poOwner->m_bSharedSocket.store(false);
            m_poOwner->m_hSocket.store(hSocket);
            bResult = true;
        }
    }
    else
    {
        const int hServer = ::GetServerSocket(strAddress, nPort, oAddress, nSocketType);
        if (hServer >= 0)
        {
            LUD_TRACE(m_oTrace, CLudTrace::DEBUG3,
                      "Server socket registed successfully: socket=0x" << std::hex << hServer << LUD_FILE_LINE);
            if (nSocketType == SOCKET_TCP)
            {
                const int nOn = 1;
                setsockopt(hServer, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
            }
            // For a passive UDP object this server socket also becomes the data socket (see
            // ConnectPassive).
            m_hServerSocket.store(hServer);
            bResult = true;
        }
        else
        {
            LUD_TRACE(m_oTrace, CLudTrace::ERROR, "Server socket could not registed: socket=0x" << std::hex << hServer);
        }
    }
    ::ReleaseServerSocket(hPreviousServer);
    return bResult;
}

// Clears the cancel flag and drains stale wake-ups before the start counter rises, so a new
// attempt is not ended by an earlier Cancel. m_nStarted above m_nDone is what Run treats as a
// pending attempt.
void CLudTCPIPBase::CConnectThread::StartConnecting()
{
    m_bCancel.store(false);
    DrainWake();
    {
        std::lock_guard<std::mutex> oGuard(m_oBusyMutex);
        ++m_nStarted;
    }
    m_oStartConnecting.Signal();
}

// Sets the flag, wakes a poll in ConnectActive or AcceptClients, then waits without limit until
// every started attempt has been counted done. Called from the connect thread itself, WaitIdle
// returns at once.
void CLudTCPIPBase::CConnectThread::Cancel()
{
    m_bCancel.store(true);
    const uint64_t nOne = 1;
    if (m_hWake >= 0 && write(m_hWake, &nOne, sizeof(nOne)) < 0)
    {
        // The counter is full, so the thread is woken already.
    }
    WaitIdle(LUD_INFINITE);
}

// Does not wait. Signalling the start event wakes a Run that sits in WaitAny; Run exits only once
// no started attempt is pending.
void CLudTCPIPBase::CConnectThread::Terminate()
{
    m_bTerminate.store(true);
    const uint64_t nOne = 1;
    if (m_hWake >= 0 && write(m_hWake, &nOne, sizeof(nOne)) < 0)
    {
        // The counter is full, so the thread is woken already.
    }
    m_oStartConnecting.Signal();
}

// Idle means m_nDone == m_nStarted: for example, with 3 started and 2 done it waits until Run
// increments m_nDone and notifies. In the connect thread itself it returns true at once, because
// that wait could never end.
bool CLudTCPIPBase::CConnectThread::WaitIdle(uint32_t nMilliseconds)
{
    if (IsCurrentThread())
    {
        return true;
    }
    std::unique_lock<std::mutex> oGuard(m_oBusyMutex);
    auto bIdle = [this] { return m_nDone == m_nStarted; };
    if (nMilliseconds == LUD_INFINITE)
    {
        m_oBusyChanged.wait(oGuard, bIdle);
        return true;
    }
    return m_oBusyChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds), bIdle);
}

void CLudTCPIPBase::CConnectThread::ReleaseServerSocket()
{
    ::ReleaseServerSocket(m_hServerSocket.exchange(-1));
}

// One read of an eventfd returns and resets the whole counter, so three pending writes are cleared
// by a single read. Since the descriptor is non-blocking, an empty counter makes the read fail
// instead of block.
void CLudTCPIPBase::CConnectThread::DrainWake()
{
    uint64_t nCount = 0;
    if (m_hWake >= 0 && read(m_hWake, &nCount, sizeof(nCount)) < 0)
    {
        // Nothing was pending.
    }
}

// A pending attempt is handled before the terminate flag is checked, so each started attempt is
// counted done and releases WaitIdle callers before the thread ends. An attempt that is already
// over when picked up only has its active socket closed.
void CLudTCPIPBase::CConnectThread::Run()
{
    const std::vector<CLudEvent*> oWaitFor = {&m_oStartConnecting, &GetStopEvent()};
    for (;;)
    {
        bool bStarted;
        {
            std::lock_guard<std::mutex> oGuard(m_oBusyMutex);
            bStarted = m_nDone < m_nStarted;
        }
        if (bStarted)
        {
            if (IsAttemptOver())
            {
                if (m_bActive)
                {
                    m_poOwner->CloseSocket();
                }
            }
            else if (m_bActive)
            {
                ConnectActive();
            }
            else
            {
                ConnectPassive();
            }
            {
                std::lock_guard<std::mutex> oGuard(m_oBusyMutex);
                ++m_nDone;
            }
            m_oBusyChanged.notify_all();
            continue;
        }
        if (m_bTerminate.load())
        {
            break;
        }
        // Sleeps until a start or the stop event; the loop then checks the counters again.
        CLudEvent::WaitAny(oWaitFor, LUD_INFINITE);
    }
}

// Connects the socket that SetConnectionParameters stored in the owner.
void CLudTCPIPBase::CConnectThread::ConnectActive()
{
    const int hSocket = m_poOwner->m_hSocket.load();
    int nError = 0;
    if (connect(hSocket, reinterpret_cast<const sockaddr*>(&m_oAddress), sizeof(m_oAddress)) != 0)
    {
        nError = errno;
        // With EINTR the connect also goes on in the background, so both cases wait the same way.
        if (nError == EINPROGRESS || nError == EINTR)
        {
            for (;;)
            {
                if (IsAttemptOver())
                {
                    m_poOwner->CloseSocket();
                    return;
                }
                pollfd aoWait[2] = {{hSocket, POLLOUT, 0}, {m_hWake, POLLIN, 0}};
                // Waits without a time limit; only the socket's readiness or a wake-up from Cancel
                // or Terminate ends it, and the latter is caught by the check at the top of the
                // loop.
                if (poll(aoWait, 2, -1) < 0)
                {
                    if (errno == EINTR)
                    {
                        continue;
                    }
                    nError = errno;
                    break;
                }
                if ((aoWait[1].revents & POLLIN) != 0)
                {
                    DrainWake();
                }
                if (aoWait[0].revents != 0)
                {
                    // SO_ERROR carries the outcome of the non-blocking connect; 0 means connected.
                    socklen_t nLength = sizeof(nError);
                    if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0)
                    {
                        nError = errno;
                    }
                    break;
                }
            }
        }
    }
    // The socket is closed before the failure report, so a Connect made from that report finds no
    // socket left over. The pause then limits how fast failed attempts can repeat.
    if (nError != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "connect to socket 0x" << std::hex << hSocket << " failed. WSA-RC=0x" << nError);
        m_poOwner->CloseSocket();
        m_poOwner->OnConnectionState(false, hSocket);
        Sleep(0, m_poOwner->m_oTimings.m_nConnectFailPauseMs);
        return;
    }
    // The connected socket blocks again: Send relies on it, the read thread does not wait in recv.
    const int nFlags = fcntl(hSocket, F_GETFL, 0);
    if (nFlags >= 0)
    {
        fcntl(hSocket, F_SETFL, nFlags & ~O_NONBLOCK);
    }
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG2, "connect to socket 0x" << std::hex << hSocket << " successful." << LUD_FILE_LINE);
    m_poOwner->OnConnectionState(true, hSocket);
}

// A passive UDP object has no clients to accept: it reports itself connected at once on the shared
// server socket.
void CLudTCPIPBase::CConnectThread::ConnectPassive()
{
    const int hServer = m_hServerSocket.load();
    if (m_poOwner->m_nSocketType.load() == SOCKET_UDP)
    {
        // The bound server socket is the data socket.
        CLudLock oLock(g_oAcceptMutex);
        m_poOwner->OnConnectionState(true, hServer);
        return;
    }
    AcceptClients();
}

// Polls the server socket with a period, so cancellation is checked at least every m_nAcceptPollMs
// even without a wake-up. A wake-up is drained and sends the loop back to the check at its top.
void CLudTCPIPBase::CConnectThread::AcceptClients()
{
    const int hServer = m_hServerSocket.load();
    for (;;)
    {
        if (IsAttemptOver())
        {
            return;
        }
        pollfd aoWait[2] = {{hServer, POLLIN, 0}, {m_hWake, POLLIN, 0}};
        const int nReady = poll(aoWait, 2, static_cast<int>(m_poOwner->m_oTimings.m_nAcceptPollMs));
        if (nReady == 0)
        {
            continue;
        }
        if (nReady < 0 && errno == EINTR)
        {
            continue;
        }
        if ((aoWait[1].revents & POLLIN) != 0)
        {
            DrainWake();
            continue;
        }
        CLudLock oLock(g_oAcceptMutex);
        // A poll failure other than EINTR, or an error state on the server socket, ends the
        // attempt with a failure report.
        if (nReady < 0 || (aoWait[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        {
            m_poOwner->OnConnectionState(false, hServer);
            return;
        }
        // Checked again after taking the lock, since a cancel may have come while this thread
        // waited for it.
        if (IsAttemptOver())
        {
            return;
        }
        sockaddr_in oPeer{};
        socklen_t nPeerLength = sizeof(oPeer);
        // Without SOCK_NONBLOCK the accepted client socket blocks, as the connected active socket
        // does after ConnectActive.
        const int hClient = accept4(hServer, reinterpret_cast<sockaddr*>(&oPeer), &nPeerLength, SOCK_CLOEXEC);
        if (hClient < 0)
        {
            const int nError = errno;
            if (IsTransientAcceptError(nError))
            {
                continue;
            }
            LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                      "accept from server socket 0x" << std::hex << hServer << " failed. WSA-RC=0x" << nError);
            m_poOwner->OnConnectionState(false, hServer);
            return;
        }
        char szPeer[INET_ADDRSTRLEN] = {};
        // AcceptClient is asked only when the peer's address converts to text; otherwise the
        // client is taken without asking.
        if (oPeer.sin_family == AF_INET && inet_ntop(AF_INET, &oPeer.sin_addr, szPeer, sizeof(szPeer)) != nullptr &&
            !m_poOwner->AcceptClient(szPeer, ntohs(oPeer.sin_port)))
        {
            close(hClient);
            continue;
        }
        const int nReceiveBuffer = ACCEPTED_RECEIVE_BUFFER;
        setsockopt(hClient, SOL_SOCKET, SO_RCVBUF, &nReceiveBuffer, sizeof(nReceiveBuffer));
        const int nOn = 1;
        setsockopt(hClient, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
        // The server socket stays in m_hServerSocket, so a later attempt listens on it again.
        m_poOwner->OnConnectionState(true, hClient);
        return;
    }
}
