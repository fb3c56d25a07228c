// Stand-in gateway: the indication thread, which pushes a stream of
// indications to one or all clients at a given rate or as fast as they read.
//
// Notes:
// - Telegrams are written straight into one reused batch buffer (up to
//   BATCH_BYTES), and each batch is queued on every target with one call: no
//   allocation per telegram, and the serving thread writes many telegrams
//   per send call.
// - The rate is kept against the clock (telegrams due = rate x time since
//   the start), so short stalls are caught up and the mean rate holds.
// - Every wait (for the next due telegram, for room in a full queue, for a
//   first client) waits on the stop event too, so a stop ends it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ludthread.h"
#include "ludtrace.h"

class CCorvexSim;
class CCorvexSimConnection;

class CCorvexSimIndicationStream
{
public:
    // Command word of every indication (bit 15 clear); 0x203 is a CAN frame.
    uint16_t m_nCommand = 0x203;
    std::string m_strPayload;
    // 0..payload size - 4: a running 32-bit count (0, 1, ...) is written
    // there, little-endian, into each telegram's payload; -1: none.
    int32_t m_nCounterOffset = -1;
    // Target connection, or CCorvexSim::ALL_CONNECTIONS (0).
    uint32_t m_nConnection = 0;
    // Telegrams per second; 0: as fast as the clients take them.
    uint32_t m_nRate = 0;
    // Telegrams in all; 0: until stopped.
    uint64_t m_nCount = 0;
    // When set, called for each telegram with its running count to fill the
    // payload (the string is reused; m_strPayload and m_nCounterOffset are
    // then not used). Runs in the indication thread.
    std::function<void(uint64_t nSequence, std::string& strPayload)> m_fnBuild;
};

class CCorvexSimIndicationThread : public CLudThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexSimIndicationThread") {}
        ~CClassTrace() override = default;
    };

    static constexpr size_t BATCH_BYTES = 64u << 10;
    // A target whose unwritten output reaches this is waited for.
    static constexpr size_t QUEUE_LIMIT = 4u << 20;

    CCorvexSimIndicationThread(CCorvexSim& oSim, const CCorvexSimIndicationStream& oStream);
    ~CCorvexSimIndicationThread() override;

    // Signalled when a stream with a count is through (or its target went away).
    CLudEvent& GetDoneEvent() { return m_oDone; }

protected:
    void Run() override;

private:
    // Builds up to nCount telegrams into m_strBatch; returns how many.
    uint64_t BuildBatch(uint64_t nCount);
    // Queues the batch on every target, waiting for room; false on stop.
    bool Deliver();
    // Waits for the stop event or nMilliseconds; true on stop.
    bool WaitStop(uint32_t nMilliseconds);

    CClassTrace m_oTrace;
    CCorvexSim& m_roSim;
    CCorvexSimIndicationStream m_oStream;
    CLudEvent m_oDone;
    std::string m_strBatch;
    std::string m_strPayload;
    uint64_t m_nSequence = 0;
    std::vector<std::shared_ptr<CCorvexSimConnection>> m_oTargets;
};
