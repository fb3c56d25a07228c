// TCP/IP connection: set-up and shutdown, states, connect and disconnect
// requests, sending, socket ownership and the connection reports.
#include "ludtcpipbase.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "ludnew.h"
#include "ludserversockettable.h"
#include "ludtcpipconnectthread.h"
#include "ludtcpipdeadline.h"
#include "ludtcpipreadthread.h"
#include "ludtracesite.h"

// Raised only when both threads started, and lowered once in Shutdown through m_bCounted.
std::atomic<int32_t> CLudTCPIPBase::g_nTCPIPInstances{0};
thread_local const CLudTCPIPBase* CLudTCPIPBase::s_poReadingConnection = nullptr;

namespace
{
// A read size of 0 would read as a closed connection.
SLudTCPIPTimings Checked(SLudTCPIPTimings oTimings)
{
    // Each of the three read sizes is raised to at least 1. All other timings pass through
    // unchanged.
    oTimings.m_nTCPReadSize = std::max<uint32_t>(oTimings.m_nTCPReadSize, 1);
    oTimings.m_nFramedTCPReadSize = std::max<uint32_t>(oTimings.m_nFramedTCPReadSize, 1);
    oTimings.m_nUDPReadSize = std::max<uint32_t>(oTimings.m_nUDPReadSize, 1);
    return oTimings;
}
}  // namespace

using ludtcpip::DeadlineAfter;
using ludtcpip::WaitFor;

CLudTCPIPBase::CSocketUse::CSocketUse(CLudTCPIPBase& oOwner) : m_oOwner(oOwner)
{
    // Counted before the handle is read: CloseSocket takes the handle away
    // first and then waits for the count, so a borrower either sees -1 or is
    // waited for.
    m_oOwner.m_nSocketUsers.fetch_add(1);
    m_hSocket = m_oOwner.m_hSocket.load();
}

CLudTCPIPBase::CSocketUse::~CSocketUse()
{
    m_oOwner.m_nSocketUsers.fetch_sub(1);
}

CLudTCPIPBase::CLudTCPIPBase(const STimings& oTimings)
    : m_oTimings(Checked(oTimings)), m_nSendTimeoutMs(m_oTimings.m_nSendTimeoutMs)
{
    // Both thread objects exist before either is checked. Any failure deletes both and leaves
    // STATE_NOT_INITIALIZED, and Connect then answers RESULT_NOT_INITIALIZED. A failed Start is
    // reported as EAGAIN.
    m_poReadThread = LUD_NEW CReadThread(this);
    m_poConnectThread = LUD_NEW CConnectThread(this);
    int nError = 0;
    if (!m_poReadThread->IsUsable())
    {
        nError = m_poReadThread->GetSetupError();
    }
    else if (!m_poConnectThread->IsUsable())
    {
        nError = m_poConnectThread->GetSetupError();
    }
    else if (!m_poReadThread->Start() || !m_poConnectThread->Start())
    {
        nError = EAGAIN;
    }
    if (nError != 0)
    {
        delete m_poConnectThread;
        delete m_poReadThread;
        m_poConnectThread = nullptr;
        m_poReadThread = nullptr;
        m_nState.store(STATE_NOT_INITIALIZED);
        LUD_TRACE(m_oTrace, CLudTrace::ERROR, "Startup of socket library failed. RC = 0x" << std::hex << nError);
        return;
    }
    m_bCounted = true;
    g_nTCPIPInstances.fetch_add(1);
}

CLudTCPIPBase::~CLudTCPIPBase()
{
    // Shutdown returns at once if it already ran, so an explicit Shutdown followed by destruction
    // does the work once.
    Shutdown();
}

void CLudTCPIPBase::Shutdown()
{
    if (m_bShutDown)
    {
        return;
    }
    m_bShutDown = true;
    // The steps run in this order: disconnect and wait, stop the connect thread so nothing new
    // connects, stop the read thread, then close. The socket is closed only when no thread can use
    // it any more. The final state makes any later Connect fail.
    WaitShutdown();
    if (m_poConnectThread != nullptr)
    {
        m_poConnectThread->Terminate();
        m_poConnectThread->Stop();
    }
    if (m_poReadThread != nullptr)
    {
        m_poReadThread->Terminate();
        m_poReadThread->Stop();
    }
    CloseSocket();
    if (m_poConnectThread != nullptr)
    {
        // After the read thread: a passive UDP connection read from this socket.
        m_poConnectThread->ReleaseServerSocket();
    }
    delete m_poConnectThread;
    delete m_poReadThread;
    m_poConnectThread = nullptr;
    m_poReadThread = nullptr;
    m_nState.store(STATE_NOT_INITIALIZED);
    if (m_bCounted)
    {
        m_bCounted = false;
        g_nTCPIPInstances.fetch_sub(1);
    }
}

void CLudTCPIPBase::BeginShutdown()
{
    if (m_bShutdownBegun)
    {
        return;
    }
    // The deadline is set here once and shared with WaitShutdown. A disconnect starts only when
    // the state is connected.
    m_bShutdownBegun = true;
    if (m_poConnectThread != nullptr)
    {
        // Ends a connect attempt or listening; an attempt that connected meanwhile is disconnected below.
        m_poConnectThread->Cancel();
    }
    m_oShutdownDeadline = DeadlineAfter(m_oTimings.m_nShutdownDisconnectMs);
    m_bShutdownDisconnecting = m_nState.load() == STATE_CONNECTED && BeginDisconnect();
}

bool CLudTCPIPBase::WaitShutdown()
{
    BeginShutdown();
    if (m_bShutdownDisconnecting)
    {
        m_bShutdownDisconnecting = false;
        WaitDisconnected(m_oShutdownDeadline);
    }
    // Also a connection that ended before: its read thread may still be in the report of that.
    return m_poReadThread == nullptr || m_poReadThread->WaitIdle(WaitFor(m_oShutdownDeadline));
}

bool CLudTCPIPBase::IsReadThreadIdle()
{
    // WaitIdle(0) checks without waiting.
    return m_poReadThread == nullptr || m_poReadThread->WaitIdle(0);
}

void CLudTCPIPBase::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    // The threads are null after a failed construction or after Shutdown, so only the name of what
    // exists is set.
    if (m_poReadThread != nullptr)
    {
        m_poReadThread->SetName(CLudTrace::JoinName("m_poReadThread", &m_oTrace).c_str());
    }
    if (m_poConnectThread != nullptr)
    {
        m_poConnectThread->SetName(CLudTrace::JoinName("m_poConnectThread", &m_oTrace).c_str());
    }
    m_oDisconnected.SetName(CLudTrace::JoinName("m_oDisconnected", &m_oTrace).c_str());
    m_oConnected.SetName(CLudTrace::JoinName("m_oConnected", &m_oTrace).c_str());
    m_oMatching.SetName(CLudTrace::JoinName("m_oMatching", &m_oTrace).c_str());
}

const char* CLudTCPIPBase::GetStateText(int32_t nState)
{
    switch (nState)
    {
    case STATE_DISCONNECTED:
        return "disconnected";
    case STATE_CONNECTING:
        return "connecting";
    case STATE_CONNECTED:
        return "connected";
    case STATE_DISCONNECTING:
        return "disconnecting";
    case STATE_NOT_INITIALIZED:
        return "class not initialized";
    default:
        return "invalid value";
    }
}

const char* CLudTCPIPBase::GetSocketTypeText(int32_t nSocketType)
{
    switch (nSocketType)
    {
    case SOCKET_TCP:
        return "TCP";
    case SOCKET_UDP:
        return "UDP";
    default:
        return "undefined";
    }
}

CLudTCPIPBase::EResult CLudTCPIPBase::ConnectActive(const std::string& strAddress, uint16_t nPort, int32_t nTimeout,
                                                    ESocketType nSocketType)
{
    return Connect(strAddress, nPort, true, nTimeout, nSocketType);
}

CLudTCPIPBase::EResult CLudTCPIPBase::ConnectPassive(const std::string& strAddress, uint16_t nPort, int32_t nTimeout,
                                                     ESocketType nSocketType)
{
    return Connect(strAddress, nPort, false, nTimeout, nSocketType);
}

bool CLudTCPIPBase::WaitThreadsIdle(uint32_t nMilliseconds)
{
    // One deadline for both waits, so the whole wait stays within nMilliseconds. It needs both
    // threads; Connect calls it only after ruling out STATE_NOT_INITIALIZED.
    const auto oDeadline = DeadlineAfter(nMilliseconds);
    return m_poReadThread->WaitIdle(WaitFor(oDeadline)) && m_poConnectThread->WaitIdle(WaitFor(oDeadline));
}

CLudTCPIPBase::EResult CLudTCPIPBase::Connect(const std::string& strAddress, uint16_t nPort, bool bActive,
                                              int32_t nTimeout, ESocketType nSocketType)
{
    const int nActive = bActive ? 1 : 0;
    int32_t nState = STATE_DISCONNECTED;
    if (m_nState.load() == STATE_NOT_INITIALIZED)
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Connect-Request failed (class not initialiszed), TCP/IP-Address=" << strAddress << ",Port=" << nPort);
        return RESULT_NOT_INITIALIZED;
    }
    if (m_nState.load() == STATE_DISCONNECTING && m_bSendDropped.load())
    {
        // A send that timed out dropped the connection without waiting for
        // the read thread to end it; a new one waits for that end.
        m_poReadThread->WaitIdle(m_oTimings.m_nIdleWaitMs);
    }
    // Claimed in one step, so that two callers cannot both start a connection.
    if (!m_nState.compare_exchange_strong(nState, STATE_CONNECTING) || !WaitThreadsIdle(m_oTimings.m_nIdleWaitMs))
    {
        // nState is still STATE_DISCONNECTED only when the exchange succeeded and the idle wait
        // failed. A failed exchange loaded the current state into nState, and that state is left
        // alone.
        if (nState == STATE_DISCONNECTED)
        {
            // The threads still hold the previous connection.
            m_nState.store(STATE_DISCONNECTED);
        }
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Connect-Request failed (not allowed), TCP/IP-Address=" << strAddress << ",Port=" << nPort);
        return RESULT_NOT_ALLOWED;
    }
    m_bActive.store(bActive);
    {
        CLudLock oLock(m_oReceiveMutex);
        // Under m_oReceiveMutex, so no bytes or match mode of the previous connection carry over.
        m_strReceiveBuffer.clear();
        m_nMatchMode = MATCH_NONE;
    }
    if (!strAddress.empty())
    {
        // An empty address keeps the previous text for the traces. The connect thread still gets
        // the empty address as passed.
        m_strIPAddress = strAddress;
    }
    m_nPort = nPort;
    m_nSocketType.store(nSocketType);
    if (!m_poConnectThread->SetConnectionParameters(strAddress, nPort, bActive, nSocketType))
    {
        m_nState.store(STATE_DISCONNECTED);
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Connect-Request failed (param setting), TCP/IP-Address=" << strAddress << ",Port=" << nPort
                                                                            << ",Active=" << nActive);
        return RESULT_FAILURE;
    }
    // Taken before the attempt, so the time-out trace shows the handle held before it, possibly
    // -1.
    const int hSocket = m_hSocket.load();
    // A signal left by an earlier asynchronous connection must not end this wait.
    m_oConnected.Reset();
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Signalling event STARTCONNECTING (Connect-Request)" << LUD_FILE_LINE);
    m_poConnectThread->StartConnecting();
    // Returns before any outcome. The connection then shows up through OnConnectionState and
    // m_oConnected.
    if (nTimeout == TIMEOUT_ASYNC)
    {
        if (bActive)
        {
            LUD_TRACE(m_oTrace, CLudTrace::INFO,
                      "Asynchon. connection requested at TCP/IP-Address=" << strAddress << ",Port=" << nPort);
        }
        else
        {
            LUD_TRACE(m_oTrace, CLudTrace::INFO, "Listening at TCP/IP-Address=" << strAddress << ",Port=" << nPort);
        }
        return RESULT_OK;
    }
    // Any other negative time-out waits without limit.
    bool bConnected = m_oConnected.Wait(nTimeout < 0 ? LUD_INFINITE : static_cast<uint32_t>(nTimeout));
    if (!bConnected)
    {
        // Nothing may connect behind the caller's back once it was told "time-out";
        // an attempt that succeeded while it was being cancelled counts.
        m_poConnectThread->Cancel();
        bConnected = m_oConnected.Wait(0);
    }
    if (!bConnected)
    {
        nState = STATE_CONNECTING;
        // An exchange rather than a store, so a state that OnConnectionState set meanwhile is not
        // overwritten.
        m_nState.compare_exchange_strong(nState, STATE_DISCONNECTED);
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Connect-Timeout, TCP/IP-Address=" << strAddress << ",Port=" << nPort << ",Active=" << nActive
                                                     << ",Timeout=" << nTimeout << ",socket=0x" << std::hex
                                                     << hSocket);
        return RESULT_TIMEOUT;
    }
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "Connection established, TCP/IP-Address=" << strAddress << ",Port=" << nPort << ",Active=" << nActive
                                                        << ",Timeout=" << nTimeout << ",socket=0x" << std::hex
                                                        << m_hSocket.load());
    return RESULT_OK;
}

CLudTCPIPBase::EResult CLudTCPIPBase::Disconnect(uint32_t nTimeout)
{
    if (!BeginDisconnect())
    {
        return RESULT_NOT_ALLOWED;
    }
    // RESULT_OK even when the deadline passes, since WaitDisconnected then sets the disconnected
    // state anyway.
    WaitDisconnected(DeadlineAfter(nTimeout));
    return RESULT_OK;
}

bool CLudTCPIPBase::StopListening()
{
    // Refused for active connections, outside STATE_CONNECTING, and when called on the connect
    // thread. The result is true only if this call moved the state to disconnected.
    if (m_bActive.load() || m_nState.load() != STATE_CONNECTING || m_poConnectThread->IsCurrentThread())
    {
        return false;
    }
    m_poConnectThread->Cancel();
    // An accepted client counts: the attempt then ended in state 3.
    int32_t nState = STATE_CONNECTING;
    return m_nState.compare_exchange_strong(nState, STATE_DISCONNECTED);
}

bool CLudTCPIPBase::BeginDisconnect()
{
    // After a failed exchange, nState holds the state that prevented the disconnect, and the trace
    // shows it.
    int32_t nState = m_nState.load();
    bool bClaimed = false;
    if (nState == STATE_CONNECTED)
    {
        // Consumes a signal left from before.
        m_oDisconnected.Wait(1);
        bClaimed = m_nState.compare_exchange_strong(nState, STATE_DISCONNECTING);
    }
    if (!bClaimed)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG2,
                  "DisconnectReq failed: current state=" << GetStateText(nState) << LUD_FILE_LINE);
        return false;
    }
    {
        // The read thread closes the socket; shutting it down here also
        // releases a Send that blocks because the peer does not read.
        CSocketUse oUse(*this);
        // A shared socket is the connect thread's server socket, and others use it too, so it is
        // not shut down.
        if (oUse.Get() >= 0 && !m_bSharedSocket.load())
        {
            shutdown(oUse.Get(), SHUT_RDWR);
        }
    }
    m_poReadThread->Wake();
    return true;
}

void CLudTCPIPBase::WaitDisconnected(std::chrono::steady_clock::time_point oDeadline)
{
    if (m_poReadThread->IsCurrentThread())
    {
        // Asked from OnData: the read thread ends the connection (and sets
        // state 1) as soon as the callback returns; waiting here for it would
        // only sit out the time-out.
        return;
    }
    if (m_oDisconnected.Wait(WaitFor(oDeadline)))
    {
        // Both waits count against one deadline. The state becomes disconnected even on time-out.
        m_poReadThread->WaitIdle(WaitFor(oDeadline));
    }
    m_nState.store(STATE_DISCONNECTED);
}

void CLudTCPIPBase::CloseSocket()
{
    // The exchange lets only one caller go on and makes new borrowers see -1.
    const int hSocket = m_hSocket.exchange(-1);
    if (hSocket < 0)
    {
        return;
    }
    const bool bShared = m_bSharedSocket.exchange(false);
    // A shared socket is neither shut down nor closed here. The connect thread's
    // ReleaseServerSocket gives it back to the server socket table.
    if (!bShared)
    {
        // Wakes a borrower blocked in send before it is waited for.
        shutdown(hSocket, SHUT_RDWR);
    }
    while (m_nSocketUsers.load() != 0)
    {
        // The wait polls every millisecond until each CSocketUse has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!bShared)
    {
        close(hSocket);
    }
}

CLudTCPIPBase::EResult CLudTCPIPBase::GetPeerAddress(std::string& strAddress, uint16_t& nPort)
{
    return GetAddress(true, strAddress, nPort);
}

CLudTCPIPBase::EResult CLudTCPIPBase::GetLocalAddress(std::string& strAddress, uint16_t& nPort)
{
    return GetAddress(false, strAddress, nPort);
}

CLudTCPIPBase::EResult CLudTCPIPBase::GetAddress(bool bPeer, std::string& strAddress, uint16_t& nPort)
{
    // The borrow keeps the handle from being closed during the call. The result is failure without
    // a socket, on a failed call, or for a family other than AF_INET.
    CSocketUse oUse(*this);
    if (oUse.Get() < 0)
    {
        return RESULT_FAILURE;
    }
    sockaddr_in oAddress{};
    socklen_t nLength = sizeof(oAddress);
    sockaddr* poAddress = reinterpret_cast<sockaddr*>(&oAddress);
    const int nResult = bPeer ? getpeername(oUse.Get(), poAddress, &nLength) : getsockname(oUse.Get(), poAddress, &nLength);
    char szText[INET_ADDRSTRLEN] = {};
    if (nResult != 0 || oAddress.sin_family != AF_INET ||
        inet_ntop(AF_INET, &oAddress.sin_addr, szText, sizeof(szText)) == nullptr)
    {
        return RESULT_FAILURE;
    }
    strAddress = szText;
    nPort = ntohs(oAddress.sin_port);
    return RESULT_OK;
}

void CLudTCPIPBase::SetPeerAddress(const sockaddr_in& oAddress, int32_t nLength)
{
    // Under m_oPeerMutex, so address and length are always stored as a pair.
    CLudLock oLock(m_oPeerMutex);
    m_oPeerAddress = oAddress;
    m_nPeerAddressLength = nLength;
}

// The default drops received bytes.
void CLudTCPIPBase::OnData(const char*, uint32_t)
{
}

bool CLudTCPIPBase::AcceptClient(const std::string&, uint16_t)
{
    // The default accepts every client.
    return true;
}

void CLudTCPIPBase::OnConnectionState(bool bConnected, int hSocket)
{
    if (bConnected)
    {
        // The handle and shared flag are stored before the state says connected, so anyone who
        // sees connected finds the socket. Reading starts before m_oConnected is signalled, so
        // Connect's waiter returns with the read thread already running.
        m_bSharedSocket.store(m_poConnectThread != nullptr && hSocket == m_poConnectThread->GetServerSocket());
        m_hSocket.store(hSocket);
        m_bSendDropped.store(false);
        m_nConnections.fetch_add(1);
        m_nState.store(STATE_CONNECTED);
        m_poReadThread->StartReading();
        m_oConnected.Signal();
        LUD_TRACE(m_oTrace, CLudTrace::INFO, "Connected to TCP/IP-Address=" << m_strIPAddress << ", Port=" << m_nPort);
    }
    else
    {
        LUD_TRACE(m_oTrace, CLudTrace::INFO,
                  "Disconnected from TCP/IP-Address=" << m_strIPAddress << ", Port=" << m_nPort);
        // The disconnected state is stored before m_oDisconnected is signalled, so the woken
        // waiter never sees an earlier state.
        m_nState.store(STATE_DISCONNECTED);
        m_oDisconnected.Signal();
    }
}
