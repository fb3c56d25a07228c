// Stand-in gateway: how many items of a paced stream are due.
#include "corvexsimpacer.h"

#include <algorithm>

namespace
{
constexpr uint64_t NANOS_PER_SECOND = 1000000000;
}  // namespace

CCorvexSimPacer::CCorvexSimPacer(uint32_t nRate, CClock::time_point tStart) : m_nRate(nRate), m_tStart(tStart)
{
}

void CCorvexSimPacer::Restart(CClock::time_point tNow)
{
    m_tStart = tNow;
    m_nSent = 0;
}

uint64_t CCorvexSimPacer::DueSinceStart(CClock::time_point tNow) const
{
    const auto nElapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(tNow - m_tStart).count();
    if (nElapsed <= 0)
    {
        return 1;
    }
    // rate x elapsed in whole items; 128 bits, as the product outgrows 64
    // bits after a few minutes at the highest rates.
    const unsigned __int128 nProduct = static_cast<unsigned __int128>(m_nRate) * static_cast<uint64_t>(nElapsed);
    return static_cast<uint64_t>(nProduct / NANOS_PER_SECOND) + 1;
}

uint64_t CCorvexSimPacer::GetDue(CClock::time_point tNow)
{
    if (m_nRate == 0)
    {
        return UINT64_MAX;
    }
    const uint64_t nDue = DueSinceStart(tNow);
    if (nDue <= m_nSent)
    {
        return 0;
    }
    // How long ago the oldest item owed fell due.
    const auto nElapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(tNow - m_tStart).count();
    const unsigned __int128 nOwedSince = static_cast<unsigned __int128>(m_nSent) * NANOS_PER_SECOND / m_nRate;
    if (static_cast<unsigned __int128>(nElapsed) - nOwedSince > uint64_t(MAX_DEBT_MS) * 1000000)
    {
        // Too far behind: owe no more than the limit, as if the stream had
        // kept pace until then.
        m_tStart = tNow - std::chrono::milliseconds(MAX_DEBT_MS);
        m_nSent = 0;
        return DueSinceStart(tNow);
    }
    return nDue - m_nSent;
}

uint32_t CCorvexSimPacer::GetWaitMs(CClock::time_point tNow) const
{
    if (m_nRate == 0)
    {
        return 1;
    }
    // The item numbered m_nSent is due m_nSent / rate after the start.
    const unsigned __int128 nDueAt = static_cast<unsigned __int128>(m_nSent) * NANOS_PER_SECOND / m_nRate;
    const auto nElapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(tNow - m_tStart).count();
    const unsigned __int128 nNow = nElapsed > 0 ? static_cast<unsigned __int128>(nElapsed) : 0;
    if (nDueAt <= nNow)
    {
        return 1;
    }
    const uint64_t nWaitMs = static_cast<uint64_t>((nDueAt - nNow + 999999) / 1000000);
    return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(nWaitMs, 1), MAX_WAIT_MS));
}
