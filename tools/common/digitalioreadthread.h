// Periodic reading of the digital input/output panel: a worker thread that
// asks the panel, through its message channel, for one read cycle per period.
//
// Notes:
// - The thread only posts; the panel does the requests on the GUI thread.
// - Between two posts it waits on its stop event, so a stop ends it at once,
//   whatever the period.
// - One cycle at most is pending: while the GUI thread has not taken the
//   last post, no further one is queued, so a gateway slower than the
//   period never piles posts up in the channel.
#pragma once

#include <fx.h>

#include <atomic>
#include <cstdint>

#include "ludthread.h"

class FXMessageChannel;

class CDigitalIOReadThread : public CLudThread
{
public:
    // Posts (SEL_IO_READ, nMessage) to poPanel through poChannel every
    // nPeriod milliseconds, the first at once.
    CDigitalIOReadThread(FX::FXObject* poPanel, FXMessageChannel* poChannel, FX::FXSelector nMessage,
                         int32_t nPeriod);
    // Stops and joins the thread.
    ~CDigitalIOReadThread() override;

    int32_t GetPeriod() const { return m_nPeriod; }
    // GUI thread, when it takes a post: the next one may be queued.
    void CycleTaken() { m_bPending.store(false); }

protected:
    void Run() override;

private:
    FXMessageChannel* m_poChannel;
    FX::FXObject* m_poPanel;
    FX::FXSelector m_nMessage;
    int32_t m_nPeriod;
    std::atomic<bool> m_bPending{false};
};
