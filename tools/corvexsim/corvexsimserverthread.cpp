// Stand-in gateway: serving thread with its poll loop.
#include "corvexsimserverthread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "corvexsim.h"
#include "corvexsimconnection.h"
#include "ludnew.h"
#include "ludtracesite.h"

using std::chrono::steady_clock;

// Only stores the sim and the two descriptors; the destructor closes the listening socket but
// never the wake descriptor.
CCorvexSimServerThread::CCorvexSimServerThread(CCorvexSim& oSim, int nListenSocket, int nWakeFd)
    : m_roSim(oSim), m_nListenSocket(nListenSocket), m_nWakeFd(nWakeFd)
{
}

CCorvexSimServerThread::~CCorvexSimServerThread()
{
    // RequestStop comes first so that a loop asleep in poll wakes and sees the stop event; Stop
    // then waits for the loop to end.
    RequestStop();
    Stop();
    // Run closes the connections on its way out; these are left when it never ran.
    CloseAll();
    ::close(m_nListenSocket);
}

void CCorvexSimServerThread::RequestStop()
{
    // The stop event is set before the wake, so the IsStopRequested check at the top of the next
    // round already sees it when poll returns.
    GetStopEvent().Signal();
    m_roSim.WakeServer();
}

void CCorvexSimServerThread::DrainWake()
{
    uint64_t nValue = 0;
    // Reading the eventfd's 8-byte counter resets it, so poll no longer reports it readable until
    // the next wake.
    ssize_t nRead = ::read(m_nWakeFd, &nValue, sizeof(nValue));
    (void)nRead;
}

void CCorvexSimServerThread::RefreshStreamCut()
{
    // The cut is copied only when the sim's generation changes, and each change reseeds the
    // generator from the cut's seed, so a RANDOM cut with the same seed gives the same sequence of
    // piece sizes.
    const uint32_t nGeneration = m_roSim.GetStreamCutGeneration();
    if (nGeneration != m_nCutGeneration)
    {
        m_nCutGeneration = nGeneration;
        m_oCut = m_roSim.GetStreamCut();
        m_oRandom.seed(m_oCut.m_nSeed);
    }
}

size_t CCorvexSimServerThread::NextPieceSize(size_t nAvailable)
{
    // A piece size of 0 counts as 1, so FIXED and RANDOM send at least one byte. Example: with
    // piece size 10 and 25 bytes queued, FIXED gives 10, and RANDOM draws from 1 to 10 and caps
    // the draw at the queued bytes.
    const size_t nPiece = std::max<size_t>(1, m_oCut.m_nPieceSize);
    switch (m_oCut.m_eMode)
    {
    case CCorvexSimStreamCut::FIXED:
        return std::min(nAvailable, nPiece);
    case CCorvexSimStreamCut::RANDOM:
    {
        std::uniform_int_distribution<size_t> oDistribution(1, nPiece);
        return std::min(nAvailable, oDistribution(m_oRandom));
    }
    case CCorvexSimStreamCut::WHOLE:
    default:
        return nAvailable;
    }
}

bool CCorvexSimServerThread::Flush(CCorvexSimConnection& oConnection, steady_clock::time_point tNow, bool bHeld)
{
    // Nothing is written while the sim holds output, unless the connection is closing so that its
    // last bytes still go out. Nothing is written either before a cut stream's gap has passed.
    // Both cases return true, so the connection stays open.
    if ((bHeld && !oConnection.m_bCloseWhenDrained) || oConnection.m_tNextSend > tNow)
    {
        return true;
    }
    const bool bCut = m_oCut.m_eMode != CCorvexSimStreamCut::WHOLE;
    bool bWrote = false;
    bool bOK = true;
    const char* pData = nullptr;
    size_t nLength = 0;
    // Pieces go out until the queue is empty, the socket takes less than a whole piece, or a gap
    // has to pass.
    while (oConnection.GetSendData(pData, nLength))
    {
        const size_t nPiece = NextPieceSize(nLength);
        // MSG_NOSIGNAL turns a write to a peer that has closed into an EPIPE error instead of
        // SIGPIPE; that error makes bOK false, and the caller closes the connection.
        const ssize_t nSent = ::send(oConnection.GetSocket(), pData, nPiece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (nSent < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            // Only a full socket counts as success; any other error returns false.
            bOK = errno == EAGAIN || errno == EWOULDBLOCK;
            break;
        }
        oConnection.Sent(static_cast<size_t>(nSent));
        bWrote = true;
        // With a cut and a gap, at most one piece is sent per due time. m_tNextSend is counted
        // from this round's tNow, and the poll loop turns it into a deadline instead of asking for
        // POLLOUT.
        if (bCut && m_oCut.m_nGapMicroseconds != 0)
        {
            oConnection.m_tNextSend = tNow + std::chrono::microseconds(m_oCut.m_nGapMicroseconds);
            break;
        }
        if (static_cast<size_t>(nSent) < nPiece)
        {
            break;  // the socket is full; poll says when it takes more
        }
    }
    // exchange clears the flag that a waiting stream thread set, so the space event is signalled
    // once per request, and only after bytes have actually left a queue.
    if (bWrote && m_roSim.m_bSpaceWanted.exchange(false))
    {
        m_roSim.m_oSpaceEvent.Signal();
    }
    return bOK;
}

void CCorvexSimServerThread::RunDueDelayed(steady_clock::time_point tNow)
{
    // Due entries are handled and erased in place, so i moves on only past entries that are not
    // yet due. An entry whose connection id is no longer in the list is erased without effect.
    for (size_t i = 0; i < m_oDelayed.size();)
    {
        CDelayed& oDelayed = m_oDelayed[i];
        if (oDelayed.m_tDue > tNow)
        {
            ++i;
            continue;
        }
        for (const auto& poConnection : m_oConnections)
        {
            if (poConnection->GetId() != oDelayed.m_nConnection)
            {
                continue;
            }
            if (!oDelayed.m_strBytes.empty())
            {
                // The SIZE_MAX limit queues the bytes whatever the queue already holds.
                poConnection->Queue(oDelayed.m_strBytes.data(), oDelayed.m_strBytes.size(), SIZE_MAX);
            }
            if (oDelayed.m_bClose)
            {
                poConnection->m_bCloseWhenDrained = true;
            }
            break;
        }
        m_oDelayed.erase(m_oDelayed.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CCorvexSimServerThread::Apply(CCorvexSimConnection& oConnection, CCorvexSimAnswer& oAnswer)
{
    // The flood moves to the connection by swap, and any flood already running there is replaced.
    // The answer's copy is then zeroed, so the reused m_oAnswer carries no flood into the next
    // frame.
    if (oAnswer.m_oFlood.m_nLeft != 0)
    {
        std::swap(oConnection.m_oFlood, oAnswer.m_oFlood);
        oAnswer.m_oFlood.m_nLeft = 0;
    }
    // An answer with neither bytes nor a close needs nothing further, so its delay is ignored.
    if (oAnswer.m_strBytes.empty() && !oAnswer.m_bClose)
    {
        return;
    }
    // Only the connection's id is kept, so a connection closed before the due time is simply not
    // found by RunDueDelayed.
    if (oAnswer.m_nDelayMs != 0)
    {
        CDelayed oDelayed;
        oDelayed.m_tDue = steady_clock::now() + std::chrono::milliseconds(oAnswer.m_nDelayMs);
        oDelayed.m_nConnection = oConnection.GetId();
        oDelayed.m_strBytes = oAnswer.m_strBytes;
        oDelayed.m_bClose = oAnswer.m_bClose;
        m_oDelayed.push_back(std::move(oDelayed));
        return;
    }
    if (!oAnswer.m_strBytes.empty())
    {
        // The serving thread itself: no limit (reading pauses instead), no wake.
        oConnection.Queue(oAnswer.m_strBytes.data(), oAnswer.m_strBytes.size(), SIZE_MAX);
    }
    if (oAnswer.m_bClose)
    {
        oConnection.m_bCloseWhenDrained = true;
    }
}

void CCorvexSimServerThread::FeedFlood(CCorvexSimConnection& oConnection)
{
    CCorvexSimFlood& oFlood = oConnection.m_oFlood;
    // A flood only tops up the output. Nothing is added while the output holds FLOOD_BATCH_BYTES
    // or more, and each batch grows until it reaches that size. The queue therefore stays under
    // about twice that size plus one telegram, and m_nNextNumber counts on across batches.
    if (oFlood.m_nLeft == 0 || oConnection.GetOutputSize() >= FLOOD_BATCH_BYTES)
    {
        return;
    }
    // The member string is reused so that its capacity is kept from one batch to the next.
    m_strFloodBatch.clear();
    while (oFlood.m_nLeft != 0 && m_strFloodBatch.size() < FLOOD_BATCH_BYTES)
    {
        CCorvexSimFramer::AppendTelegram(m_strFloodBatch, oFlood.m_nCommand, oFlood.m_nNextNumber++,
                                         oFlood.m_strPayload.data(), oFlood.m_strPayload.size());
        --oFlood.m_nLeft;
    }
    oConnection.Queue(m_strFloodBatch.data(), m_strFloodBatch.size(), SIZE_MAX);
}

bool CCorvexSimServerThread::IsReadPaused(const CCorvexSimConnection& oConnection)
{
    // Reading pauses while the connection is closing, while its output is at READ_PAUSE_LIMIT or
    // more, or while a flood still owes telegrams.
    return oConnection.m_bCloseWhenDrained || oConnection.GetOutputSize() >= READ_PAUSE_LIMIT ||
           oConnection.m_oFlood.m_nLeft != 0;
}

void CCorvexSimServerThread::ProcessFrames(CCorvexSimConnection& oConnection)
{
    CCorvexSimFramer& oFramer = oConnection.GetFramer();
    const uint8_t* pFrame = nullptr;
    size_t nFrame = 0;
    // Frames left over while paused wait in the framer until the output drains.
    while (!IsReadPaused(oConnection) && oFramer.Next(pFrame, nFrame))
    {
        // OnFrame fills the reused m_oAnswer and m_oRequest, and Apply carries out the answer
        // before Record runs. An answer that is not delayed is therefore already queued when its
        // request is logged.
        m_roSim.OnFrame(oConnection, pFrame, nFrame, m_oAnswer, m_oRequest);
        Apply(oConnection, m_oAnswer);
        m_roSim.Record(m_oRequest);
    }
    if (oConnection.m_bCloseWhenDrained)
    {
        // A closing gateway takes no more requests.
        oFramer.Clear();
    }
}

bool CCorvexSimServerThread::ReadClient(CCorvexSimConnection& oConnection)
{
    CCorvexSimFramer& oFramer = oConnection.GetFramer();
    // There are at most READS_PER_ROUND receives per call. Each round first hands the buffered
    // whole frames to the sim, so recv fills the framer's space only after those frames are taken
    // out.
    for (int nRound = 0; nRound < READS_PER_ROUND; ++nRound)
    {
        ProcessFrames(oConnection);
        if (IsReadPaused(oConnection))
        {
            return true;
        }
        // No whole frame is left, so there is room for a full read.
        size_t nSpace = 0;
        uint8_t* pSpace = oFramer.GetWriteSpace(nSpace);
        const ssize_t nReceived = ::recv(oConnection.GetSocket(), pSpace, nSpace, MSG_DONTWAIT);
        if (nReceived == 0)
        {
            return false;  // the client closed
        }
        if (nReceived < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            // EAGAIN means the socket is drained and the connection stays open; any other error
            // closes it.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        oFramer.Commit(static_cast<size_t>(nReceived));
        oConnection.AddReceived(static_cast<size_t>(nReceived));
        // A short read means the socket had no more to give; a full read may leave more behind, so
        // another round follows.
        if (static_cast<size_t>(nReceived) < nSpace)
        {
            break;  // all there was
        }
    }
    // Frames completed by the last receive are handed on here too when the loop ended at the round
    // limit.
    ProcessFrames(oConnection);
    return true;
}

void CCorvexSimServerThread::AcceptClients()
{
    for (;;)
    {
        sockaddr_in oPeer{};
        socklen_t nPeerSize = sizeof(oPeer);
        // accept4 makes the socket non-blocking and close-on-exec in the same call. The loop runs
        // until the listen queue is empty: interrupts and aborted connections are retried, EAGAIN
        // ends it quietly, and other errors are traced.
        const int nSocket = ::accept4(m_nListenSocket, reinterpret_cast<sockaddr*>(&oPeer), &nPeerSize,
                                      SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (nSocket < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
            {
                continue;
            }
            const int nError = errno;
            if (nError != EAGAIN && nError != EWOULDBLOCK)
            {
                LUD_TRACE(m_oTrace, CLudTrace::ERROR, "accept failed: " << std::strerror(nError));
            }
            return;
        }
        // Answers are small and must not wait for more to come.
        const int nOne = 1;
        ::setsockopt(nSocket, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));
        // The peer's IPv4 address as text and its port in host order go to the new connection,
        // along with the next id from m_nNextId, which starts at 1.
        char acAddress[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &oPeer.sin_addr, acAddress, sizeof(acAddress));
        std::shared_ptr<CCorvexSimConnection> poConnection(
            LUD_NEW CCorvexSimConnection(m_nNextId++, nSocket, acAddress, ntohs(oPeer.sin_port)));
        m_oConnections.push_back(poConnection);
        m_roSim.OnConnected(poConnection);
    }
}

void CCorvexSimServerThread::CloseConnection(size_t nIndex)
{
    // The shared pointer is copied before the erase, so the connection lives on until the sim has
    // been told. The erase moves every later entry down by one.
    std::shared_ptr<CCorvexSimConnection> poConnection = m_oConnections[nIndex];
    m_oConnections.erase(m_oConnections.begin() + static_cast<std::ptrdiff_t>(nIndex));
    poConnection->Close();
    m_roSim.OnDisconnected(poConnection);
}

void CCorvexSimServerThread::CloseAll()
{
    // Closing from the back means no erase has to move entries. The delayed answers are dropped as
    // well, since their connections are gone.
    while (!m_oConnections.empty())
    {
        CloseConnection(m_oConnections.size() - 1);
    }
    m_oDelayed.clear();
}

void CCorvexSimServerThread::Run()
{
    std::vector<pollfd> oPoll;
    std::vector<bool> oDrop;
    for (;;)
    {
        if (IsStopRequested())
        {
            break;
        }
        RefreshStreamCut();
        // bHeld is read once per round, so Flush and the poll events below agree on it.
        const bool bHeld = m_roSim.IsOutputHeld();
        steady_clock::time_point tNow = steady_clock::now();
        RunDueDelayed(tNow);

        // Write what is queued, take up requests held back while the output
        // was full, and close what is to be closed.
        for (size_t i = m_oConnections.size(); i-- > 0;)
        {
            // The walk goes from the back, so CloseConnection(i) moves only entries that have
            // already been visited.
            CCorvexSimConnection& oConnection = *m_oConnections[i];
            bool bClose = oConnection.IsCloseRequested();
            if (!bClose)
            {
                bClose = !Flush(oConnection, tNow, bHeld);
                if (!bClose)
                {
                    FeedFlood(oConnection);
                }
                // Frames held back in the framer while reading was paused are taken up here once
                // the output has drained or the flood has ended.
                if (!bClose && oConnection.GetFramer().GetBuffered() != 0)
                {
                    ProcessFrames(oConnection);
                }
                // A closing connection is closed only when its output is fully written.
                bClose = bClose || (oConnection.m_bCloseWhenDrained && oConnection.GetOutputSize() == 0);
            }
            if (bClose)
            {
                CloseConnection(i);
            }
        }

        // Wait for the sockets, the wake-up, or the next deadline.
        oPoll.clear();
        // Slot 0 is the wake eventfd and slot 1 the listening socket; the connections follow from
        // slot 2 on, in the order of m_oConnections.
        oPoll.push_back({m_nWakeFd, POLLIN, 0});
        oPoll.push_back({m_nListenSocket, POLLIN, 0});
        steady_clock::time_point tDeadline = steady_clock::time_point::max();
        for (const CDelayed& oDelayed : m_oDelayed)
        {
            tDeadline = std::min(tDeadline, oDelayed.m_tDue);
        }
        for (const auto& poConnection : m_oConnections)
        {
            short nEvents = 0;
            if (!IsReadPaused(*poConnection))
            {
                nEvents |= POLLIN;
            }
            // Output is polled only when it may be written, meaning not while held unless the
            // connection is closing. A connection waiting out a gap adds its time as a deadline
            // instead of POLLOUT, which would report the socket writable at once.
            if (poConnection->GetOutputSize() != 0 && (!bHeld || poConnection->m_bCloseWhenDrained))
            {
                if (poConnection->m_tNextSend > tNow)
                {
                    tDeadline = std::min(tDeadline, poConnection->m_tNextSend);
                }
                else
                {
                    nEvents |= POLLOUT;
                }
            }
            // Connections with no events are listed anyway, because poll always reports hangups
            // and errors, and the slots must match the list.
            oPoll.push_back({poConnection->GetSocket(), nEvents, 0});
        }
        int nTimeout = -1;
        if (tDeadline != steady_clock::time_point::max())
        {
            // Example: 2500 µs left gives (2500 + 999) / 1000 = 3 ms. Timeouts are capped at 60000
            // ms, and the loop simply goes round again after one.
            const auto nMicros =
                std::chrono::duration_cast<std::chrono::microseconds>(tDeadline - steady_clock::now()).count();
            // Rounded up, so that the deadline has passed when poll returns.
            nTimeout = nMicros <= 0 ? 0 : static_cast<int>(std::min<long long>((nMicros + 999) / 1000, 60000));
        }
        const int nReady = ::poll(oPoll.data(), oPoll.size(), nTimeout);
        if (nReady < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            const int nError = errno;
            LUD_TRACE(m_oTrace, CLudTrace::ERROR, "poll failed: " << std::strerror(nError));
            break;
        }
        // A timeout does no work by itself; the next round runs the due delayed answers and sends.
        if (nReady == 0)
        {
            continue;
        }
        if (oPoll[0].revents != 0)
        {
            DrainWake();
        }
        // The connections polled are the first ones of the list; accepting
        // appends behind them.
        const size_t nPolled = oPoll.size() - 2;
        // Drops are only marked here and carried out after accepting, from the back, so index i
        // keeps matching poll slot i + 2 during this loop.
        oDrop.assign(nPolled, false);
        for (size_t i = 0; i < nPolled; ++i)
        {
            const short nRevents = oPoll[i + 2].revents;
            CCorvexSimConnection& oConnection = *m_oConnections[i];
            if ((nRevents & (POLLHUP | POLLERR)) != 0 && IsReadPaused(oConnection))
            {
                // Nothing will be read, and nothing can be written any more.
                oDrop[i] = true;
            }
            else if ((nRevents & (POLLIN | POLLHUP | POLLERR)) != 0)
            {
                // A hangup or error on a connection that still reads goes through ReadClient,
                // which reads what is left, then gets 0 or an error and returns false.
                oDrop[i] = !ReadClient(oConnection);
            }
        }
        if (oPoll[1].revents != 0)
        {
            AcceptClients();
        }
        for (size_t i = nPolled; i-- > 0;)
        {
            if (oDrop[i])
            {
                CloseConnection(i);
            }
        }
    }
    // Connections still open when the loop ends, whether by stop or by a failed poll, are closed
    // here, so the destructor's CloseAll finds none.
    CloseAll();
}
