// Test aid: a call on a thread of its own, so that a test can bound how long
// it takes without hanging itself on a call that never comes back.
//
// Notes: a wait that fails leaves the call running; the test then releases
// it (by closing the peer it waits for, say) before the object goes, since
// the destructor waits for the call's end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>

template <class T>
class CBoundedCall
{
public:
    using CClock = std::chrono::steady_clock;

    explicit CBoundedCall(std::function<T()> fnCall) : m_tStart(CClock::now())
    {
        m_oResult = std::async(std::launch::async, [this, fnCall] {
            T oValue = fnCall();
            m_nElapsedMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(CClock::now() - m_tStart).count());
            return oValue;
        });
    }
    CBoundedCall(const CBoundedCall&) = delete;
    CBoundedCall& operator=(const CBoundedCall&) = delete;
    ~CBoundedCall()
    {
        if (m_oResult.valid())
        {
            m_oResult.wait();
        }
    }

    // True when the call has returned, at the latest nMilliseconds from now.
    bool Wait(int nMilliseconds)
    {
        return !m_oResult.valid() || m_oResult.wait_for(std::chrono::milliseconds(nMilliseconds)) == std::future_status::ready;
    }
    // The call's result, once it has returned (the first time only).
    T Get() { return m_oResult.get(); }
    // How long the call took; -1 while it runs.
    int64_t ElapsedMs() const { return m_nElapsedMs.load(); }

private:
    const CClock::time_point m_tStart;
    std::atomic<int64_t> m_nElapsedMs{-1};
    std::future<T> m_oResult;
};
