// TCP/IP connection: states, connect and disconnect requests, sending, the
// receive path with its framing and the matching receive operations.
#include "ludtcpipbase.h"

#include <arpa/inet.h>
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "ludnew.h"
#include "ludserversockettable.h"
#include "ludtcpipconnectthread.h"
#include "ludtcpipreadthread.h"
#include "ludtracesite.h"

std::atomic<int32_t> CLudTCPIPBase::g_nTCPIPInstances{0};

namespace
{
uint32_t RemainingMs(std::chrono::steady_clock::time_point oDeadline)
{
    const auto oNow = std::chrono::steady_clock::now();
    if (oNow >= oDeadline)
    {
        return 0;
    }
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(oDeadline - oNow).count());
}

std::chrono::steady_clock::time_point DeadlineAfter(uint32_t nMilliseconds)
{
    if (nMilliseconds == LUD_INFINITE)
    {
        return std::chrono::steady_clock::time_point::max();
    }
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
}

uint32_t WaitFor(std::chrono::steady_clock::time_point oDeadline)
{
    return oDeadline == std::chrono::steady_clock::time_point::max() ? LUD_INFINITE : RemainingMs(oDeadline);
}

// Start of the search for a terminator of nLength bytes after the buffer grew
// from nOldSize: an occurrence that lay wholly in the old bytes was found before.
size_t SearchStart(size_t nOldSize, size_t nLength)
{
    return nLength == 0 || nOldSize < nLength - 1 ? 0 : nOldSize - (nLength - 1);
}
}  // namespace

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

CLudTCPIPBase::CLudTCPIPBase(const STimings& oTimings) : m_oTimings(oTimings)
{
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
    Shutdown();
}

void CLudTCPIPBase::Shutdown()
{
    if (m_bShutDown)
    {
        return;
    }
    m_bShutDown = true;
    if (m_poConnectThread != nullptr)
    {
        // Ends a connect attempt or listening; an attempt that connected meanwhile is disconnected below.
        m_poConnectThread->Cancel();
    }
    if (m_nState.load() == STATE_CONNECTED)
    {
        Disconnect(m_oTimings.m_nShutdownDisconnectMs);
    }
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

void CLudTCPIPBase::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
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
    // Claimed in one step, so that two callers cannot both start a connection.
    if (!m_nState.compare_exchange_strong(nState, STATE_CONNECTING) || !WaitThreadsIdle(m_oTimings.m_nIdleWaitMs))
    {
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
        m_strReceiveBuffer.clear();
        m_nMatchMode = MATCH_NONE;
    }
    if (!strAddress.empty())
    {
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
    const int hSocket = m_hSocket.load();
    // A signal left by an earlier asynchronous connection must not end this wait.
    m_oConnected.Reset();
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Signalling event STARTCONNECTING (Connect-Request)" << LUD_FILE_LINE);
    m_poConnectThread->StartConnecting();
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
        return RESULT_NOT_ALLOWED;
    }
    const auto oDeadline = DeadlineAfter(nTimeout);
    {
        // The read thread closes the socket; shutting it down here also
        // releases a Send that blocks because the peer does not read.
        CSocketUse oUse(*this);
        if (oUse.Get() >= 0 && !m_bSharedSocket.load())
        {
            shutdown(oUse.Get(), SHUT_RDWR);
        }
    }
    m_poReadThread->Wake();
    if (m_poReadThread->IsCurrentThread())
    {
        // Asked from OnData: the read thread ends the connection (and sets
        // state 1) as soon as the callback returns; waiting here for it would
        // only sit out the time-out.
        return RESULT_OK;
    }
    if (m_oDisconnected.Wait(WaitFor(oDeadline)))
    {
        m_poReadThread->WaitIdle(WaitFor(oDeadline));
    }
    m_nState.store(STATE_DISCONNECTED);
    return RESULT_OK;
}

CLudTCPIPBase::EResult CLudTCPIPBase::Send(const void* pData, uint32_t nLength)
{
    const int32_t nState = m_nState.load();
    if (nState == STATE_NOT_INITIALIZED)
    {
        return RESULT_NOT_INITIALIZED;
    }
    if (nState == STATE_DISCONNECTED)
    {
        return RESULT_NOT_CONNECTED;
    }
    if (nState != STATE_CONNECTED)
    {
        return RESULT_NOT_ALLOWED;
    }
    if (pData == nullptr && nLength > 0)
    {
        return RESULT_FAILURE;
    }
    CSocketUse oUse(*this);
    const int hSocket = oUse.Get();
    if (hSocket < 0)
    {
        return RESULT_FAILURE;
    }
    const char* pBytes = static_cast<const char*>(pData);
    if (m_nSocketType.load() == SOCKET_UDP && !m_bActive.load())
    {
        sockaddr_in oPeer{};
        {
            CLudLock oLock(m_oPeerMutex);
            oPeer = m_oPeerAddress;
        }
        for (;;)
        {
            const ssize_t nSent = sendto(hSocket, pBytes, nLength, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&oPeer),
                                         sizeof(oPeer));
            if (nSent < 0 && errno == EINTR)
            {
                continue;
            }
            return nSent == static_cast<ssize_t>(nLength) ? RESULT_OK : RESULT_FAILURE;
        }
    }
    uint32_t nDone = 0;
    while (nDone < nLength)
    {
        const ssize_t nSent = send(hSocket, pBytes + nDone, nLength - nDone, MSG_NOSIGNAL);
        if (nSent < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return RESULT_FAILURE;
        }
        nDone += static_cast<uint32_t>(nSent);
    }
    return RESULT_OK;
}

void CLudTCPIPBase::CloseSocket()
{
    const int hSocket = m_hSocket.exchange(-1);
    if (hSocket < 0)
    {
        return;
    }
    const bool bShared = m_bSharedSocket.exchange(false);
    if (!bShared)
    {
        // Wakes a borrower blocked in send before it is waited for.
        shutdown(hSocket, SHUT_RDWR);
    }
    while (m_nSocketUsers.load() != 0)
    {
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

void CLudTCPIPBase::SetPeerAddress(const sockaddr_in& oAddress)
{
    CLudLock oLock(m_oPeerMutex);
    m_oPeerAddress = oAddress;
}

void CLudTCPIPBase::OnData(const char*, uint32_t)
{
}

void CLudTCPIPBase::OnConnectionState(bool bConnected, int hSocket)
{
    if (bConnected)
    {
        m_bSharedSocket.store(m_poConnectThread != nullptr && hSocket == m_poConnectThread->GetServerSocket());
        m_hSocket.store(hSocket);
        m_nState.store(STATE_CONNECTED);
        m_poReadThread->StartReading();
        m_oConnected.Signal();
        LUD_TRACE(m_oTrace, CLudTrace::INFO, "Connected to TCP/IP-Address=" << m_strIPAddress << ", Port=" << m_nPort);
    }
    else
    {
        LUD_TRACE(m_oTrace, CLudTrace::INFO,
                  "Disconnected from TCP/IP-Address=" << m_strIPAddress << ", Port=" << m_nPort);
        m_nState.store(STATE_DISCONNECTED);
        m_oDisconnected.Signal();
    }
}

bool CLudTCPIPBase::SetFraming(uint32_t nLengthFieldSize, EByteOrder nByteOrder)
{
    if ((nLengthFieldSize != 0 && nLengthFieldSize != 1 && nLengthFieldSize != 2 && nLengthFieldSize != 4) ||
        (nByteOrder != BYTE_ORDER_NATIVE && nByteOrder != BYTE_ORDER_BIG_ENDIAN))
    {
        return false;
    }
    m_nByteOrder.store(nByteOrder);
    m_nLengthFieldSize.store(static_cast<int32_t>(nLengthFieldSize));
    return true;
}

void CLudTCPIPBase::ClearReceiveBuffer()
{
    CLudLock oLock(m_oReceiveMutex);
    m_strReceiveBuffer.clear();
}

uint64_t CLudTCPIPBase::FrameLength(const char* pField, uint32_t nFieldSize) const
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pField);
    const bool bBigEndian = m_nByteOrder.load(std::memory_order_relaxed) == BYTE_ORDER_BIG_ENDIAN;
    uint64_t nValue;
    switch (nFieldSize)
    {
    case 1:
        nValue = p[0];
        break;
    case 2:
        nValue = bBigEndian ? (uint32_t(p[0]) << 8) | p[1] : (uint32_t(p[1]) << 8) | p[0];
        break;
    default:
        nValue = bBigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                            : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        break;
    }
    // 64 bits: a 32-bit length plus its field cannot overflow.
    return nValue + nFieldSize;
}

bool CLudTCPIPBase::OnReceive(const char* pData, uint32_t nLength)
{
    const uint32_t nFieldSize = static_cast<uint32_t>(m_nLengthFieldSize.load(std::memory_order_relaxed));
    if (nFieldSize != 0)
    {
        return OnReceiveFramed(pData, nLength, nFieldSize);
    }
    AppendUnframed(pData, nLength);
    OnData(pData, nLength);
    return true;
}

void CLudTCPIPBase::AppendUnframed(const char* pData, uint32_t nLength)
{
    size_t nDropped = 0;
    {
        CLudLock oLock(m_oReceiveMutex);
        size_t nOldSize = m_strReceiveBuffer.size();
        if (nOldSize + nLength > MAX_RECEIVE_BUFFER)
        {
            // Down to half the limit, so that dropping stays rare.
            const size_t nKeep = MAX_RECEIVE_BUFFER / 2 > nLength ? MAX_RECEIVE_BUFFER / 2 - nLength : 0;
            nDropped = nOldSize > nKeep ? nOldSize - nKeep : 0;
            m_strReceiveBuffer.erase(0, nDropped);
            nOldSize -= nDropped;
        }
        m_strReceiveBuffer.append(pData, nLength);
        if (m_nMatchMode == MATCH_TERMINATOR)
        {
            if (!m_strTerminator.empty() && std::memchr(pData, m_strTerminator.back(), nLength) != nullptr)
            {
                CheckMatching(nOldSize);
            }
        }
        else if (m_nMatchMode != MATCH_NONE)
        {
            CheckMatching(nOldSize);
        }
    }
    if (nDropped != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                  "Receive buffer full, " << nDropped << " unread bytes dropped, socket=0x" << std::hex
                                          << m_hSocket.load());
    }
}

bool CLudTCPIPBase::OnReceiveFramed(const char* pData, uint32_t nLength, uint32_t nFieldSize)
{
    uint64_t nFrame = 0;
    // First the frame begun in an earlier block, completed from this one.
    m_oReceiveMutex.Lock();
    while (!m_strReceiveBuffer.empty())
    {
        if (m_strReceiveBuffer.size() < nFieldSize)
        {
            const uint32_t nTake = std::min<uint32_t>(nFieldSize - static_cast<uint32_t>(m_strReceiveBuffer.size()), nLength);
            m_strReceiveBuffer.append(pData, nTake);
            pData += nTake;
            nLength -= nTake;
            if (m_strReceiveBuffer.size() < nFieldSize)
            {
                m_oReceiveMutex.Unlock();
                return true;
            }
        }
        nFrame = FrameLength(m_strReceiveBuffer.data(), nFieldSize);
        if (nFrame > MAX_FRAME_LENGTH)
        {
            m_oReceiveMutex.Unlock();
            break;
        }
        if (m_strReceiveBuffer.size() < nFrame)
        {
            const uint64_t nMissing = nFrame - m_strReceiveBuffer.size();
            const uint32_t nTake = nMissing < nLength ? static_cast<uint32_t>(nMissing) : nLength;
            m_strReceiveBuffer.append(pData, nTake);
            pData += nTake;
            nLength -= nTake;
            if (m_strReceiveBuffer.size() < nFrame)
            {
                m_oReceiveMutex.Unlock();
                return true;
            }
        }
        if (m_strReceiveBuffer.size() == nFrame)
        {
            m_strFrame.swap(m_strReceiveBuffer);
            m_strReceiveBuffer.clear();
        }
        else
        {
            m_strFrame.assign(m_strReceiveBuffer, 0, nFrame);
            m_strReceiveBuffer.erase(0, nFrame);
        }
        m_oReceiveMutex.Unlock();
        OnData(m_strFrame.data(), static_cast<uint32_t>(nFrame));
        m_oReceiveMutex.Lock();
        nFrame = 0;
    }
    if (nFrame == 0)
    {
        m_oReceiveMutex.Unlock();
        // Then every frame that lies whole in the block, straight from it.
        while (nLength >= nFieldSize)
        {
            nFrame = FrameLength(pData, nFieldSize);
            if (nFrame > MAX_FRAME_LENGTH || nFrame > nLength)
            {
                break;
            }
            OnData(pData, static_cast<uint32_t>(nFrame));
            pData += nFrame;
            nLength -= static_cast<uint32_t>(nFrame);
            nFrame = 0;
        }
    }
    if (nFrame > MAX_FRAME_LENGTH)
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "Frame too long, length=" << nFrame << ", limit=" << MAX_FRAME_LENGTH << ", socket=0x" << std::hex
                                            << m_hSocket.load());
        return false;
    }
    if (nLength > 0)
    {
        // The unfinished rest waits for the next block.
        CLudLock oLock(m_oReceiveMutex);
        m_strReceiveBuffer.append(pData, nLength);
    }
    return true;
}

void CLudTCPIPBase::CheckMatching(size_t nOldSize)
{
    bool bMet = false;
    switch (m_nMatchMode)
    {
    case MATCH_COUNT:
        bMet = m_strReceiveBuffer.size() >= m_nWantedCount;
        break;
    case MATCH_TERMINATOR:
        bMet = m_strReceiveBuffer.find(m_strTerminator, SearchStart(nOldSize, m_strTerminator.size())) !=
               std::string::npos;
        break;
    case MATCH_ANY:
        // List order decides, not the position in the buffer.
        for (const std::string& strCandidate : m_vecTerminators)
        {
            if (m_strReceiveBuffer.find(strCandidate, SearchStart(nOldSize, strCandidate.size())) != std::string::npos)
            {
                m_strTerminator = strCandidate;
                bMet = true;
                break;
            }
        }
        break;
    default:
        break;
    }
    if (bMet)
    {
        m_nMatchMode = MATCH_NONE;
        m_oMatching.Signal();
    }
}

CLudTCPIPBase::EResult CLudTCPIPBase::Receive(EMatchMode nMode, uint32_t nCount, const std::string& strTerminator,
                                              const std::vector<std::string>& vecTerminators, std::string& strResult,
                                              uint32_t nTimeout)
{
    m_oMatching.Reset();
    {
        CLudLock oLock(m_oReceiveMutex);
        m_nWantedCount = nCount;
        m_strTerminator = strTerminator;
        m_vecTerminators = vecTerminators;
        m_nMatchMode = nMode;
        CheckMatching(0);
    }
    bool bMet = m_oMatching.Wait(nTimeout);
    CLudLock oLock(m_oReceiveMutex);
    if (!bMet)
    {
        // Met between the end of the wait and the lock: the match counts.
        bMet = m_nMatchMode == MATCH_NONE;
        m_nMatchMode = MATCH_NONE;
    }
    if (bMet)
    {
        size_t nTake = std::string::npos;
        if (nMode == MATCH_COUNT)
        {
            if (m_strReceiveBuffer.size() >= nCount)
            {
                nTake = nCount;
            }
        }
        else
        {
            const size_t nPosition = m_strReceiveBuffer.find(m_strTerminator);
            if (nPosition != std::string::npos)
            {
                nTake = nPosition + m_strTerminator.size();
            }
        }
        // A ClearReceiveBuffer in between can have taken the match away.
        if (nTake != std::string::npos)
        {
            strResult.assign(m_strReceiveBuffer, 0, nTake);
            m_strReceiveBuffer.erase(0, nTake);
            return RESULT_OK;
        }
    }
    strResult.swap(m_strReceiveBuffer);
    m_strReceiveBuffer.clear();
    return RESULT_TIMEOUT;
}

CLudTCPIPBase::EResult CLudTCPIPBase::ReceiveCount(uint32_t nCount, std::string& strResult, uint32_t nTimeout)
{
    return Receive(MATCH_COUNT, nCount, std::string(), std::vector<std::string>(), strResult, nTimeout);
}

CLudTCPIPBase::EResult CLudTCPIPBase::ReceiveTerminated(const std::string& strTerminator, std::string& strResult,
                                                        uint32_t nTimeout)
{
    return Receive(MATCH_TERMINATOR, 0, strTerminator, std::vector<std::string>(), strResult, nTimeout);
}

CLudTCPIPBase::EResult CLudTCPIPBase::ReceiveAny(const std::vector<std::string>& vecTerminators, std::string& strResult,
                                                 uint32_t nTimeout)
{
    return Receive(MATCH_ANY, 0, std::string(), vecTerminators, strResult, nTimeout);
}
