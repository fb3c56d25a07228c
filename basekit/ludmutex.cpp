// Recursive timed mutex over one atomic word and the kernel's futex.
#include "ludmutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace
{
// Brief spin before sleeping: most locks of the library are held for a few
// instructions, and a sleep costs two system calls.
constexpr int SPIN_ROUNDS = 64;

uint32_t* FutexWord(std::atomic<uint32_t>& oWord)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex word must be a plain 32-bit word");
    return reinterpret_cast<uint32_t*>(&oWord);
}

// Sleeps while the word holds nValue, at most for pTimeout (null: no limit).
void FutexWait(std::atomic<uint32_t>& oWord, uint32_t nValue, const timespec* pTimeout)
{
    ::syscall(SYS_futex, FutexWord(oWord), FUTEX_WAIT_PRIVATE, nValue, pTimeout, nullptr, 0);
}

void FutexWakeOne(std::atomic<uint32_t>& oWord)
{
    ::syscall(SYS_futex, FutexWord(oWord), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
}  // namespace

int CLudMutex::Lock(uint32_t nMilliseconds)
{
    const std::thread::id oSelf = std::this_thread::get_id();
    // Only this thread ever stores its own id, so equality cannot be a stale read.
    if (m_oOwner.load(std::memory_order_relaxed) == oSelf)
    {
        ++m_nDepth;
        return 0;
    }
    uint32_t nExpected = FREE;
    if (!m_nState.compare_exchange_strong(nExpected, TAKEN, std::memory_order_acquire, std::memory_order_relaxed) &&
        !LockContended(nMilliseconds))
    {
        return 1;
    }
    m_oOwner.store(oSelf, std::memory_order_relaxed);
    m_nDepth = 1;
    return 0;
}

bool CLudMutex::LockContended(uint32_t nMilliseconds)
{
    for (int i = 0; i < SPIN_ROUNDS && nMilliseconds != 0; ++i)
    {
        uint32_t nExpected = FREE;
        if (m_nState.load(std::memory_order_relaxed) == FREE &&
            m_nState.compare_exchange_weak(nExpected, TAKEN, std::memory_order_acquire, std::memory_order_relaxed))
        {
            return true;
        }
    }
    if (nMilliseconds == 0)
    {
        uint32_t nExpected = FREE;
        return m_nState.compare_exchange_strong(nExpected, TAKEN, std::memory_order_acquire,
                                                std::memory_order_relaxed);
    }
    using std::chrono::steady_clock;
    const steady_clock::time_point tDeadline = steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    // From here on the word says CONTENDED while this thread may sleep, so
    // that the owner's release wakes it. Taking the mutex this way leaves
    // CONTENDED behind, which costs at most one wake-up too many.
    while (m_nState.exchange(CONTENDED, std::memory_order_acquire) != FREE)
    {
        if (nMilliseconds == LUD_INFINITE)
        {
            FutexWait(m_nState, CONTENDED, nullptr);
            continue;
        }
        const auto nLeft = std::chrono::duration_cast<std::chrono::nanoseconds>(tDeadline - steady_clock::now()).count();
        if (nLeft <= 0)
        {
            return false;
        }
        timespec oTimeout{};
        oTimeout.tv_sec = static_cast<time_t>(nLeft / 1000000000);
        oTimeout.tv_nsec = static_cast<long>(nLeft % 1000000000);
        FutexWait(m_nState, CONTENDED, &oTimeout);
    }
    return true;
}

bool CLudMutex::Unlock()
{
    if (m_oOwner.load(std::memory_order_relaxed) != std::this_thread::get_id() || m_nDepth == 0)
    {
        return false;
    }
    if (--m_nDepth != 0)
    {
        return true;
    }
    m_oOwner.store(std::thread::id(), std::memory_order_relaxed);
    if (m_nState.exchange(FREE, std::memory_order_release) == CONTENDED)
    {
        FutexWakeOne(m_nState);
    }
    return true;
}
