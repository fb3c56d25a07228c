// Refresh thread of a message window.
#include "messagewindowrefreshthread.h"

#include "fxmessagechannel.h"

CMessageWindowRefreshThread::CMessageWindowRefreshThread(FXMessageChannel* poChannel, FX::FXObject* poTarget,
                                                         FX::FXSelector nSelector, FTitleCounts fnCounts,
                                                         FWatch fnWatch)
    : m_poChannel(poChannel),
      m_poTarget(poTarget),
      m_nSelector(nSelector),
      m_fnCounts(std::move(fnCounts)),
      m_fnWatch(std::move(fnWatch))
{
}

CMessageWindowRefreshThread::~CMessageWindowRefreshThread()
{
    Stop();
}

void CMessageWindowRefreshThread::Run()
{
    // Periods since the last post and since the last watch.
    uint32_t nQuiet = 0;
    uint32_t nUnwatched = 0;
    // Each timeout of the stop event is one 50 ms period; a stop ends the loop at once.
    while (!GetStopEvent().Wait(PERIOD_MS))
    {
        ++nQuiet;
        // TITLE_PERIOD_MS / PERIOD_MS is 10, so the watch runs every 10th period, even while an
        // update is still waiting.
        if (++nUnwatched >= TITLE_PERIOD_MS / PERIOD_MS && m_fnWatch)
        {
            nUnwatched = 0;
            m_fnWatch();
        }
        // While an update is in the channel, nothing is posted; m_bChanged stays set, so lines
        // that arrive meanwhile are taken by the next post.
        if (m_bPosted.load(std::memory_order_acquire))
        {
            continue;
        }
        const bool bTitleDue = nQuiet >= TITLE_PERIOD_MS / PERIOD_MS && IsTitleStale();
        // The exchange reads and clears the flag in one step, so a NotifyChange that lands just
        // after it sets the flag again for the next period.
        if (!m_bChanged.exchange(false, std::memory_order_acq_rel) && !bTitleDue)
        {
            continue;
        }
        nQuiet = 0;
        // Set before the post, so the GUI thread's UpdateTaken can never be overwritten by this
        // store.
        m_bPosted.store(true, std::memory_order_relaxed);
        m_poChannel->message(m_poTarget, m_nSelector);
    }
}

bool CMessageWindowRefreshThread::IsTitleStale() const
{
    if (!m_fnCounts)
    {
        return false;
    }
    return Pack(m_fnCounts()) != m_nTitleShown.load(std::memory_order_relaxed);
}
