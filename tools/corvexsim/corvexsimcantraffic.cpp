// Stand-in gateway: bus traffic generator thread.
#include "corvexsimcantraffic.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "corvexsimcan.h"
#include "corvexsimframer.h"

namespace
{
constexpr uint32_t MAX_STANDARD = 0x7FF;
constexpr uint32_t MAX_EXTENDED = 0x1FFFFFFF;
constexpr uint8_t FLAG_EXTENDED = 0x01;
// Longest pause between two looks at the clock, the stop event and the targets.
constexpr uint32_t MAX_WAIT_MS = 100;
}  // namespace

CCorvexSimCANTrafficThread::CCorvexSimCANTrafficThread(CCorvexSimCAN& oCAN, const CCorvexSimCANTraffic& oTraffic)
    : m_roCAN(oCAN), m_oTraffic(oTraffic), m_oRandom(oTraffic.m_nSeed)
{
    m_strBatch.reserve(BATCH_BYTES + 256);
}

CCorvexSimCANTrafficThread::~CCorvexSimCANTrafficThread()
{
    Stop();
}

bool CCorvexSimCANTrafficThread::IsBackedUp() const
{
    for (const CCorvexSimConnectionInfo& oInfo : m_roCAN.GetSim().GetConnections())
    {
        if ((m_oTraffic.m_nConnection == CCorvexSim::ALL_CONNECTIONS || oInfo.m_nId == m_oTraffic.m_nConnection) &&
            oInfo.m_nQueuedBytes >= QUEUE_LIMIT)
        {
            return true;
        }
    }
    return false;
}

uint64_t CCorvexSimCANTrafficThread::BuildBatch(uint64_t nCount, bool bTimestamp)
{
    m_strBatch.clear();
    uint64_t nBuilt = 0;
    CCorvexSimCANFrame oFrame;
    while (nBuilt < nCount && m_strBatch.size() < BATCH_BYTES)
    {
        const uint64_t nSequence = m_nSequence++;
        const bool bRandom = m_oTraffic.m_eIdentifiers == CCorvexSimCANTraffic::IDS_RANDOM;
        bool bExtended = m_oTraffic.m_eFormat == CCorvexSimCANTraffic::FORMAT_EXTENDED;
        if (m_oTraffic.m_eFormat == CCorvexSimCANTraffic::FORMAT_MIXED)
        {
            bExtended = bRandom ? (m_oRandom() & 1) != 0 : (nSequence & 1) != 0;
        }
        const uint32_t nMax = bExtended ? MAX_EXTENDED : MAX_STANDARD;
        oFrame.m_nIdentifier = bRandom ? static_cast<uint32_t>(m_oRandom() % (uint64_t(nMax) + 1))
                                       : static_cast<uint32_t>((m_oTraffic.m_nFirstIdentifier + nSequence) %
                                                               (uint64_t(nMax) + 1));
        oFrame.m_nFlags = bExtended ? FLAG_EXTENDED : 0;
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
        m_roCAN.AppendIndication(m_strBatch, CCorvexSimCAN::WRITE, oFrame, bTimestamp);
        ++nBuilt;
        if (m_oTraffic.m_nCANopenEvery != 0 && (nSequence + 1) % m_oTraffic.m_nCANopenEvery == 0)
        {
            const uint16_t nNumber = m_roCAN.NextIndicationNumber();
            const uint8_t nNode = static_cast<uint8_t>(1 + nSequence % 127);
            switch (m_nCANopenKind++ % 5)
            {
                case 0:
                {
                    const uint8_t nReturn = 0;
                    CCorvexSimFramer::AppendTelegram(m_strBatch, CCorvexSimCANopen::SYNC, nNumber, &nReturn, 1);
                    break;
                }
                case 1:
                {
                    const uint8_t aEMCY[9] = {nNode, 0x10, 0x81, 0x11, 1, 2, 3, 4, 5};
                    CCorvexSimFramer::AppendTelegram(m_strBatch, CCorvexSimCANopen::EMCY, nNumber, aEMCY,
                                                     sizeof(aEMCY));
                    break;
                }
                case 2:
                {
                    const uint8_t aPDO[7] = {nNode, 1, 4, static_cast<uint8_t>(nSequence), 0x22, 0x33, 0x44};
                    CCorvexSimFramer::AppendTelegram(m_strBatch, CCorvexSimCANopen::PDO, nNumber, aPDO,
                                                     sizeof(aPDO));
                    break;
                }
                case 3:
                {
                    const uint8_t aGUARD[2] = {nNode, 0x05};
                    CCorvexSimFramer::AppendTelegram(m_strBatch, CCorvexSimCANopen::GUARD, nNumber, aGUARD,
                                                     sizeof(aGUARD));
                    break;
                }
                default:
                    m_roCAN.AppendIndication(m_strBatch, CCorvexSimCAN::UNDEFINED_INDICATION, oFrame, bTimestamp);
                    break;
            }
        }
    }
    return nBuilt;
}

void CCorvexSimCANTrafficThread::Run()
{
    using std::chrono::steady_clock;
    const uint64_t nTotal = m_oTraffic.m_nCount;
    const double dRate = static_cast<double>(m_oTraffic.m_nRate);
    steady_clock::time_point tStart = steady_clock::now();
    uint64_t nBase = 0;
    uint64_t nSent = 0;
    for (;;)
    {
        if (IsStopRequested())
        {
            return;
        }
        if (nTotal != 0 && nSent >= nTotal)
        {
            break;
        }
        if (IsBackedUp())
        {
            if (GetStopEvent().Wait(1))
            {
                return;
            }
            continue;
        }
        uint64_t nAllowed = nTotal != 0 ? nTotal - nSent : UINT64_MAX;
        if (dRate > 0)
        {
            const double dElapsed = std::chrono::duration<double>(steady_clock::now() - tStart).count();
            const uint64_t nDue = nBase + static_cast<uint64_t>(dRate * dElapsed) + 1;
            if (nDue > nSent + m_oTraffic.m_nRate)
            {
                // More than a second behind (clients that did not keep up):
                // go on from now instead of bursting.
                tStart = steady_clock::now();
                nBase = nSent;
                continue;
            }
            if (nDue <= nSent)
            {
                const double dWait = static_cast<double>(nSent - nBase) / dRate - dElapsed;
                const uint32_t nWaitMs = static_cast<uint32_t>(
                    std::min<double>(MAX_WAIT_MS, std::max(1.0, std::ceil(dWait * 1000.0))));
                if (GetStopEvent().Wait(nWaitMs))
                {
                    return;
                }
                continue;
            }
            nAllowed = std::min(nAllowed, nDue - nSent);
        }
        bool bMonitor = false, bTimestamp = false;
        m_roCAN.GetBusSettings(bMonitor, bTimestamp);
        const uint64_t nBuilt = BuildBatch(nAllowed, bTimestamp);
        nSent += nBuilt;
        m_roCAN.m_nTrafficGenerated.fetch_add(nBuilt);
        // Without monitoring the frames are on the bus, but no client sees them.
        const bool bPassed =
            bMonitor && m_roCAN.GetSim().SendRaw(m_oTraffic.m_nConnection, m_strBatch.data(), m_strBatch.size()) != 0;
        if (bPassed)
        {
            m_roCAN.m_nTrafficPassed.fetch_add(nBuilt);
        }
        if (dRate <= 0 && !bPassed)
        {
            // As fast as possible, but nobody listens: do not spin.
            if (GetStopEvent().Wait(MAX_WAIT_MS))
            {
                return;
            }
        }
    }
    m_oDone.Signal();
}
