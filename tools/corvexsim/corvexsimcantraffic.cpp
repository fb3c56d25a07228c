// Stand-in gateway: bus traffic generator thread.
#include "corvexsimcantraffic.h"

#include <algorithm>

#include "corvexsimcan.h"
#include "corvexsimframer.h"

namespace
{
// 11-bit standard and 29-bit extended identifier ranges. The identifier is taken modulo one more
// than these.
constexpr uint32_t MAX_STANDARD = 0x7FF;
constexpr uint32_t MAX_EXTENDED = 0x1FFFFFFF;
// The bit of the frame's m_nFlags that marks an extended identifier.
constexpr uint8_t FLAG_EXTENDED = 0x01;
}  // namespace

// The generator is seeded with m_nSeed, so the same seed repeats the same random traffic.
CCorvexSimCANTrafficThread::CCorvexSimCANTrafficThread(CCorvexSimCAN& oCAN, const CCorvexSimCANTraffic& oTraffic)
    : CCorvexSimStreamThread(oCAN.GetSim(), oTraffic.m_nConnection, oTraffic.m_nRate, oTraffic.m_nCount,
                             RUN_WITHOUT_TARGETS),
      m_roCAN(oCAN),
      m_oTraffic(oTraffic),
      m_oRandom(oTraffic.m_nSeed)
{
}

// Stop() runs here, before the members are destroyed and before the base destructor runs, so the
// thread cannot call BuildBatch on members that are gone.
CCorvexSimCANTrafficThread::~CCorvexSimCANTrafficThread()
{
    Stop();
}

// The kind cycles through five values by its own counter, not by sequence. The node runs 1..127;
// for example, nSequence 127 gives node 1. Every kind takes a fresh indication number.
void CCorvexSimCANTrafficThread::AppendCANopen(std::string& strBatch, uint64_t nSequence,
                                               const CCorvexSimCANFrame& oFrame, bool bTimestamp)
{
    const uint16_t nNumber = m_roCAN.NextIndicationNumber();
    const uint8_t nNode = static_cast<uint8_t>(1 + nSequence % 127);
    switch (m_nCANopenKind++ % 5)
    {
        case 0:
        {
            const uint8_t nReturn = 0;
            CCorvexSimFramer::AppendTelegram(strBatch, CCorvexSimCANopen::SYNC, nNumber, &nReturn, 1);
            break;
        }
        case 1:
        {
            // Nine bytes in the order of SendEMCYIndication's parameters: node, two error-code
            // bytes, error register and five description bytes.
            const uint8_t aEMCY[9] = {nNode, 0x10, 0x81, 0x11, 1, 2, 3, 4, 5};
            CCorvexSimFramer::AppendTelegram(strBatch, CCorvexSimCANopen::EMCY, nNumber, aEMCY, sizeof(aEMCY));
            break;
        }
        case 2:
        {
            // Node, PDO type 1, length 4, then four data bytes, the first being the low byte of
            // the sequence.
            const uint8_t aPDO[7] = {nNode, 1, 4, static_cast<uint8_t>(nSequence), 0x22, 0x33, 0x44};
            CCorvexSimFramer::AppendTelegram(strBatch, CCorvexSimCANopen::PDO, nNumber, aPDO, sizeof(aPDO));
            break;
        }
        case 3:
        {
            const uint8_t aGUARD[2] = {nNode, 0x05};
            CCorvexSimFramer::AppendTelegram(strBatch, CCorvexSimCANopen::GUARD, nNumber, aGUARD, sizeof(aGUARD));
            break;
        }
        default:
            // The fifth kind repeats the frame just sent as an undefined indication.
            m_roCAN.AppendIndication(strBatch, CCorvexSimCAN::UNDEFINED_INDICATION, oFrame, bTimestamp);
            break;
    }
}

// The bus settings are read once per batch. The loop stops at nCount frames or once the buffer
// reaches BATCH_BYTES, so the batch can overshoot by one frame and its CANopen indication.
// Indications are not counted in nBuilt.
uint64_t CCorvexSimCANTrafficThread::BuildBatch(uint64_t nCount, std::string& strBatch)
{
    bool bMonitor = false, bTimestamp = false;
    m_roCAN.GetBusSettings(bMonitor, bTimestamp);
    uint64_t nBuilt = 0;
    CCorvexSimCANFrame oFrame;
    while (nBuilt < nCount && strBatch.size() < BATCH_BYTES)
    {
        const uint64_t nSequence = m_nSequence++;
        const bool bRandom = m_oTraffic.m_eIdentifiers == CCorvexSimCANTraffic::IDS_RANDOM;
        bool bExtended = m_oTraffic.m_eFormat == CCorvexSimCANTraffic::FORMAT_EXTENDED;
        if (m_oTraffic.m_eFormat == CCorvexSimCANTraffic::FORMAT_MIXED)
        {
            // Counting traffic alternates by parity: even sequences are standard, odd ones
            // extended.
            bExtended = bRandom ? (m_oRandom() & 1) != 0 : (nSequence & 1) != 0;
        }
        const uint32_t nMax = bExtended ? MAX_EXTENDED : MAX_STANDARD;
        // uint64_t keeps nMax + 1 and first + sequence from wrapping at 32 bits. For example,
        // first 0x7FF with sequence 1 in standard format gives 0x800 % 0x800 = 0.
        oFrame.m_nIdentifier = bRandom ? static_cast<uint32_t>(m_oRandom() % (uint64_t(nMax) + 1))
                                       : static_cast<uint32_t>((m_oTraffic.m_nFirstIdentifier + nSequence) %
                                                               (uint64_t(nMax) + 1));
        oFrame.m_nFlags = bExtended ? FLAG_EXTENDED : 0;
        // min clamps lengths above 8. The -1 case is replaced next, because casting it to size_t
        // would give a huge value.
        size_t nLength = static_cast<size_t>(std::min<int32_t>(m_oTraffic.m_nLength, 8));
        if (m_oTraffic.m_nLength < 0)
        {
            nLength = bRandom ? m_oRandom() % 9 : nSequence % 9;
        }
        oFrame.m_strData.resize(nLength);
        for (size_t i = 0; i < nLength; ++i)
        {
            // Counting traffic carries its sequence number, little-endian.
            oFrame.m_strData[i] = static_cast<char>(bRandom ? m_oRandom() & 0xFF : (nSequence >> (8 * i)) & 0xFF);
        }
        m_roCAN.AppendIndication(strBatch, CCorvexSimCAN::WRITE, oFrame, bTimestamp);
        ++nBuilt;
        // With an interval of 3 the indication follows sequences 2, 5, 8 and so on, which is every
        // third frame counting from one.
        if (m_oTraffic.m_nCANopenEvery != 0 && (nSequence + 1) % m_oTraffic.m_nCANopenEvery == 0)
        {
            AppendCANopen(strBatch, nSequence, oFrame, bTimestamp);
        }
    }
    // Discarded frames still advanced m_nSequence and are still returned as built, so the counters
    // and sequence numbers keep running without a monitor.
    if (!bMonitor)
    {
        // On the bus, but no client sees them.
        strBatch.clear();
    }
    return nBuilt;
}

void CCorvexSimCANTrafficThread::OnBatchDone(uint64_t nItems, size_t nReached)
{
    // Every built frame counts as generated. Frames count as passed only when the batch reached at
    // least one connection.
    m_roCAN.m_nTrafficGenerated.fetch_add(nItems);
    if (nReached != 0)
    {
        m_roCAN.m_nTrafficPassed.fetch_add(nItems);
    }
}
