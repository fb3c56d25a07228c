// Read thread: receives from the connected socket until the connection ends,
// then closes the socket and reports the end.
#include "ludtcpipreadthread.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "ludtracesite.h"

CLudTCPIPBase::CReadThread::CReadThread(CLudTCPIPBase* poOwner) : m_poOwner(poOwner)
{
    // The eventfd is non-blocking, so neither a wake-up write to a full counter nor a draining
    // read can block. When it cannot be made, errno is kept for GetSetupError and IsUsable reports
    // false.
    m_hWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_hWake < 0)
    {
        m_nSetupError = errno;
    }
}

CLudTCPIPBase::CReadThread::~CReadThread()
{
    // Terminate sets the flag and wakes both the wait for data and the wait for a start, so that
    // Run can leave its loop. The eventfd is closed last.
    Terminate();
    Stop();
    if (m_hWake >= 0)
    {
        close(m_hWake);
    }
}

void CLudTCPIPBase::CReadThread::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    m_oStartReading.SetName(CLudTrace::JoinName("m_oStartReading", &m_oTrace).c_str());
}

void CLudTCPIPBase::CReadThread::StartReading()
{
    {
        std::lock_guard<std::mutex> oGuard(m_oHoldingMutex);
        // The count is raised before the signal, so Run sees a held connection once it wakes. A
        // StartReading made inside the last OnConnectionState(false) raises m_nStarted to 2 while
        // m_nEnded is still 0; once the report returns, m_nEnded becomes 1 and Run serves again
        // without waiting.
        ++m_nStarted;
    }
    m_oStartReading.Signal();
}

void CLudTCPIPBase::CReadThread::Wake()
{
    // Each 8-byte write adds to the counter, and poll reports the descriptor readable until the
    // counter is read.
    const uint64_t nOne = 1;
    if (m_hWake >= 0 && write(m_hWake, &nOne, sizeof(nOne)) < 0)
    {
        // The counter is full, so the thread is woken already.
    }
}

void CLudTCPIPBase::CReadThread::Terminate()
{
    // The flag is stored before the wakes, so a thread woken by either of them sees it.
    m_bTerminate.store(true);
    Wake();
    m_oStartReading.Signal();
}

bool CLudTCPIPBase::CReadThread::WaitIdle(uint32_t nMilliseconds)
{
    if (IsCurrentThread())
    {
        // Only this thread raises m_nEnded, so waiting here from inside it could never end.
        return true;
    }
    std::unique_lock<std::mutex> oGuard(m_oHoldingMutex);
    // The predicate is checked under the mutex. It guards against spurious wake-ups, and wait_for
    // returns its value at the time-out, so false means a connection is still held.
    auto bIdle = [this] { return m_nEnded == m_nStarted; };
    if (nMilliseconds == LUD_INFINITE)
    {
        m_oHoldingChanged.wait(oGuard, bIdle);
        return true;
    }
    return m_oHoldingChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds), bIdle);
}

void CLudTCPIPBase::CReadThread::Run()
{
    s_poReadingConnection = m_poOwner;
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG2, "Main loop of read thread is running now." << LUD_FILE_LINE);
    const std::vector<CLudEvent*> oWaitFor = {&m_oStartReading, &GetStopEvent()};
    for (;;)
    {
        bool bHolding;
        {
            std::lock_guard<std::mutex> oGuard(m_oHoldingMutex);
            // A connection is held while more were handed over than ended.
            bHolding = m_nEnded < m_nStarted;
        }
        if (bHolding)
        {
            // Even when terminating: the connection is ended and reported.
            ServeConnection();
            continue;
        }
        if (m_bTerminate.load())
        {
            break;
        }
        // StartReading and Terminate both signal m_oStartReading, and after every wake the counts
        // and the flag are looked at again.
        CLudEvent::WaitAny(oWaitFor, LUD_INFINITE);
    }
}

void CLudTCPIPBase::CReadThread::ServeConnection()
{
    const bool bUDP = m_poOwner->m_nSocketType.load() == SOCKET_UDP;
    const SLudTCPIPTimings& oTimings = m_poOwner->m_oTimings;
    // The read size follows the socket type and the framing. recvfrom cuts a datagram longer than
    // nSize down to nSize.
    const size_t nSize = bUDP                                     ? oTimings.m_nUDPReadSize
                         : m_poOwner->m_nLengthFieldSize.load() != 0 ? oTimings.m_nFramedTCPReadSize
                                                                     : oTimings.m_nTCPReadSize;
    if (m_strBuffer.size() != nSize)
    {
        m_strBuffer.resize(nSize);
    }
    char* pBuffer = &m_strBuffer[0];
    // The handle is read once: while this thread holds a connection, only it closes the socket, at
    // the end of this method.
    const int hSocket = m_poOwner->m_hSocket.load();
    const int nPeriod = static_cast<int>(m_poOwner->m_oTimings.m_nSelectPeriodMs);
    for (;;)
    {
        // The state is checked every round, so a Disconnect that changes it, followed by a wake,
        // ends the loop.
        if (m_bTerminate.load() || m_poOwner->m_nState.load() != STATE_CONNECTED)
        {
            break;
        }
        ssize_t nReceived;
        if (bUDP)
        {
            sockaddr_in oSender{};
            socklen_t nSenderLength = sizeof(oSender);
            // Receives never block; the waiting is done by poll, which the eventfd can interrupt.
            nReceived = recvfrom(hSocket, pBuffer, nSize, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&oSender),
                                 &nSenderLength);
            if (nReceived > 0)
            {
                m_poOwner->SetPeerAddress(oSender, static_cast<int32_t>(nSenderLength));
            }
        }
        else
        {
            nReceived = recv(hSocket, pBuffer, nSize, MSG_DONTWAIT);
        }
        if (nReceived > 0)
        {
            // OnReceive returns false, for example, for a frame over the limit, and that ends the
            // connection.
            if (!m_poOwner->OnReceive(pBuffer, static_cast<uint32_t>(nReceived)))
            {
                break;
            }
            continue;
        }
        if (nReceived <= 0 && m_poOwner->m_nState.load() != STATE_CONNECTED)
        {
            // Disconnect shut the socket down: not the peer's doing.
            break;
        }
        if (nReceived == 0)
        {
            // A TCP peer closed; for UDP an empty datagram ends the connection as well.
            LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
                      "recv: connection has been gracefully closed for socket 0x" << std::hex << hSocket
                                                                                  << LUD_FILE_LINE);
            break;
        }
        // errno is saved at once, before the trace calls that follow can change it.
        int nError = errno;
        if (nError == EINTR)
        {
            continue;
        }
        if (nError != EAGAIN && nError != EWOULDBLOCK)
        {
            LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                      "recv failed for socket 0x" << std::hex << hSocket << ", WSA-RC=0x" << nError);
            break;
        }
        // The wait is bounded by the select period, so the state is looked at again at least every
        // nPeriod ms even without a wake.
        pollfd aoWait[2] = {{hSocket, POLLIN, 0}, {m_hWake, POLLIN, 0}};
        const int nReady = poll(aoWait, 2, nPeriod);
        if (nReady < 0)
        {
            nError = errno;
            if (nError == EINTR)
            {
                continue;
            }
        }
        else if ((aoWait[0].revents & POLLNVAL) != 0)
        {
            // POLLNVAL means the descriptor is not open. It is traced as EBADF and ends the
            // connection.
            nError = EBADF;
        }
        else
        {
            if ((aoWait[1].revents & POLLIN) != 0)
            {
                uint64_t nCount = 0;
                // The counter is drained, so the next poll does not return at once because of an
                // old wake.
                if (read(m_hWake, &nCount, sizeof(nCount)) < 0)
                {
                    // Another read took it.
                }
            }
            // Data, an error or a hang-up: the next receive tells which.
            continue;
        }
        LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                  "select failed for socket 0x" << std::hex << hSocket << ", WSA-RC=0x" << nError);
        break;
    }
    // The socket is closed before the report, so a Connect made inside the report finds it closed.
    // m_nEnded is raised only after the report returns, so WaitIdle in other threads waits past
    // the report.
    m_poOwner->CloseSocket();
    m_poOwner->OnConnectionState(false, -1);
    {
        std::lock_guard<std::mutex> oGuard(m_oHoldingMutex);
        ++m_nEnded;
    }
    m_oHoldingChanged.notify_all();
}
