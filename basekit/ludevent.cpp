// Auto-reset event over a mutex and a condition variable.
#include "ludevent.h"

#include <algorithm>
#include <chrono>

void CLudEvent::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
}

int CLudEvent::Signal()
{
    // The waiter list is copied under the event's lock and poked after that lock is released, so
    // no waiter mutex is taken while the event mutex is held.
    std::vector<std::shared_ptr<CMultiWaiter>> oWaiters;
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        // The flag stays set until one Wait or WaitAny consumes it, so a Signal with no waiter is
        // kept for the next one.
        m_bSignalled = true;
        oWaiters = m_oMultiWaiters;
        // Notified under the lock: a woken waiter may destroy the event at once.
        m_oSignalled.notify_one();
    }
    for (const auto& poWaiter : oWaiters)
    {
        {
            std::lock_guard<std::mutex> oGuard(poWaiter->m_oMutex);
            // Every registered WaitAny is poked though only one can consume the flag; the others
            // rescan, find nothing and wait again.
            poWaiter->m_bPoked = true;
        }
        poWaiter->m_oWake.notify_one();
    }
    return 1;
}

void CLudEvent::Reset()
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // Clears a pending signal without waking anyone.
    m_bSignalled = false;
}

bool CLudEvent::Wait(uint32_t nMilliseconds)
{
    std::unique_lock<std::mutex> oGuard(m_oMutex);
    auto bSet = [this] { return m_bSignalled; };
    // The predicate absorbs spurious wake-ups; on time-out the flag is left untouched and false is
    // returned.
    if (nMilliseconds == LUD_INFINITE)
    {
        m_oSignalled.wait(oGuard, bSet);
    }
    else if (!m_oSignalled.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds), bSet))
    {
        return false;
    }
    m_bSignalled = false;
    return true;
}

bool CLudEvent::TryConsume()
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    const bool bWasSet = m_bSignalled;
    m_bSignalled = false;
    return bWasSet;
}

void CLudEvent::AddWaiter(const std::shared_ptr<CMultiWaiter>& poWaiter)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oMultiWaiters.push_back(poWaiter);
}

void CLudEvent::RemoveWaiter(const std::shared_ptr<CMultiWaiter>& poWaiter)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // Removes every copy, so an event listed twice in one WaitAny loses both registrations.
    m_oMultiWaiters.erase(std::remove(m_oMultiWaiters.begin(), m_oMultiWaiters.end(), poWaiter),
                          m_oMultiWaiters.end());
}

int CLudEvent::WaitAny(const std::vector<CLudEvent*>& oEvents, uint32_t nMilliseconds)
{
    if (oEvents.empty() || oEvents.size() > MAX_WAIT_OBJECTS ||
        std::find(oEvents.begin(), oEvents.end(), nullptr) != oEvents.end())
    {
        return -1;
    }
    auto poWaiter = std::make_shared<CMultiWaiter>();
    for (CLudEvent* poEvent : oEvents)
    {
        // Registered before the first scan: a Signal arriving between a scan and the wait sets
        // m_bPoked, so that wait returns at once instead of missing it.
        poEvent->AddWaiter(poWaiter);
    }
    const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    int nIndex = -1;
    for (;;)
    {
        // Scans in list order and consumes only the first set event: with events 0 and 2 both set,
        // 0 is returned and 2 stays set.
        for (size_t i = 0; i < oEvents.size(); ++i)
        {
            if (oEvents[i]->TryConsume())
            {
                nIndex = static_cast<int>(i);
                break;
            }
        }
        if (nIndex >= 0)
        {
            break;
        }
        std::unique_lock<std::mutex> oGuard(poWaiter->m_oMutex);
        if (!poWaiter->m_bPoked)
        {
            if (nMilliseconds == LUD_INFINITE)
            {
                poWaiter->m_oWake.wait(oGuard, [&] { return poWaiter->m_bPoked; });
            }
            else if (!poWaiter->m_oWake.wait_until(oGuard, oDeadline, [&] { return poWaiter->m_bPoked; }))
            {
                break;
            }
        }
        // Cleared before rescanning, so the next wait blocks until a new Signal.
        poWaiter->m_bPoked = false;
    }
    for (CLudEvent* poEvent : oEvents)
    {
        poEvent->RemoveWaiter(poWaiter);
    }
    return nIndex;
}
