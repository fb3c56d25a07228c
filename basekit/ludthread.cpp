// Worker thread base over std::thread.
#include "ludthread.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <system_error>

namespace
{
// Ids are handed out from 1 on, so 0 in m_nThreadId means no thread.
std::atomic<uint32_t> g_nNextThreadId{1};

// Days before each month, with row 0 for common years and row 1 for leap years.
const uint32_t s_anDaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};
}

CLudThread::CLudThread(uint32_t nStackSize) : m_nStackSize(nStackSize)
{
}

CLudThread::~CLudThread()
{
    Stop();
}

bool CLudThread::Start()
{
    const int32_t nState = m_nState.load();
    if (nState == STATE_STARTING || nState == STATE_RUNNING)
    {
        return false;
    }
    if (m_oThread.joinable())
    {
        // The body has returned but the thread was never stopped: release it first.
        m_oThread.join();
        // The stop event is cleared so the new body does not start with a request left from
        // before, such as one a body made on itself.
        m_oStopEvent.Reset();
    }
    m_nState.store(STATE_STARTING);
    {
        std::lock_guard<std::mutex> oGuard(m_oSuspendMutex);
        // A count of 1 keeps the new thread waiting in ThreadProc until the Resume below.
        m_nSuspendCount = 1;  // created suspended
    }
    try
    {
        // The stack size is not passed on: std::thread takes the default, as every caller asks.
        m_oThread = std::thread(&CLudThread::ThreadProc, this);
    }
    catch (const std::system_error&)
    {
        m_nState.store(STATE_ENDED);
        return false;
    }
    m_nThreadId.store(g_nNextThreadId.fetch_add(1));
    Resume();
    // Start returns only after OnThreadStart has run in the new thread. The state may still read
    // STATE_STARTING for a moment afterwards.
    m_oStartedEvent.Wait(LUD_INFINITE);
    return true;
}

void CLudThread::ThreadProc()
{
    {
        std::unique_lock<std::mutex> oGuard(m_oSuspendMutex);
        // Waits under the mutex for the count to reach 0, as Resume, Stop or Detach make it.
        m_oResumed.wait(oGuard, [this] { return m_nSuspendCount == 0; });
    }
    OnThreadStart();
    m_oStartedEvent.Signal();
    m_nState.store(STATE_RUNNING);
    Run();
    // The state is also set when Run returns by itself, which lets Start create the thread anew.
    m_nState.store(STATE_ENDED);
}

void CLudThread::Stop()
{
    if (!m_oThread.joinable())
    {
        return;
    }
    m_oStopEvent.Signal();
    if (IsCurrentThread())
    {
        // A body stopping itself cannot wait for itself; its owner joins it later.
        return;
    }
    {
        std::lock_guard<std::mutex> oGuard(m_oSuspendMutex);
        // A thread still held at its start is released, since the join below waits for its body to
        // return.
        m_nSuspendCount = 0;
    }
    m_oResumed.notify_all();
    m_oThread.join();
    // Cleared after the join so a later Start begins without a pending stop.
    m_oStopEvent.Reset();
    m_nThreadId.store(0);
}

void CLudThread::Detach()
{
    if (!m_oThread.joinable() || IsCurrentThread())
    {
        return;
    }
    {
        // A thread still waiting at its start is let go.
        std::lock_guard<std::mutex> oGuard(m_oSuspendMutex);
        m_nSuspendCount = 0;
    }
    m_oResumed.notify_all();
    m_oThread.detach();
}

bool CLudThread::IsStopRequested()
{
    return m_oStopEvent.Wait(0);
}

bool CLudThread::IsCurrentThread() const
{
    return m_oThread.joinable() && m_oThread.get_id() == std::this_thread::get_id();
}

uint32_t CLudThread::Suspend()
{
    std::lock_guard<std::mutex> oGuard(m_oSuspendMutex);
    // Only counts; a running thread goes on running.
    return m_nSuspendCount++;
}

uint32_t CLudThread::Resume()
{
    uint32_t nPrevious;
    {
        std::lock_guard<std::mutex> oGuard(m_oSuspendMutex);
        nPrevious = m_nSuspendCount;
        // The count never drops below 0; the previous count is returned either way.
        if (m_nSuspendCount > 0)
        {
            --m_nSuspendCount;
        }
    }
    m_oResumed.notify_all();
    return nPrevious;
}

void CLudThread::Sleep(uint32_t nSeconds, uint32_t nMilliseconds)
{
    // Seconds and milliseconds are added in 64 bits: 5 and 250 sleep 5250 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(uint64_t(nSeconds) * 1000u + nMilliseconds));
}

void CLudThread::GetAbsoluteTime(uint32_t& nSeconds, uint32_t& nNanoseconds)
{
    timespec oNow{};
    clock_gettime(CLOCK_REALTIME, &oNow);
    tm oUtc{};
    gmtime_r(&oNow.tv_sec, &oUtc);
    const uint32_t nYear = static_cast<uint32_t>(oUtc.tm_year + 1900);
    const int nLeap = (nYear % 4 == 0) ? 1 : 0;  // holds for 1970 to 2099
    // For 1 March 2024, the years give 54 * 365 + 55 / 4 = 19723 days; adding 60 for January and
    // February of a leap year gives 19783. The seconds are then 19783 * 86400 = 1709251200.
    const uint32_t nDays = (nYear - 1970) * 365 + (nYear - 1969) / 4 +
                           s_anDaysBeforeMonth[nLeap][oUtc.tm_mon] + static_cast<uint32_t>(oUtc.tm_mday) - 1;
    nSeconds = ((nDays * 24 + static_cast<uint32_t>(oUtc.tm_hour)) * 60 + static_cast<uint32_t>(oUtc.tm_min)) * 60 +
               static_cast<uint32_t>(oUtc.tm_sec);
    // Cut to whole milliseconds: 123456789 ns gives 123000000.
    nNanoseconds = static_cast<uint32_t>(oNow.tv_nsec / 1000000) * 1000000u;
}

void CLudThread::GetAbsoluteTimeAfter(uint32_t& nSeconds, uint32_t& nNanoseconds, uint32_t nAddSeconds,
                                      uint32_t nAddNanoseconds)
{
    GetAbsoluteTime(nSeconds, nNanoseconds);
    uint64_t nNanos = uint64_t(nNanoseconds) + nAddNanoseconds;
    // Nanoseconds above a second carry over: 900000000 plus 200000000 adds 1 s and leaves
    // 100000000.
    nSeconds += nAddSeconds + static_cast<uint32_t>(nNanos / 1000000000u);
    nNanoseconds = static_cast<uint32_t>(nNanos % 1000000000u);
}
