// Send path of a TCP/IP connection: one sender at a time, each send bounded
// by the send time-out, and a connection whose peer takes nothing dropped.
//
// Notes:
// - A send that times out drops the connection and returns without waiting
//   for the read thread to end it: its caller may hold a lock that the read
//   thread's report of the lost connection needs (a monitor client's send
//   lock, a script lock), and waiting would hold both up for another
//   time-out. Until the read thread has ended it, the connection stays in
//   state 4, and a send there answers "not connected", as it will after.
// - The time a peer has taken nothing counts across sends (CLudSendStall),
//   so a peer that reads nothing is dropped one send time-out after it
//   stopped, however the socket's room changes in between.
#include "ludtcpipbase.h"

#include <errno.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

#include "ludtcpipdeadline.h"
#include "ludtcpipreadthread.h"
#include "ludtracesite.h"

using ludtcpip::DeadlineAfter;
using ludtcpip::WaitFor;

namespace
{
// How often a send that waits for room looks whether the peer took
// anything: an eighth of the send time-out, between 10 ms and 1 s.
uint32_t SendLookPeriod(uint32_t nTimeoutMs)
{
    return std::clamp<uint32_t>(nTimeoutMs / 8, 10, 1000);
}
}  // namespace

CLudTCPIPBase::EResult CLudTCPIPBase::SendStateResult(int32_t nState) const
{
    switch (nState)
    {
    case STATE_CONNECTED:
        return RESULT_OK;
    case STATE_NOT_INITIALIZED:
        return RESULT_NOT_INITIALIZED;
    case STATE_DISCONNECTED:
        return RESULT_NOT_CONNECTED;
    case STATE_DISCONNECTING:
        // Dropped by a send that timed out: gone for every later send.
        return m_bSendDropped.load() ? RESULT_NOT_CONNECTED : RESULT_NOT_ALLOWED;
    default:
        return RESULT_NOT_ALLOWED;
    }
}

CLudTCPIPBase::EResult CLudTCPIPBase::Send(const void* pData, uint32_t nLength)
{
    const EResult nStateResult = SendStateResult(m_nState.load());
    if (nStateResult != RESULT_OK)
    {
        return nStateResult;
    }
    if (pData == nullptr && nLength > 0)
    {
        return RESULT_FAILURE;
    }
    const char* pBytes = static_cast<const char*>(pData);
    if (m_nSocketType.load() != SOCKET_UDP || m_bActive.load())
    {
        return SendStream(pBytes, nLength);
    }
    // A datagram goes whole or not at all, and only this host's buffer can hold it up.
    CSocketUse oUse(*this);
    const int hSocket = oUse.Get();
    if (hSocket < 0)
    {
        return RESULT_FAILURE;
    }
    sockaddr_in oPeer{};
    socklen_t nPeerLength;
    {
        CLudLock oLock(m_oPeerMutex);
        oPeer = m_oPeerAddress;
        nPeerLength = static_cast<socklen_t>(m_nPeerAddressLength);
    }
    for (;;)
    {
        const ssize_t nSent =
            sendto(hSocket, pBytes, nLength, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&oPeer), nPeerLength);
        if (nSent < 0 && errno == EINTR)
        {
            continue;
        }
        return nSent == static_cast<ssize_t>(nLength) ? RESULT_OK : RESULT_FAILURE;
    }
}

CLudTCPIPBase::EResult CLudTCPIPBase::SendStream(const char* pBytes, uint32_t nLength)
{
    const uint32_t nTimeout = m_nSendTimeoutMs.load();
    const auto oDeadline = DeadlineAfter(nTimeout);
    // Another sender holding the lock for long is held by the same peer; it
    // gives up by its own deadline, which comes before this one.
    if (m_oSendMutex.Lock(WaitFor(oDeadline)) != 0)
    {
        return RESULT_TIMEOUT;
    }
    // The sender before may have dropped the connection.
    EResult nResult = SendStateResult(m_nState.load());
    if (nResult == RESULT_OK)
    {
        m_oSendStall.Begin(m_nConnections.load());
        CSocketUse oUse(*this);
        uint32_t nDone = 0;
        nResult = oUse.Get() < 0 ? RESULT_FAILURE : SendUntil(oUse.Get(), pBytes, nLength, nDone, oDeadline);
        if (nResult == RESULT_TIMEOUT)
        {
            DropAfterSendTimeout(oUse.Get(), nDone, nLength);
        }
    }
    m_oSendMutex.Unlock();
    return nResult;
}

CLudTCPIPBase::EResult CLudTCPIPBase::SendUntil(int hSocket, const char* pBytes, uint32_t nLength, uint32_t& nDone,
                                                std::chrono::steady_clock::time_point oDeadline)
{
    while (nDone < nLength)
    {
        const ssize_t nSent = send(hSocket, pBytes + nDone, nLength - nDone, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (nSent >= 0)
        {
            nDone += static_cast<uint32_t>(nSent);
            m_oSendStall.Written(static_cast<uint64_t>(nSent));
            continue;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
        {
            return RESULT_FAILURE;
        }
        // No room: the wait ends at this send's deadline, or earlier when the
        // peer has taken nothing for the time-out.
        const auto tNow = std::chrono::steady_clock::now();
        auto oWaitUntil = oDeadline;
        int nQueued = 0;
        if (ioctl(hSocket, SIOCOUTQ, &nQueued) == 0 && nQueued >= 0)
        {
            oWaitUntil = std::min(oWaitUntil, m_oSendStall.OnWait(static_cast<uint64_t>(nQueued), tNow,
                                                                   m_nSendTimeoutMs.load()));
        }
        if (tNow >= oWaitUntil)
        {
            return RESULT_TIMEOUT;
        }
        // The queue is looked at again now and then: what the peer takes
        // meanwhile starts its time afresh.
        const uint32_t nLeft = std::min(WaitFor(oWaitUntil), SendLookPeriod(m_nSendTimeoutMs.load()));
        // Room, an error or a hang-up (also from a Disconnect's shutdown): the next send tells which.
        pollfd oWait = {hSocket, POLLOUT, 0};
        if (poll(&oWait, 1, nLeft == LUD_INFINITE ? -1 : static_cast<int>(std::min<uint32_t>(nLeft, INT_MAX))) < 0 &&
            errno != EINTR)
        {
            return RESULT_FAILURE;
        }
    }
    return RESULT_OK;
}

void CLudTCPIPBase::DropAfterSendTimeout(int hSocket, uint32_t nDone, uint32_t nLength)
{
    int32_t nState = STATE_CONNECTED;
    // Marked before the claim, so that a send that sees state 4 finds the mark.
    m_bSendDropped.store(true);
    if (!m_nState.compare_exchange_strong(nState, STATE_DISCONNECTING))
    {
        // A Disconnect or the read thread is ending it already.
        m_bSendDropped.store(false);
        return;
    }
    LUD_TRACE(m_oTrace, CLudTrace::ERROR,
              "Send-Timeout, TCP/IP-Address=" << m_strIPAddress << ",Port=" << m_nPort << ",Timeout="
                                              << m_nSendTimeoutMs.load() << ",sent " << nDone << " of " << nLength
                                              << " bytes: the connection is closed");
    shutdown(hSocket, SHUT_RDWR);
    m_poReadThread->Wake();
}
