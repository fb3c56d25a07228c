// The interpreter lock with bounded waits.
#include "luainterpretlock.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "luascriptloader.h"
#include "ludneverdestroyed.h"

namespace
{
using CSteadyClock = std::chrono::steady_clock;

// The section word: the holder's script handle in the high half, the
// section counter in the low half (odd: under way). One word, so that a
// watcher never pairs a section with another holder.
struct SLockState
{
    CLudMutex m_oMutex;
    std::atomic<uint64_t> m_nSection{0};
    // The section under way that a waiter or watcher saw, when it was seen
    // first and last.
    std::mutex m_oSeenMutex;
    uint64_t m_nSeenSection = 0;
    CSteadyClock::time_point m_tFirstSeen;
    CSteadyClock::time_point m_tLastSeen;
};

// Never destroyed: a thread that is left may release the lock during exit.
SLockState& State()
{
    static ULudNeverDestroyed<SLockState> s_uState;
    return s_uState.m_oObject;
}

constexpr uint64_t COUNTER_MASK = 0xFFFFFFFFu;

uint64_t SectionWord(int32_t nHolder, uint64_t nCounter)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(nHolder)) << 32) | (nCounter & COUNTER_MASK);
}

bool IsUnderWay(uint64_t nWord)
{
    return (nWord & 1) != 0;
}

// True when the section under way, nWord, was first seen LEFT_AFTER_MS ago
// or earlier. A word not seen for as long counts as new: after the counter
// has gone round, an old record must not match a new section.
bool IsOverdue(uint64_t nWord)
{
    SLockState& oState = State();
    const CSteadyClock::time_point tNow = CSteadyClock::now();
    const std::chrono::milliseconds oLeftAfter(CLuaInterpretLock::LEFT_AFTER_MS);
    std::lock_guard<std::mutex> oGuard(oState.m_oSeenMutex);
    if (oState.m_nSeenSection != nWord || tNow - oState.m_tLastSeen >= oLeftAfter)
    {
        oState.m_nSeenSection = nWord;
        oState.m_tFirstSeen = tNow;
    }
    oState.m_tLastSeen = tNow;
    return tNow - oState.m_tFirstSeen >= oLeftAfter;
}

// The calling thread holds the lock: the section word changes to nCounter.
void StoreSection(int32_t nHolder, uint64_t nCounter)
{
    State().m_nSection.store(SectionWord(nHolder, nCounter), std::memory_order_release);
}
}  // namespace

CLudMutex& g_oLuaInterpretMutex = State().m_oMutex;

CLuaInterpretLock::CLuaInterpretLock(int32_t nHolder, const CLuaScriptStop* poStop, EWait eWait)
{
    SLockState& oState = State();
    if (oState.m_oMutex.Lock(0) != 0)
    {
        for (;;)
        {
            if (poStop != nullptr && poStop->IsRequested())
            {
                return;
            }
            const uint64_t nWord = oState.m_nSection.load(std::memory_order_acquire);
            if (eWait == WAIT_BOUNDED && IsUnderWay(nWord) && IsOverdue(nWord))
            {
                return;
            }
            if (oState.m_oMutex.Lock(SLICE_MS) == 0)
            {
                break;
            }
        }
    }
    m_bTaken = true;
    const uint64_t nCounter = oState.m_nSection.load(std::memory_order_relaxed) & COUNTER_MASK;
    StoreSection(nHolder, nCounter + 1);
}

CLuaInterpretLock::~CLuaInterpretLock()
{
    if (!m_bTaken)
    {
        return;
    }
    SLockState& oState = State();
    const uint64_t nWord = oState.m_nSection.load(std::memory_order_relaxed);
    StoreSection(static_cast<int32_t>(nWord >> 32), (nWord & COUNTER_MASK) + 1);
    oState.m_oMutex.Unlock();
}

void CLuaInterpretLock::BeginSection()
{
    const uint64_t nWord = State().m_nSection.load(std::memory_order_relaxed);
    StoreSection(static_cast<int32_t>(nWord >> 32), (nWord & COUNTER_MASK) + 2);
}

bool CLuaInterpretLock::IsLeft(int32_t nHolder)
{
    const uint64_t nWord = State().m_nSection.load(std::memory_order_acquire);
    return IsUnderWay(nWord) && static_cast<int32_t>(nWord >> 32) == nHolder && IsOverdue(nWord);
}
