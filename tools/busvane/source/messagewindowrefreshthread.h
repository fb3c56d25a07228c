// The refresh thread of a message window: every 50 ms, when lines arrived
// since the last look, it posts the window's update message through the
// window's message channel. It never touches a widget.
//
// Notes:
// - It waits on its stop event, so stopping it returns within one pass.
// - At most one update is in the channel at a time: a post waits until the
//   window took the previous one (UpdateTaken), so a GUI thread that is busy
//   for a while finds one update waiting, not a heap of them.
// - NotifyChange is the receiving threads' only cost: one atomic flag,
//   written only when it is not already set.
// - While the window's title is live (its rate is not 0, or its count still
//   grows), an update is posted every TITLE_PERIOD_MS even without lines, so
//   that the rate falls to 0 when the telegrams stop or show no line.
#pragma once

#include <fx.h>

#include <atomic>
#include <cstdint>

#include "ludthread.h"
#include "ludtrace.h"

class FXMessageChannel;

class CMessageWindowRefreshThread : public CLudThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CMessageWindowRefreshThread") {}
        ~CClassTrace() override = default;
    };

    static constexpr uint32_t PERIOD_MS = 50;
    static constexpr uint32_t TITLE_PERIOD_MS = 500;

    // Posts nSelector to poTarget through poChannel.
    CMessageWindowRefreshThread(FXMessageChannel* poChannel, FX::FXObject* poTarget, FX::FXSelector nSelector);
    // Stops and joins the thread.
    ~CMessageWindowRefreshThread() override;

    // Any thread: lines are waiting.
    void NotifyChange()
    {
        if (!m_bChanged.load(std::memory_order_relaxed))
        {
            m_bChanged.store(true, std::memory_order_release);
        }
    }
    // GUI thread, when the window handles the posted update: the next may be posted.
    void UpdateTaken() { m_bPosted.store(false, std::memory_order_release); }
    // GUI thread: the title needs updates without lines.
    void SetTitleLive(bool bLive) { m_bTitleLive.store(bLive, std::memory_order_relaxed); }
    // Ends the loop and joins; no post follows once it returns.
    void RequestStop() { Stop(); }

protected:
    void Run() override;

private:
    CClassTrace m_oTrace;
    FXMessageChannel* m_poChannel;
    FX::FXObject* m_poTarget;
    FX::FXSelector m_nSelector;
    std::atomic<bool> m_bChanged{false};
    std::atomic<bool> m_bPosted{false};
    std::atomic<bool> m_bTitleLive{false};
};
