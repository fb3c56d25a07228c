// Sender thread of a remote trace monitor client.
#include "ludtraceconnectionsender.h"

#include <chrono>
#include <vector>

// Sends one client's queued trace-line telegrams from its own thread, one at a time. Each line is
// taken and sent under the owner's send lock, then the thread waits for the client's
// acknowledgement unless one was missed before. Other threads call Queue and Clear; the deque has
// its own lock, and a clear counter plus event lets an acknowledgement wait end when the client is
// reset. While idle, Run sleeps until a line is queued, the stop comes or the owner's login wait
// runs out, then asks the owner to close an overdue client.
CLudTraceConnection::CSendThread::CSendThread(CLudTraceConnection* poOwner, size_t nMaxPending, uint32_t nAckWaitMs)
    : m_poOwner(poOwner), m_nMaxPending(nMaxPending), m_nAckWaitMs(nAckWaitMs)
{
}

CLudTraceConnection::CSendThread::~CSendThread()
{
    Stop();
}

bool CLudTraceConnection::CSendThread::Queue(const std::shared_ptr<const std::string>& poFrame)
{
    {
        std::lock_guard<std::mutex> oGuard(m_oQueueMutex);
        // With m_nMaxPending lines waiting, the new line is refused and nothing is signalled; the
        // caller counts the drop.
        if (m_oQueue.size() >= m_nMaxPending)
        {
            return false;
        }
        m_oQueue.push_back(poFrame);
    }
    m_oQueued.Signal();
    return true;
}

void CLudTraceConnection::CSendThread::Clear()
{
    {
        std::lock_guard<std::mutex> oGuard(m_oQueueMutex);
        m_oQueue.clear();
    }
    // The next client starts out waiting for acknowledgements again.
    m_bAckMissed.store(false);
    // Acknowledgements of the client that left count for nobody.
    m_poOwner->m_oAckReceived.Reset();
    // The count lets a sender waiting on m_oCleared tell this clear from one made before its line
    // went out.
    m_nClears.fetch_add(1);
    m_oCleared.Signal();
}

void CLudTraceConnection::CSendThread::OnAcknowledged()
{
    m_bAckMissed.store(false);
    m_poOwner->m_oAckReceived.Signal();
}

size_t CLudTraceConnection::CSendThread::GetPending()
{
    std::lock_guard<std::mutex> oGuard(m_oQueueMutex);
    return m_oQueue.size();
}

std::shared_ptr<const std::string> CLudTraceConnection::CSendThread::TakeNext()
{
    std::lock_guard<std::mutex> oGuard(m_oQueueMutex);
    if (m_oQueue.empty())
    {
        return nullptr;
    }
    std::shared_ptr<const std::string> poFrame = std::move(m_oQueue.front());
    m_oQueue.pop_front();
    return poFrame;
}

bool CLudTraceConnection::CSendThread::WaitForAcknowledgement(uint64_t nClearsAtSend)
{
    const std::vector<CLudEvent*> oWaitAck = {&m_poOwner->m_oAckReceived, &GetStopEvent(), &m_oCleared};
    const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nAckWaitMs);
    for (;;)
    {
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(oDeadline -
                                                                                  std::chrono::steady_clock::now());
        // Once the deadline has passed the wait is given 0 ms. Index 0 is the acknowledgement, 1
        // the stop, 2 the clear, anything else the time-out.
        const int nWoken = CLudEvent::WaitAny(oWaitAck, nLeft.count() > 0 ? static_cast<uint32_t>(nLeft.count()) : 0);
        switch (nWoken)
        {
        case 0:
            return true;
        case 1:
            return false;
        case 2:
            // A clear made before this line was sent is no reason to stop waiting.
            if (m_nClears.load() != nClearsAtSend)
            {
                return true;
            }
            // Waits on with what is left of the same deadline, so the whole wait stays within
            // m_nAckWaitMs.
            continue;
        default:
            m_bAckMissed.store(true);
            m_nMissedAcks.fetch_add(1);
            return true;
        }
    }
}

void CLudTraceConnection::CSendThread::Run()
{
    const std::vector<CLudEvent*> oWaitQueued = {&m_oQueued, &GetStopEvent()};
    for (;;)
    {
        if (IsStopRequested())
        {
            return;
        }
        bool bSent = false;
        uint64_t nClearsAtSend = 0;
        {
            // Taken and sent in one hold of the send lock: a reset for the next
            // client waits for it, and then finds no line of the last one.
            CLudLock oSendLock(m_poOwner->m_oSendMutex);
            const std::shared_ptr<const std::string> poFrame = TakeNext();
            if (poFrame != nullptr)
            {
                // Clear runs with the send lock held, so any clear after this read comes after
                // this line was sent.
                nClearsAtSend = m_nClears.load();
                m_poOwner->Send(poFrame->data(), static_cast<uint32_t>(poFrame->size()));
                bSent = true;
            }
        }
        if (!bSent)
        {
            // Sleeps at most until the login wait ends; a negative result is the time-out, and
            // then the owner checks the login.
            const int nWoken = CLudEvent::WaitAny(oWaitQueued, m_poOwner->GetLoginWaitLeft());
            if (nWoken == 1)
            {
                return;
            }
            if (nWoken < 0)
            {
                m_poOwner->CloseIfLoginOverdue();
            }
            continue;
        }
        if (!m_bAckMissed.load() && !WaitForAcknowledgement(nClearsAtSend))
        {
            return;
        }
    }
}
