// Auto-reset event with its own trace channel: one Signal releases one waiter.
//
// Notes: a mutex, a flag and a condition variable stand in for the platform
// event. WaitAny registers one shared waiter with every event of its list, so
// that a Signal on any of them wakes it; the waiter is shared-owned because a
// Signal may still poke it after WaitAny has returned.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ludinfinite.h"
#include "ludtrace.h"

class CLudEvent
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLudEvent") {}
        ~CClassTrace() override = default;
    };

    // The most events one WaitAny accepts, as the platform's multiple wait.
    static constexpr size_t MAX_WAIT_OBJECTS = 64;

    CLudEvent() = default;
    CLudEvent(const CLudEvent&) = delete;
    CLudEvent& operator=(const CLudEvent&) = delete;
    virtual ~CLudEvent() = default;

    virtual void SetName(const char* pszName);

    // Non-zero on success.
    int Signal();
    void Reset();
    // True when signalled within nMilliseconds; the signal is consumed.
    bool Wait(uint32_t nMilliseconds = LUD_INFINITE);
    // Index of the event that ended the wait, -1 on time-out or a bad list.
    static int WaitAny(const std::vector<CLudEvent*>& oEvents, uint32_t nMilliseconds = LUD_INFINITE);

private:
    struct CMultiWaiter
    {
        std::mutex m_oMutex;
        std::condition_variable m_oWake;
        bool m_bPoked = false;
    };

    bool TryConsume();
    void AddWaiter(const std::shared_ptr<CMultiWaiter>& poWaiter);
    void RemoveWaiter(const std::shared_ptr<CMultiWaiter>& poWaiter);

    CClassTrace m_oTrace;
    std::mutex m_oMutex;
    std::condition_variable m_oSignalled;
    bool m_bSignalled = false;
    std::vector<std::shared_ptr<CMultiWaiter>> m_oMultiWaiters;
};
