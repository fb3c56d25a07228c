// Stand-in gateway: indication stream thread.
#include "corvexsimindicationthread.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "corvexsim.h"
#include "corvexsimconnection.h"
#include "corvexsimframer.h"
#include "gatewaytelegram.h"
#include "ludtracesite.h"

CCorvexSimIndicationThread::CCorvexSimIndicationThread(CCorvexSim& oSim, const CCorvexSimIndicationStream& oStream)
    : m_roSim(oSim), m_oStream(oStream), m_strPayload(oStream.m_strPayload)
{
    m_strBatch.reserve(BATCH_BYTES + CGatewayTelegram::MAX_FRAME_SIZE);
    const int32_t nOffset = m_oStream.m_nCounterOffset;
    if (nOffset < 0 || static_cast<size_t>(nOffset) + 4 > m_strPayload.size())
    {
        m_oStream.m_nCounterOffset = -1;
    }
}

CCorvexSimIndicationThread::~CCorvexSimIndicationThread()
{
    Stop();
}

bool CCorvexSimIndicationThread::WaitStop(uint32_t nMilliseconds)
{
    return GetStopEvent().Wait(nMilliseconds);
}

uint64_t CCorvexSimIndicationThread::BuildBatch(uint64_t nCount)
{
    m_strBatch.clear();
    uint64_t nBuilt = 0;
    while (nBuilt < nCount && m_strBatch.size() < BATCH_BYTES)
    {
        const uint64_t nSequence = m_nSequence++;
        if (m_oStream.m_fnBuild)
        {
            m_oStream.m_fnBuild(nSequence, m_strPayload);
        }
        else if (m_oStream.m_nCounterOffset >= 0)
        {
            char* p = &m_strPayload[static_cast<size_t>(m_oStream.m_nCounterOffset)];
            for (int i = 0; i < 4; ++i)
            {
                p[i] = static_cast<char>((nSequence >> (8 * i)) & 0xFF);
            }
        }
        // A built payload too long for the length field is skipped, not cut;
        // it still counts, so that a faulty builder cannot stall the stream.
        if (!CCorvexSimFramer::AppendTelegram(m_strBatch, m_oStream.m_nCommand, static_cast<uint16_t>(nSequence),
                                              m_strPayload.data(), m_strPayload.size()))
        {
            LUD_TRACE(m_oTrace, CLudTrace::ERROR,
                      "indication payload of " << m_strPayload.size() << " bytes is too long, skipped"
                                              );
        }
        ++nBuilt;
    }
    return nBuilt;
}

bool CCorvexSimIndicationThread::Deliver()
{
    if (m_strBatch.empty())
    {
        return true;
    }
    for (const auto& poTarget : m_oTargets)
    {
        for (;;)
        {
            CCorvexSimConnection::EQueueResult eResult =
                poTarget->Queue(m_strBatch.data(), m_strBatch.size(), QUEUE_LIMIT);
            if (eResult == CCorvexSimConnection::FULL)
            {
                // Ask for a signal, then look once more, so that a write that
                // happened in between is not missed.
                m_roSim.m_bSpaceWanted.store(true);
                eResult = poTarget->Queue(m_strBatch.data(), m_strBatch.size(), QUEUE_LIMIT);
            }
            if (eResult == CCorvexSimConnection::QUEUED_WAKE)
            {
                m_roSim.WakeServer();
                break;
            }
            if (eResult != CCorvexSimConnection::FULL)
            {
                break;
            }
            // Bounded, so that a target that closed meanwhile is seen.
            if (CLudEvent::WaitAny({&GetStopEvent(), &m_roSim.m_oSpaceEvent}, 100) == 0)
            {
                return false;
            }
        }
    }
    return true;
}

void CCorvexSimIndicationThread::Run()
{
    using std::chrono::steady_clock;
    const uint64_t nTotal = m_oStream.m_nCount;
    const double dRate = static_cast<double>(m_oStream.m_nRate);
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
        m_roSim.CollectTargets(m_oStream.m_nConnection, m_oTargets);
        if (m_oTargets.empty())
        {
            if (m_oStream.m_nConnection != CCorvexSim::ALL_CONNECTIONS)
            {
                break;  // the one target is gone
            }
            if (CLudEvent::WaitAny({&GetStopEvent(), &m_roSim.m_oConnectedEvent}, 1000) == 0)
            {
                return;
            }
            // Nothing is owed for the time without clients.
            tStart = steady_clock::now();
            nBase = nSent;
            continue;
        }
        uint64_t nAllowed = nTotal != 0 ? nTotal - nSent : UINT64_MAX;
        if (dRate > 0)
        {
            const double dElapsed = std::chrono::duration<double>(steady_clock::now() - tStart).count();
            // The first telegram goes at once, the k-th (from 0) at k / rate.
            const uint64_t nDue = nBase + static_cast<uint64_t>(dRate * dElapsed) + 1;
            if (nDue <= nSent)
            {
                const double dWait = static_cast<double>(nSent - nBase) / dRate - dElapsed;
                const uint32_t nWaitMs =
                    static_cast<uint32_t>(std::min(1000.0, std::max(1.0, std::ceil(dWait * 1000.0))));
                if (WaitStop(nWaitMs))
                {
                    return;
                }
                continue;
            }
            nAllowed = std::min(nAllowed, nDue - nSent);
        }
        const uint64_t nBuilt = BuildBatch(nAllowed);
        if (!Deliver())
        {
            return;
        }
        nSent += nBuilt;
        m_roSim.m_nIndicationsSent.fetch_add(nBuilt);
    }
    m_oDone.Signal();
}
