// Test aid: a call the test thread hands to another thread (a read thread,
// inside a callback), run there once; its result and how long it took are
// kept for the test thread, which waits for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

template <class... TArguments>
class CHandedCall
{
public:
    using FCall = std::function<int32_t(TArguments...)>;

    // The call for the next Run (null: none).
    void Set(FCall fnCall)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_fnCall = std::move(fnCall);
        m_bDone = false;
    }
    // In the other thread: runs the call when one is set and not yet run.
    void Run(TArguments... oArguments)
    {
        FCall fnCall;
        {
            std::lock_guard<std::mutex> oGuard(m_oMutex);
            fnCall = std::move(m_fnCall);
            m_fnCall = nullptr;
        }
        if (!fnCall)
        {
            return;
        }
        const auto oStart = std::chrono::steady_clock::now();
        const int32_t nResult = fnCall(oArguments...);
        const auto oTaken = std::chrono::steady_clock::now() - oStart;
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_nResult = nResult;
        m_nMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(oTaken).count();
        m_bDone = true;
        m_oDone.notify_all();
    }
    // False when the call did not end within nWaitMs.
    bool Wait(int32_t& nResult, int64_t& nMilliseconds, uint32_t nWaitMs)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        if (!m_oDone.wait_for(oGuard, std::chrono::milliseconds(nWaitMs), [this] { return m_bDone; }))
        {
            return false;
        }
        nResult = m_nResult;
        nMilliseconds = m_nMilliseconds;
        return true;
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oDone;
    FCall m_fnCall;
    bool m_bDone = false;
    int32_t m_nResult = 0;
    int64_t m_nMilliseconds = 0;
};
