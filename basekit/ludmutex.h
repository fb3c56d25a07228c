// Recursive mutex that can be taken with a time-out, and its scoped guard.
//
// Notes: built on std::mutex and a condition variable rather than a timed
// pthread mutex, because ThreadSanitizer does not see the clock-based
// pthread lock calls and would report races that are none.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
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
    std::mutex m_oState;
    std::condition_variable m_oReleased;
    std::thread::id m_oOwner;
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
