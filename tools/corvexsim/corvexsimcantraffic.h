// Stand-in gateway: a generator of CAN bus traffic, so that a person can
// watch a busy bus without hardware: frames with counting or random
// identifiers, standard, extended or both, 0 to 8 data bytes, at a rate.
//
// Notes:
// - The frames are put on the bus of a CCorvexSimCAN: clients see them only
//   while monitoring is on, with time stamps while TimestampOn is on (as
//   their SET_CONFIG and SET_GLOBALS chose).
// - The rate is kept against the clock like the sim's indication stream;
//   frames are built into one reused buffer and queued per batch. A client
//   that does not keep up is waited for (its queue stays below a limit)
//   instead of its frames being dropped; the time lost is not caught up.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "ludthread.h"
#include "ludtrace.h"

class CCorvexSimCAN;

class CCorvexSimCANTraffic
{
public:
    enum EIdentifiers : int32_t
    {
        // m_nFirstIdentifier, m_nFirstIdentifier + 1, ... wrapping within the format's range.
        IDS_COUNTING = 0,
        IDS_RANDOM = 1,
    };
    enum EFormat : int32_t
    {
        FORMAT_STANDARD = 0,
        FORMAT_EXTENDED = 1,
        // Standard and extended in turn (counting) or at random.
        FORMAT_MIXED = 2,
    };

    // Frames per second; 0: as fast as the clients take them.
    uint32_t m_nRate = 100;
    // Frames in all; 0: until stopped.
    uint64_t m_nCount = 0;
    EIdentifiers m_eIdentifiers = IDS_COUNTING;
    EFormat m_eFormat = FORMAT_STANDARD;
    // 0..8 data bytes; -1: every length in turn (counting) or at random.
    int32_t m_nLength = 8;
    uint32_t m_nFirstIdentifier = 0x100;
    // Every n-th frame is followed by a CANopen indication (SYNC, EMCY, PDO,
    // GUARD, undefined in turn); 0: none.
    uint32_t m_nCANopenEvery = 0;
    uint32_t m_nSeed = 1;
    // Target connection, or CCorvexSim::ALL_CONNECTIONS (0).
    uint32_t m_nConnection = 0;
};

class CCorvexSimCANTrafficThread : public CLudThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexSimCANTrafficThread") {}
        ~CClassTrace() override = default;
    };

    static constexpr size_t BATCH_BYTES = 32u << 10;
    // A target whose unwritten output reaches this is waited for.
    static constexpr size_t QUEUE_LIMIT = 4u << 20;

    CCorvexSimCANTrafficThread(CCorvexSimCAN& oCAN, const CCorvexSimCANTraffic& oTraffic);
    ~CCorvexSimCANTrafficThread() override;

    // Signalled when a traffic with a count is through.
    CLudEvent& GetDoneEvent() { return m_oDone; }

protected:
    void Run() override;

private:
    // Builds up to nCount frames into m_strBatch; returns how many.
    uint64_t BuildBatch(uint64_t nCount, bool bTimestamp);
    // True while a target's queue holds QUEUE_LIMIT bytes or more.
    bool IsBackedUp() const;

    CClassTrace m_oTrace;
    CCorvexSimCAN& m_roCAN;
    const CCorvexSimCANTraffic m_oTraffic;
    CLudEvent m_oDone;
    std::mt19937 m_oRandom;
    std::string m_strBatch;
    uint64_t m_nSequence = 0;
    uint32_t m_nCANopenKind = 0;
};
