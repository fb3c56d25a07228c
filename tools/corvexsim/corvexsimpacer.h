// Stand-in gateway: the clock of a paced stream. It says how many items are
// due, so that a stream wakes at most about once a millisecond and sends
// what is due in one batch, however high its rate.
//
// Notes:
// - The k-th item (from 0) is due k / rate seconds after the start, so the
//   first goes at once and the mean rate holds over short hiccups.
// - A stream more than MAX_DEBT_MS behind (a starved thread, a busy
//   machine) gives up what it owes beyond that: it never bursts by more
//   than MAX_DEBT_MS of items to catch up. The items given up are not made
//   at all, so nothing is lost from a counting stream; there is only less
//   of it.
#pragma once

#include <chrono>
#include <cstdint>

class CCorvexSimPacer
{
public:
    using CClock = std::chrono::steady_clock;

    static constexpr uint32_t MAX_DEBT_MS = 100;
    // Longest single wait, so that the owner looks at its targets now and then.
    static constexpr uint32_t MAX_WAIT_MS = 100;

    // nRate items per second; 0: not paced (everything is due at once).
    explicit CCorvexSimPacer(uint32_t nRate, CClock::time_point tStart = CClock::now());

    bool IsPaced() const { return m_nRate != 0; }
    // Nothing is owed from tNow on; the next item is due at once.
    void Restart(CClock::time_point tNow);
    // Items due by tNow and not yet sent; UINT64_MAX when not paced. A debt
    // of more than MAX_DEBT_MS is cut to that.
    uint64_t GetDue(CClock::time_point tNow);
    void Sent(uint64_t nItems) { m_nSent += nItems; }
    // Milliseconds until the next item is due, 1 .. MAX_WAIT_MS.
    uint32_t GetWaitMs(CClock::time_point tNow) const;

private:
    // Items due by tNow since the start (the first at once).
    uint64_t DueSinceStart(CClock::time_point tNow) const;

    uint64_t m_nRate;
    CClock::time_point m_tStart;
    uint64_t m_nSent = 0;
};
