// Refresh thread of a message window.
#include "messagewindowrefreshthread.h"

#include "fxmessagechannel.h"

CMessageWindowRefreshThread::CMessageWindowRefreshThread(FXMessageChannel* poChannel, FX::FXObject* poTarget,
                                                         FX::FXSelector nSelector)
    : m_poChannel(poChannel), m_poTarget(poTarget), m_nSelector(nSelector)
{
}

CMessageWindowRefreshThread::~CMessageWindowRefreshThread()
{
    Stop();
}

void CMessageWindowRefreshThread::Run()
{
    while (!GetStopEvent().Wait(PERIOD_MS))
    {
        if (m_bPosted.load(std::memory_order_acquire) || !m_bChanged.exchange(false, std::memory_order_acq_rel))
        {
            continue;
        }
        m_bPosted.store(true, std::memory_order_relaxed);
        m_poChannel->message(m_poTarget, m_nSelector);
    }
}
