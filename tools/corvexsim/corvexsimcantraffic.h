// Stand-in gateway: a generator of CAN bus traffic, so that a person can
// watch a busy bus without hardware: frames with counting or random
// identifiers, standard, extended or both, 0 to 8 data bytes, at a rate.
//
// Notes:
// - The frames are put on the bus of a CCorvexSimCAN: clients see them only
//   while monitoring is on, with time stamps while TimestampOn is on (as
//   their SET_CONFIG and SET_GLOBALS chose).
// - Paced and batched by the stream loop it shares with the sim's
//   indication stream (corvexsimstreamthread.h): frames are built into one
//   reused buffer and queued per batch; a client whose queue is full loses
//   frames (counted on its connection) and holds up no other.
// - Counting traffic counts in its identifiers (from m_nFirstIdentifier,
//   wrapping within the format's range) and in its data: the frame's
//   sequence number, little-endian, in as many bytes as the frame has. A
//   receiver of 8-byte frames so sees every gap; the sim's dropped counters
//   tell whether the frames were lost before they left it.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "corvexsimstreamthread.h"
#include "ludtrace.h"

class CCorvexSimCAN;
class CCorvexSimCANFrame;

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

class CCorvexSimCANTrafficThread : public CCorvexSimStreamThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexSimCANTrafficThread") {}
        ~CClassTrace() override = default;
    };

    CCorvexSimCANTrafficThread(CCorvexSimCAN& oCAN, const CCorvexSimCANTraffic& oTraffic);
    ~CCorvexSimCANTrafficThread() override;

protected:
    // The frames go on the bus in any case; into the batch only while monitoring.
    uint64_t BuildBatch(uint64_t nCount, std::string& strBatch) override;
    void OnBatchDone(uint64_t nItems, size_t nReached) override;

private:
    // Appends the CANopen indication that follows frame nSequence.
    void AppendCANopen(std::string& strBatch, uint64_t nSequence, const CCorvexSimCANFrame& oFrame, bool bTimestamp);

    CClassTrace m_oTrace;
    CCorvexSimCAN& m_roCAN;
    const CCorvexSimCANTraffic m_oTraffic;
    std::mt19937 m_oRandom;
    uint64_t m_nSequence = 0;
    uint32_t m_nCANopenKind = 0;
};
