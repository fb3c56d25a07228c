// Stand-in gateway: the loop that the indication stream and the bus traffic
// generator share. It paces the stream (or lets it go as fast as the
// clients read), has the derived class build each batch, and queues the
// batch on every target connection.
//
// Notes:
// - A paced stream wakes about once a millisecond at most and sends what is
//   due in one batch (CCorvexSimPacer), so its cost hardly grows with the rate.
// - A target whose queue is full (CCorvexSim::GetQueueLimit) loses the
//   batch: the telegrams and bytes are counted on its connection and on the
//   sim. The stream never waits for one slow client, so the others get
//   every telegram at the rate, and a paced stream never bursts afterwards.
// - Not paced (rate 0), the stream goes as fast as the fastest target
//   reads: it waits for room only while every target's queue is full, so a
//   lone client loses nothing.
// - Every wait also waits on the stop event. The derived class's destructor
//   calls Stop before its own members go, as the loop calls into it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvexsim.h"
#include "ludthread.h"

class CCorvexSimConnection;

class CCorvexSimStreamThread : public CLudThread
{
public:
    // Most bytes one batch grows to before the next telegram would start.
    static constexpr size_t BATCH_BYTES = 64u << 10;
    // A target whose unwritten output holds this (the sim's default) loses
    // the next batch.
    static constexpr size_t QUEUE_LIMIT = CCorvexSim::MAX_QUEUED_BYTES;

    ~CCorvexSimStreamThread() override;

    // Signalled when a stream with a count is through (or its one target went away).
    CLudEvent& GetDoneEvent() { return m_oDone; }

protected:
    enum ETargets : int32_t
    {
        // Without a client the stream waits for one (or ends, when its one
        // target is gone); nothing is owed for the time without clients.
        WAIT_FOR_TARGETS = 0,
        // The stream goes on without clients (traffic on a bus nobody watches).
        RUN_WITHOUT_TARGETS = 1,
    };

    CCorvexSimStreamThread(CCorvexSim& oSim, uint32_t nConnection, uint32_t nRate, uint64_t nCount,
                           ETargets eTargets);

    // Builds up to nCount items into strBatch (empty on entry; stop at
    // BATCH_BYTES) and returns how many were made. Leaves strBatch empty
    // when the items are to reach no client.
    virtual uint64_t BuildBatch(uint64_t nCount, std::string& strBatch) = 0;
    // nItems were made; nReached targets took them.
    virtual void OnBatchDone(uint64_t nItems, size_t nReached) = 0;

    void Run() override;

    CCorvexSim& m_roSim;

private:
    // True when some target has room for a batch.
    bool HasRoom() const;
    // Waits until a write made room or a while passed; true on stop.
    bool WaitForRoom();

    const uint32_t m_nConnection;
    const uint32_t m_nRate;
    const uint64_t m_nCount;
    const ETargets m_eTargets;
    CLudEvent m_oDone;
    std::string m_strBatch;
    std::vector<std::shared_ptr<CCorvexSimConnection>> m_oTargets;
};
