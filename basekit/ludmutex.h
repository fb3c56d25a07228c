// Recursive mutex that can be taken with a time-out, and its scoped guard.
//
// Notes:
// - One atomic word (0 free, 1 taken, 2 taken and a thread may sleep on it)
//   with the kernel's futex as the place to sleep. Taking a free mutex and
//   releasing one that nobody waits for are one atomic operation each and no
//   system call; only a thread that finds it taken sleeps, and only then
//   does the release wake one sleeper.
// - The owner and the depth belong to the owning thread; the owner word is
//   atomic because other threads compare it with their own id.
// - ThreadSanitizer sees the hand-over through the acquire and release
//   operations on the word (it does not see the clock-based pthread lock
//   calls, which is why this is not a timed pthread mutex).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "ludinfinite.h"

class CLudMutex
{
public:
    CLudMutex() = default;
    CLudMutex(const CLudMutex&) = delete;
    CLudMutex& operator=(const CLudMutex&) = delete;
    virtual ~CLudMutex() = default;

    // 0 when acquired within nMilliseconds (LUD_INFINITE: no limit), 1 otherwise.
    int Lock(uint32_t nMilliseconds = LUD_INFINITE);
    // Releases one level of ownership; false when the caller does not own it.
    bool Unlock();

private:
    enum EState : uint32_t
    {
        FREE = 0,
        TAKEN = 1,
        CONTENDED = 2,
    };

    // The mutex is taken by another thread: spin briefly, then sleep until
    // it is free or the time is up. True when this thread got it.
    bool LockContended(uint32_t nMilliseconds);

    std::atomic<uint32_t> m_nState{FREE};
    std::atomic<std::thread::id> m_oOwner{std::thread::id()};
    uint32_t m_nDepth = 0;
};

class CLudLock
{
public:
    explicit CLudLock(CLudMutex& oMutex) : m_poMutex(&oMutex) { m_poMutex->Lock(LUD_INFINITE); }
    explicit CLudLock(CLudMutex* poMutex) : m_poMutex(poMutex) { m_poMutex->Lock(LUD_INFINITE); }
    CLudLock(const CLudLock&) = delete;
    CLudLock& operator=(const CLudLock&) = delete;
    ~CLudLock() { m_poMutex->Unlock(); }

private:
    CLudMutex* m_poMutex;
};
