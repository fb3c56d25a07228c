// Stand-in gateway: listening, answering, faults, indications and the
// request log of one gateway port.
#include "corvexsim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "corvexsimconnection.h"
#include "corvexsimframer.h"
#include "corvexsimindicationthread.h"
#include "corvexsimserverthread.h"
#include "ludnew.h"
#include "ludtracesite.h"

namespace
{
// An IPv4 address text, or "localhost"; 0 or an errno value. Names are not
// looked up: that could mean a query to a name server off this machine.
int ParseAddress(const std::string& strAddress, in_addr& oAddress)
{
    // "localhost" maps to the loopback text. Any other string must be a dotted IPv4 address,
    // because inet_pton returns 1 only for a valid one.
    const char* pszAddress = strAddress == "localhost" ? "127.0.0.1" : strAddress.c_str();
    return ::inet_pton(AF_INET, pszAddress, &oAddress) == 1 ? 0 : EINVAL;
}
}  // namespace

// If eventfd fails, m_nWakeFd is negative: Start then reports EMFILE and WakeServer writes
// nothing. The device's handlers are installed before any request can arrive.
CCorvexSim::CCorvexSim(int32_t nDeviceType)
    : m_oDevice(nDeviceType), m_nWakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    m_oDevice.InstallHandlers(m_oHandlers);
}

CCorvexSim::~CCorvexSim()
{
    // Stop ends both threads before the eventfd they were given is closed.
    Stop();
    if (m_nWakeFd >= 0)
    {
        ::close(m_nWakeFd);
    }
}

// Holds the life mutex against Stop and the indication calls. Returns 0 or an errno value:
// EALREADY when already running, EMFILE without a wake fd, EINVAL for a bad address, the errno of
// socket, bind, listen or getsockname, or EAGAIN when the serving thread does not start.
int CCorvexSim::Start(const std::string& strAddress, uint16_t nPort)
{
    std::lock_guard<std::mutex> oLife(m_oLifeMutex);
    if (m_bRunning.load())
    {
        return EALREADY;
    }
    if (m_nWakeFd < 0)
    {
        return EMFILE;
    }
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    int nError = ParseAddress(strAddress, oAddress.sin_addr);
    if (nError != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR, "address " << strAddress << " is no IPv4 address");
        return nError;
    }
    const int nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (nListen < 0)
    {
        return errno;
    }
    // SO_REUSEADDR lets a new run bind a port whose earlier connections are still in TIME_WAIT.
    // Its result is not checked.
    const int nOne = 1;
    ::setsockopt(nListen, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne));
    // getsockname reads back the address actually bound, so port 0 yields the port the system
    // chose, which is stored in m_nPort below.
    socklen_t nSize = sizeof(oAddress);
    if (::bind(nListen, reinterpret_cast<const sockaddr*>(&oAddress), sizeof(oAddress)) != 0 ||
        ::listen(nListen, SOMAXCONN) != 0 ||
        ::getsockname(nListen, reinterpret_cast<sockaddr*>(&oAddress), &nSize) != 0)
    {
        // errno is saved first, because close and the trace could overwrite it.
        nError = errno;
        ::close(nListen);
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "listening on " << strAddress << ":" << nPort << " failed: " << std::strerror(nError)
                                 );
        return nError;
    }
    m_poServerThread.reset(LUD_NEW CCorvexSimServerThread(*this, nListen, m_nWakeFd));
    if (!m_poServerThread->Start())
    {
        m_poServerThread.reset();
        return EAGAIN;
    }
    // Address, port and the running flag are set only after the thread has started, so a failed
    // Start leaves the object not running.
    m_strAddress = strAddress;
    m_nPort.store(ntohs(oAddress.sin_port));
    m_bRunning.store(true);
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "listening on " << strAddress << ":" << m_nPort.load());
    return 0;
}

void CCorvexSim::Stop()
{
    std::lock_guard<std::mutex> oLife(m_oLifeMutex);
    // The stream first: it queues on connections the serving thread closes.
    m_poIndicationThread.reset();
    if (m_poServerThread)
    {
        m_poServerThread->RequestStop();
        m_poServerThread->Stop();
        m_poServerThread.reset();
    }
    // Also reached when no server was started. Afterwards m_nPort reads 0 and Start may be called
    // again.
    m_bRunning.store(false);
    m_nPort.store(0);
}

void CCorvexSim::AddConnectionObserver(FConnectionObserver fnObserver)
{
    // Each observer is held in a shared_ptr to const, so Report can copy the list under the mutex
    // and call the observers outside it. Observers are never removed.
    auto poObserver = std::make_shared<const FConnectionObserver>(std::move(fnObserver));
    std::lock_guard<std::mutex> oGuard(m_oObserverMutex);
    m_oConnectionObservers.push_back(std::move(poObserver));
}

void CCorvexSim::SetRequestObserver(FRequestObserver fnObserver)
{
    // An empty function clears the observer. A copy that Record already took stays callable until
    // Record is done with it.
    auto poObserver = fnObserver ? std::make_shared<const FRequestObserver>(std::move(fnObserver)) : nullptr;
    std::lock_guard<std::mutex> oGuard(m_oObserverMutex);
    m_poRequestObserver = std::move(poObserver);
}

void CCorvexSim::SetFault(uint16_t nCommand, const CCorvexSimFault& oFault)
{
    std::lock_guard<std::mutex> oGuard(m_oFaultMutex);
    // m_nTimes 0 removes the command's fault; any other count replaces it.
    if (oFault.m_nTimes == 0)
    {
        m_oFaults.erase(nCommand);
        return;
    }
    m_oFaults[nCommand] = oFault;
}

void CCorvexSim::ClearFault(uint16_t nCommand)
{
    std::lock_guard<std::mutex> oGuard(m_oFaultMutex);
    m_oFaults.erase(nCommand);
}

void CCorvexSim::ClearFaults()
{
    std::lock_guard<std::mutex> oGuard(m_oFaultMutex);
    m_oFaults.clear();
}

// Copies the fault out and, when m_nTimes is positive, uses up one time, erasing the fault at
// zero. For example, times 2 leaves 1 after the first request and erases the fault after the
// second. A negative count never reaches zero, so the fault applies until it is cleared.
bool CCorvexSim::TakeFault(uint16_t nCommand, CCorvexSimFault& oFault)
{
    std::lock_guard<std::mutex> oGuard(m_oFaultMutex);
    auto it = m_oFaults.find(nCommand);
    if (it == m_oFaults.end())
    {
        return false;
    }
    oFault = it->second;
    if (it->second.m_nTimes > 0 && --it->second.m_nTimes == 0)
    {
        m_oFaults.erase(it);
    }
    return true;
}

void CCorvexSim::SetStreamCut(const CCorvexSimStreamCut& oCut)
{
    {
        std::lock_guard<std::mutex> oGuard(m_oCutMutex);
        m_oCut = oCut;
    }
    // The generation rises only after the cut is stored, so a reader that sees the new generation
    // finds the new cut. The wake then lets the serving thread act at once.
    m_nCutGeneration.fetch_add(1);
    WakeServer();
}

CCorvexSimStreamCut CCorvexSim::GetStreamCut() const
{
    std::lock_guard<std::mutex> oGuard(m_oCutMutex);
    return m_oCut;
}

void CCorvexSim::SetOutputHold(bool bHold)
{
    m_bOutputHeld.store(bHold);
    // Wakes the serving thread so a changed hold applies without waiting for other traffic.
    WakeServer();
}

void CCorvexSim::WakeServer()
{
    if (m_nWakeFd >= 0)
    {
        // Writing 1 adds to the eventfd counter and makes the fd readable, which ends the serving
        // thread's wait.
        const uint64_t nOne = 1;
        // A full counter (never in practice) still leaves the fd readable.
        const ssize_t nWritten = ::write(m_nWakeFd, &nOne, sizeof(nOne));
        (void)nWritten;
    }
}

void CCorvexSim::CollectTargets(uint32_t nConnection,
                                std::vector<std::shared_ptr<CCorvexSimConnection>>& oTargets) const
{
    // The shared pointers are copied under the connection mutex, so the targets stay alive while
    // data is queued after the mutex is released. An unknown id gives an empty list.
    oTargets.clear();
    std::lock_guard<std::mutex> oGuard(m_oConnectionMutex);
    if (nConnection == ALL_CONNECTIONS)
    {
        for (const auto& oEntry : m_oConnections)
        {
            oTargets.push_back(oEntry.second);
        }
        return;
    }
    auto it = m_oConnections.find(nConnection);
    if (it != m_oConnections.end())
    {
        oTargets.push_back(it->second);
    }
}

size_t CCorvexSim::QueueOnTargets(const std::vector<std::shared_ptr<CCorvexSimConnection>>& oTargets,
                                  const void* pData, size_t nLength, uint64_t nTelegrams)
{
    // Queue reports QUEUED, QUEUED_WAKE or FULL. Both queued results count. FULL adds nTelegrams
    // to the simulator's drop counter and to the connection's, and warns when CountDropped returns
    // true. The server is woken once, after the loop, and only if some connection asked for it.
    const size_t nLimit = GetQueueLimit();
    size_t nQueued = 0;
    bool bWake = false;
    for (const auto& poTarget : oTargets)
    {
        const CCorvexSimConnection::EQueueResult eResult = poTarget->Queue(pData, nLength, nLimit);
        if (eResult == CCorvexSimConnection::QUEUED_WAKE || eResult == CCorvexSimConnection::QUEUED)
        {
            ++nQueued;
            bWake = bWake || eResult == CCorvexSimConnection::QUEUED_WAKE;
        }
        else if (eResult == CCorvexSimConnection::FULL)
        {
            m_nDroppedTelegrams.fetch_add(nTelegrams);
            if (poTarget->CountDropped(nTelegrams, nLength))
            {
                LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                          "connection " << poTarget->GetId() << " does not read; what does not fit its queue of "
                                        << nLimit << " bytes is dropped and counted");
            }
        }
    }
    if (bWake)
    {
        WakeServer();
    }
    return nQueued;
}

size_t CCorvexSim::QueueOn(uint32_t nConnection, const void* pData, size_t nLength, uint64_t nTelegrams)
{
    std::vector<std::shared_ptr<CCorvexSimConnection>> oTargets;
    CollectTargets(nConnection, oTargets);
    return QueueOnTargets(oTargets, pData, nLength, nTelegrams);
}

size_t CCorvexSim::SendIndication(uint32_t nConnection, uint16_t nCommand, const void* pData, size_t nLength)
{
    std::string strFrame;
    // Every call takes the next number from a shared 16-bit counter that wraps after 65535, even
    // when framing fails or no connection receives the telegram.
    const uint16_t nNumber = m_nIndicationNumber.fetch_add(1);
    // Returns 0 when the telegram cannot be framed; otherwise the number of connections it was
    // queued on.
    if (!CCorvexSimFramer::AppendTelegram(strFrame, nCommand, nNumber, pData, nLength))
    {
        return 0;
    }
    return QueueOn(nConnection, strFrame.data(), strFrame.size(), 1);
}

size_t CCorvexSim::SendRaw(uint32_t nConnection, const void* pData, size_t nLength, uint64_t nTelegrams)
{
    // Empty data queues nothing. nTelegrams only feeds the drop counters.
    if (nLength == 0)
    {
        return 0;
    }
    return QueueOn(nConnection, pData, nLength, nTelegrams);
}

bool CCorvexSim::StartIndications(const CCorvexSimIndicationStream& oStream)
{
    std::lock_guard<std::mutex> oLife(m_oLifeMutex);
    // A running stream ends first, even when the new one is then refused. A stream is refused when
    // the server is not running, or when it has no build function and its fixed payload exceeds
    // MAX_PAYLOAD_SIZE.
    m_poIndicationThread.reset();
    if (!m_bRunning.load() || (!oStream.m_fnBuild && oStream.m_strPayload.size() > CGatewayTelegram::MAX_PAYLOAD_SIZE))
    {
        return false;
    }
    m_poIndicationThread.reset(LUD_NEW CCorvexSimIndicationThread(*this, oStream));
    if (!m_poIndicationThread->Start())
    {
        m_poIndicationThread.reset();
        return false;
    }
    return true;
}

void CCorvexSim::StopIndications()
{
    std::lock_guard<std::mutex> oLife(m_oLifeMutex);
    m_poIndicationThread.reset();
}

bool CCorvexSim::WaitIndicationsDone(uint32_t nMilliseconds)
{
    // The pointer is read under the life mutex, but the wait runs outside it. Returns false when
    // no stream runs or the done event is not signalled within nMilliseconds.
    CCorvexSimIndicationThread* poThread;
    {
        std::lock_guard<std::mutex> oLife(m_oLifeMutex);
        poThread = m_poIndicationThread.get();
    }
    if (poThread == nullptr)
    {
        return false;
    }
    // The event stays signalled for the next caller.
    if (!poThread->GetDoneEvent().Wait(nMilliseconds))
    {
        return false;
    }
    poThread->GetDoneEvent().Signal();
    return true;
}

std::vector<CCorvexSimConnectionInfo> CCorvexSim::GetConnections() const
{
    std::vector<CCorvexSimConnectionInfo> oInfos;
    // A snapshot of each connection's counters, taken under the connection mutex so the list
    // cannot change meanwhile.
    std::lock_guard<std::mutex> oGuard(m_oConnectionMutex);
    for (const auto& oEntry : m_oConnections)
    {
        const CCorvexSimConnection& oConnection = *oEntry.second;
        CCorvexSimConnectionInfo oInfo;
        oInfo.m_nId = oConnection.GetId();
        oInfo.m_strPeerAddress = oConnection.GetPeerAddress();
        oInfo.m_nPeerPort = oConnection.GetPeerPort();
        oInfo.m_nBytesReceived = oConnection.GetBytesReceived();
        oInfo.m_nBytesSent = oConnection.GetBytesSent();
        oInfo.m_nSendCalls = oConnection.GetSendCalls();
        oInfo.m_nQueuedBytes = oConnection.GetOutputSize();
        oInfo.m_nDroppedTelegrams = oConnection.GetDroppedTelegrams();
        oInfo.m_nDroppedBytes = oConnection.GetDroppedBytes();
        oInfos.push_back(oInfo);
    }
    return oInfos;
}

size_t CCorvexSim::GetConnectionCount() const
{
    std::lock_guard<std::mutex> oGuard(m_oConnectionMutex);
    // Returns the count Report keeps after the observers have run, which can lag behind
    // m_oConnections.
    return m_nReportedConnections;
}

bool CCorvexSim::WaitForConnectionCount(size_t nCount, uint32_t nMilliseconds) const
{
    std::unique_lock<std::mutex> oGuard(m_oConnectionMutex);
    // Waits for exactly nCount, not at least nCount. With LUD_INFINITE it waits without a time
    // limit and then returns true.
    auto bReached = [this, nCount] { return m_nReportedConnections == nCount; };
    if (nMilliseconds == LUD_INFINITE)
    {
        m_oConnectionsChanged.wait(oGuard, bReached);
        return true;
    }
    return m_oConnectionsChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds), bReached);
}

bool CCorvexSim::CloseConnection(uint32_t nConnection)
{
    {
        std::lock_guard<std::mutex> oGuard(m_oConnectionMutex);
        auto it = m_oConnections.find(nConnection);
        if (it == m_oConnections.end())
        {
            return false;
        }
        // Only flags the connection. The serving thread closes it after the wake, so it may still
        // be listed when this returns true.
        it->second->RequestClose();
    }
    WakeServer();
    return true;
}

void CCorvexSim::DeliverReceived(const void* pData, size_t nLength, std::string& strAnswers)
{
    // Bytes go through the same framing, answering and log as socket data. A connection with id 0
    // and no socket is made once and keeps its framer between calls, so a frame split over two
    // calls is still answered. Only the bytes of each answer are appended.
    if (!m_poOffline)
    {
        m_poOffline.reset(LUD_NEW CCorvexSimConnection(0, -1, "offline", 0));
    }
    CCorvexSimFramer& oFramer = m_poOffline->GetFramer();
    CCorvexSimAnswer oAnswer;
    CCorvexSimRequest oRequest;
    const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
    while (nLength != 0)
    {
        // The framer takes one read's worth at a time, as from a socket.
        const size_t nBlock = std::min(nLength, CCorvexSimFramer::READ_CHUNK);
        oFramer.Append(pBytes, nBlock);
        pBytes += nBlock;
        nLength -= nBlock;
        const uint8_t* pFrame = nullptr;
        size_t nFrame = 0;
        while (oFramer.Next(pFrame, nFrame))
        {
            OnFrame(*m_poOffline, pFrame, nFrame, oAnswer, oRequest);
            strAnswers += oAnswer.m_strBytes;
            Record(oRequest);
        }
    }
}

void CCorvexSim::OnConnected(const std::shared_ptr<CCorvexSimConnection>& poConnection)
{
    {
        std::lock_guard<std::mutex> oGuard(m_oConnectionMutex);
        // Listed before the observers run, so data queued to this id from an observer reaches the
        // connection.
        m_oConnections[poConnection->GetId()] = poConnection;
    }
    m_oConnectedEvent.Signal();
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "client " << poConnection->GetId() << " connected from " << poConnection->GetPeerAddress() << ":"
                        << poConnection->GetPeerPort());
    Report(poConnection->GetId(), true);
}

void CCorvexSim::OnDisconnected(const std::shared_ptr<CCorvexSimConnection>& poConnection)
{
    {
        std::lock_guard<std::mutex> oGuard(m_oConnectionMutex);
        // Removed before the observers learn of it, so nothing more is queued on it after that
        // point.
        m_oConnections.erase(poConnection->GetId());
    }
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "client " << poConnection->GetId() << " disconnected");
    Report(poConnection->GetId(), false);
}

void CCorvexSim::Report(uint32_t nConnection, bool bConnected)
{
    // The observers are copied, then called without the mutex, so an observer may itself call
    // AddConnectionObserver or SetRequestObserver.
    std::vector<std::shared_ptr<const FConnectionObserver>> oObservers;
    {
        std::lock_guard<std::mutex> oGuard(m_oObserverMutex);
        oObservers = m_oConnectionObservers;
    }
    for (const auto& poObserver : oObservers)
    {
        (*poObserver)(nConnection, bConnected);
    }
    // Counted only now, so that a waiter on the count sees the observers done.
    {
        std::lock_guard<std::mutex> oGuard(m_oConnectionMutex);
        if (bConnected)
        {
            ++m_nReportedConnections;
        }
        else
        {
            --m_nReportedConnections;
        }
    }
    m_oConnectionsChanged.notify_all();
}

void CCorvexSim::Record(CCorvexSimRequest& oRequest)
{
    // The log index is set in the request before the observer sees it.
    oRequest.m_nIndex = m_oLog.Add(oRequest);
    std::shared_ptr<const FRequestObserver> poObserver;
    {
        std::lock_guard<std::mutex> oGuard(m_oObserverMutex);
        poObserver = m_poRequestObserver;
    }
    if (poObserver)
    {
        (*poObserver)(oRequest);
    }
}

void CCorvexSim::OnFrame(CCorvexSimConnection& oConnection, const uint8_t* pFrame, size_t nLength,
                         CCorvexSimAnswer& oAnswer, CCorvexSimRequest& oRequest)
{
    // Answer and request are reset for each frame, because the callers reuse them. An answer left
    // empty sends nothing.
    oAnswer.Clear();
    oRequest = CCorvexSimRequest();
    oRequest.m_nConnection = oConnection.GetId();
    oRequest.m_nFrameLength = nLength;
    // What the log keeps of a frame that is not answered.
    const size_t nKept = std::min(nLength, CCorvexSimRequestLog::FRAME_PREFIX);
    if (!m_oParsed.Parse(pFrame, nLength))
    {
        // Shorter than a telegram: nothing to answer, the stream goes on
        // with the next frame.
        oRequest.m_bFrameOK = false;
        oRequest.m_strFrame.assign(reinterpret_cast<const char*>(pFrame), nKept);
        LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                  "client " << oRequest.m_nConnection << ": frame of " << nLength << " bytes discarded");
        return;
    }
    oRequest.m_nCommand = m_oParsed.GetCommand();
    oRequest.m_nNumber = m_oParsed.GetNumber();
    oRequest.m_strPayload = m_oParsed.GetPayload();
    if (!m_oParsed.CheckOK())
    {
        oRequest.m_bCheckOK = false;
        oRequest.m_strFrame.assign(reinterpret_cast<const char*>(pFrame), nKept);
        LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                  "client " << oRequest.m_nConnection << ": request 0x" << std::hex << oRequest.m_nCommand
                            << std::dec << " with wrong check byte discarded");
        return;
    }
    if (m_oParsed.IsConfirmation())
    {
        // A confirmation from a client answers nothing of ours.
        return;
    }

    CCorvexSimFault oFault;
    // TakeFault uses up one time even when no confirmation follows, for example when the handler
    // clears m_bSend.
    const bool bFault = TakeFault(oRequest.m_nCommand, oFault);
    // A closing fault sends only m_strBefore and skips the handler; the request is still logged by
    // the caller.
    if (bFault && oFault.m_bClose)
    {
        oAnswer.m_strBytes = oFault.m_strBefore;
        oAnswer.m_nDelayMs = oFault.m_nDelayMs;
        oAnswer.m_bClose = true;
        return;
    }

    CCorvexSimReply oReply;
    const std::shared_ptr<const FCorvexSimHandler> poHandler = m_oHandlers.Find(oRequest.m_nCommand);
    if (poHandler)
    {
        (*poHandler)(oRequest, oReply);
    }
    else
    {
        // A command with no handler is still confirmed, carrying the failure return byte.
        oReply.m_nReturn = CCorvexSimDevice::RETURN_FAILED;
    }
    if (!oReply.m_bSend || (bFault && oFault.m_bNoReply))
    {
        return;
    }

    BuildConfirmation(oRequest, oReply, bFault ? &oFault : nullptr, oAnswer);
}

void CCorvexSim::BuildConfirmation(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply,
                                   const CCorvexSimFault* poFault, CCorvexSimAnswer& oAnswer)
{
    // The confirmation is the request's command with CONFIRMATION_BIT set and the request's
    // number. A fault's m_nReplyCommand of 0 or more takes precedence over m_bWrongCommand.
    uint16_t nWord = static_cast<uint16_t>(oRequest.m_nCommand | CGatewayTelegram::CONFIRMATION_BIT);
    int16_t nNumber = oRequest.m_nNumber;
    uint8_t nReturn = oReply.m_nReturn;
    bool bEmpty = false;
    if (poFault != nullptr)
    {
        if (poFault->m_nReplyCommand >= 0)
        {
            nWord = static_cast<uint16_t>(poFault->m_nReplyCommand);
        }
        else if (poFault->m_bWrongCommand)
        {
            // Inverts the low 8 bits: command 0x0012 becomes 0x00ED before the confirmation bit is
            // added.
            nWord = static_cast<uint16_t>((oRequest.m_nCommand ^ 0x00FF) | CGatewayTelegram::CONFIRMATION_BIT);
        }
        if (poFault->m_nReplyNumber >= 0)
        {
            nNumber = static_cast<int16_t>(static_cast<uint16_t>(poFault->m_nReplyNumber));
        }
        if (poFault->m_nReturnByte >= 0)
        {
            nReturn = static_cast<uint8_t>(poFault->m_nReturnByte);
        }
        bEmpty = poFault->m_bEmptyPayload;
    }
    // The payload is the return byte followed by the handler's data, cut to MAX_PAYLOAD_SIZE - 1
    // so the whole fits MAX_PAYLOAD_SIZE. An empty-payload fault sends no return byte at all.
    std::string& strPayload = oReply.m_strData;
    if (bEmpty)
    {
        strPayload.clear();
    }
    else
    {
        // A handler's data beyond what the length field can describe is cut.
        if (strPayload.size() > CGatewayTelegram::MAX_PAYLOAD_SIZE - 1)
        {
            strPayload.resize(CGatewayTelegram::MAX_PAYLOAD_SIZE - 1);
        }
        strPayload.insert(strPayload.begin(), static_cast<char>(nReturn));
    }
    m_oConfirmation.Set(nWord, nNumber, strPayload.data(), strPayload.size());
    m_oConfirmation.Serialize(m_strConfirmation);
    if (poFault != nullptr && poFault->m_bWrongCheck)
    {
        // Inverts every bit of the last byte of the serialized confirmation.
        m_strConfirmation.back() = static_cast<char>(m_strConfirmation.back() ^ 0xFF);
    }
    if (poFault != nullptr)
    {
        // m_strBefore goes ahead of the confirmation, and a duplicate fault appends the same bytes
        // twice.
        oAnswer.m_strBytes = poFault->m_strBefore;
        oAnswer.m_nDelayMs = poFault->m_nDelayMs;
    }
    oAnswer.m_strBytes += m_strConfirmation;
    if (poFault != nullptr && poFault->m_bDuplicate)
    {
        oAnswer.m_strBytes += m_strConfirmation;
    }
    if (poFault != nullptr && poFault->m_nFloodCount != 0)
    {
        CCorvexSimFlood& oFlood = oAnswer.m_oFlood;
        oFlood.m_nLeft = poFault->m_nFloodCount;
        oFlood.m_nCommand = nWord;
        // Flood numbers start at the request number plus 0x8000, modulo 2^16: request 5 starts at
        // 0x8005, and request 0x9000 starts at 0x1000.
        oFlood.m_nNextNumber = static_cast<uint16_t>(static_cast<uint16_t>(oRequest.m_nNumber) + 0x8000u);
        // The flood payload is capped at MAX_PAYLOAD_SIZE, and when it is not empty its first byte
        // is set to 0 as the return byte.
        oFlood.m_strPayload.assign(std::min<size_t>(poFault->m_nFloodPayloadBytes, CGatewayTelegram::MAX_PAYLOAD_SIZE),
                                   '\x5A');
        if (!oFlood.m_strPayload.empty())
        {
            oFlood.m_strPayload[0] = 0;  // return byte: success
        }
    }
}
