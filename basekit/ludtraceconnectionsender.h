// Sender thread of a remote trace monitor client: sends the queued trace
// lines one after the other and waits for the client's acknowledgement of
// each, but never for a client that has missed one until it acknowledges
// again. While it has nothing to send it also watches the client's login
// wait (a client that has not logged in gets no lines).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "ludevent.h"
#include "ludthread.h"
#include "ludtraceconnection.h"

class CLudTraceConnection::CSendThread : public CLudThread
{
public:
    CSendThread(CLudTraceConnection* poOwner, size_t nMaxPending, uint32_t nAckWaitMs);
    ~CSendThread() override;

    // False when the queue is full: the line is dropped for this client.
    bool Queue(const std::shared_ptr<const std::string>& poFrame);
    // Drops every queued line and ends a wait for an acknowledgement; with the owner's send lock held.
    void Clear();
    // The client acknowledged a line.
    void OnAcknowledged();
    // Looks at the owner's login wait again.
    void Wake() { m_oQueued.Signal(); }

    size_t GetPending();
    uint64_t GetMissedAcks() const { return m_nMissedAcks.load(); }

protected:
    void Run() override;

private:
    std::shared_ptr<const std::string> TakeNext();
    // False when the stop ended the wait.
    bool WaitForAcknowledgement(uint64_t nClearsAtSend);

    CLudTraceConnection* m_poOwner;
    const size_t m_nMaxPending;
    const uint32_t m_nAckWaitMs;
    std::mutex m_oQueueMutex;
    std::deque<std::shared_ptr<const std::string>> m_oQueue;
    CLudEvent m_oQueued;
    // Signalled by Clear: a wait for an acknowledgement of the client that left ends.
    CLudEvent m_oCleared;
    // Counts the clears; a wait ends for a clear made after its line was sent.
    std::atomic<uint64_t> m_nClears{0};
    std::atomic<bool> m_bAckMissed{false};
    std::atomic<uint64_t> m_nMissedAcks{0};
};
