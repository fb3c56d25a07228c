// Stand-in gateway: the paced batch loop of the streaming threads.
#include "corvexsimstreamthread.h"

#include <algorithm>

#include "corvexsimconnection.h"
#include "corvexsimpacer.h"
#include "gatewaytelegram.h"

CCorvexSimStreamThread::CCorvexSimStreamThread(CCorvexSim& oSim, uint32_t nConnection, uint32_t nRate,
                                               uint64_t nCount, ETargets eTargets)
    : m_roSim(oSim), m_nConnection(nConnection), m_nRate(nRate), m_nCount(nCount), m_eTargets(eTargets)
{
    // The reserve covers a batch at BATCH_BYTES plus one whole frame, since a batch can end only
    // after the telegram that crosses the limit.
    m_strBatch.reserve(BATCH_BYTES + CGatewayTelegram::MAX_FRAME_SIZE);
}

CCorvexSimStreamThread::~CCorvexSimStreamThread()
{
    Stop();
}

bool CCorvexSimStreamThread::HasRoom() const
{
    // A target has room when it is open and its output is below the sim's queue limit; closed
    // targets never count.
    const size_t nLimit = m_roSim.GetQueueLimit();
    return std::any_of(m_oTargets.begin(), m_oTargets.end(),
                       [nLimit](const std::shared_ptr<CCorvexSimConnection>& poTarget)
                       { return !poTarget->IsClosed() && poTarget->GetOutputSize() < nLimit; });
}

bool CCorvexSimStreamThread::WaitForRoom()
{
    // Ask for a signal, then look once more, so that a write that happened
    // in between is not missed. Bounded, so that targets that came or went
    // meanwhile are seen.
    m_roSim.m_bSpaceWanted.store(true);
    if (HasRoom())
    {
        return false;
    }
    // Result 0 is the stop event, listed first. A space signal and the MAX_WAIT_MS timeout both
    // return false, and the loop looks at the targets again.
    return CLudEvent::WaitAny({&GetStopEvent(), &m_roSim.m_oSpaceEvent}, CCorvexSimPacer::MAX_WAIT_MS) == 0;
}

void CCorvexSimStreamThread::Run()
{
    using CClock = CCorvexSimPacer::CClock;
    CCorvexSimPacer oPacer(m_nRate);
    uint64_t nSent = 0;
    while (!IsStopRequested())
    {
        // With a count, the done event is signalled once nSent reaches it; a count of 0 never ends
        // the stream this way.
        if (m_nCount != 0 && nSent >= m_nCount)
        {
            m_oDone.Signal();
            return;
        }
        m_roSim.CollectTargets(m_nConnection, m_oTargets);
        if (m_oTargets.empty() && m_eTargets == WAIT_FOR_TARGETS)
        {
            if (m_nConnection != CCorvexSim::ALL_CONNECTIONS)
            {
                m_oDone.Signal();  // the one target is gone
                return;
            }
            // With no clients the thread waits at most a second for a connection. It then restarts
            // the pacer, so the time without clients owes no telegrams.
            if (CLudEvent::WaitAny({&GetStopEvent(), &m_roSim.m_oConnectedEvent}, 1000) == 0)
            {
                return;
            }
            oPacer.Restart(CClock::now());
            continue;
        }
        const CClock::time_point tNow = CClock::now();
        const uint64_t nDue = oPacer.GetDue(tNow);
        if (nDue == 0)
        {
            if (GetStopEvent().Wait(oPacer.GetWaitMs(tNow)))
            {
                return;
            }
            continue;
        }
        if (!oPacer.IsPaced() && !HasRoom())
        {
            if (WaitForRoom())
            {
                return;
            }
            continue;
        }
        // Example: 500 due, a count of 1000 and 800 already sent allow 200.
        const uint64_t nAllowed = std::min(nDue, m_nCount != 0 ? m_nCount - nSent : UINT64_MAX);
        m_strBatch.clear();
        const uint64_t nBuilt = BuildBatch(nAllowed, m_strBatch);
        oPacer.Sent(nBuilt);
        nSent += nBuilt;
        // An empty batch reaches no target, but its items still count as sent in the pacer and in
        // nSent.
        const size_t nReached =
            m_strBatch.empty() ? 0 : m_roSim.QueueOnTargets(m_oTargets, m_strBatch.data(), m_strBatch.size(), nBuilt);
        OnBatchDone(nBuilt, nReached);
        if (!oPacer.IsPaced() && nReached == 0 && GetStopEvent().Wait(CCorvexSimPacer::MAX_WAIT_MS))
        {
            return;  // as fast as possible, but nobody takes it: no spinning
        }
    }
}
