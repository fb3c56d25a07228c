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
// - The title follows the connection without lines too: every
//   TITLE_PERIOD_MS the thread reads the connection's rate and count (two
//   relaxed atomic reads, FTitleCounts) and posts an update when they differ
//   from what the title shows. So the rate falls to 0 when the telegrams
//   stop, and the title comes back when they arrive again, whether or not
//   they show a line (an interpreter script that adds none, a stopped
//   script). The receive path does nothing for it.
// - At the same period it runs the window's watch (FWatch), which lets the
//   connection notice an interpreter script that did not come back.
#pragma once

#include <fx.h>

#include <atomic>
#include <cstdint>
#include <functional>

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

    // The rate and the received count a title shows; any thread.
    class CTitleCounts
    {
    public:
        uint32_t m_nRate = 0;
        uint32_t m_nReceived = 0;
    };
    using FTitleCounts = std::function<CTitleCounts()>;
    using FWatch = std::function<void()>;

    // Posts nSelector to poTarget through poChannel. fnCounts (may be empty:
    // no title updates without lines) reads the connection's counts, and
    // fnWatch (may be empty) runs every TITLE_PERIOD_MS; what they use must
    // outlive the thread's run.
    CMessageWindowRefreshThread(FXMessageChannel* poChannel, FX::FXObject* poTarget, FX::FXSelector nSelector,
                                FTitleCounts fnCounts = FTitleCounts(), FWatch fnWatch = FWatch());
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
    // GUI thread: what the title shows now.
    void SetTitleShown(const CTitleCounts& oShown)
    {
        m_nTitleShown.store(Pack(oShown), std::memory_order_relaxed);
    }
    // Ends the loop and joins; no post follows once it returns.
    void RequestStop() { Stop(); }

protected:
    void Run() override;

private:
    // Rate and count in one value, so that the thread never reads half of a title.
    static uint64_t Pack(const CTitleCounts& oCounts)
    {
        return (static_cast<uint64_t>(oCounts.m_nRate) << 32) | oCounts.m_nReceived;
    }
    // The connection's counts differ from what the title shows.
    bool IsTitleStale() const;

    CClassTrace m_oTrace;
    FXMessageChannel* m_poChannel;
    FX::FXObject* m_poTarget;
    FX::FXSelector m_nSelector;
    std::atomic<bool> m_bChanged{false};
    std::atomic<bool> m_bPosted{false};
    FTitleCounts m_fnCounts;
    FWatch m_fnWatch;
    // Pack of the title's counts; no title yet: a value no connection gives at first.
    std::atomic<uint64_t> m_nTitleShown{~uint64_t(0)};
};
