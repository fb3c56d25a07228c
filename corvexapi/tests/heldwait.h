// Test aid: holds a call inside one gateway client where its wait for a
// confirmation has ended without one (the link dropped, say), as a thread
// preempted right there would be, until the test releases it.
//
// Notes: one at a time (the client's wait seam is one for the process). The
// first such call on the client is held; others pass. A held call goes on by
// itself after HOLD_LIMIT_MS, so that a test that fails never hangs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "corvexclient.h"

class CHeldWait
{
public:
    static constexpr int HOLD_LIMIT_MS = 60000;

    explicit CHeldWait(const CCorvexClient* poClient)
    {
        {
            std::lock_guard<std::mutex> oGuard(Mutex());
            State() = SState();
            State().m_poClient = poClient;
        }
        CCorvexClient::SetWaitSeam(&CHeldWait::Seam);
    }
    CHeldWait(const CHeldWait&) = delete;
    CHeldWait& operator=(const CHeldWait&) = delete;
    // Releases a held call and waits until it has left the seam.
    ~CHeldWait()
    {
        CCorvexClient::SetWaitSeam(nullptr);
        std::unique_lock<std::mutex> oGuard(Mutex());
        State().m_bReleased = true;
        Changed().notify_all();
        Changed().wait(oGuard, [] { return !State().m_bInside; });
        State().m_poClient = nullptr;
    }

    // True once a call is held (it may have been released since), waiting up
    // to nMilliseconds for it.
    bool WaitHeld(int nMilliseconds)
    {
        std::unique_lock<std::mutex> oGuard(Mutex());
        return Changed().wait_for(oGuard, std::chrono::milliseconds(nMilliseconds), [] { return State().m_bHeld; });
    }
    // True while the held call has not gone on.
    bool IsHolding()
    {
        std::lock_guard<std::mutex> oGuard(Mutex());
        return State().m_bInside;
    }
    // The held call goes on (and one that comes later is not held).
    void Release()
    {
        std::lock_guard<std::mutex> oGuard(Mutex());
        State().m_bReleased = true;
        Changed().notify_all();
    }

private:
    struct SState
    {
        const CCorvexClient* m_poClient = nullptr;
        bool m_bHeld = false;
        bool m_bInside = false;
        bool m_bReleased = false;
    };
    // Never destroyed: a call may still leave the seam while the process ends.
    static std::mutex& Mutex()
    {
        static std::mutex* s_poMutex = new std::mutex;
        return *s_poMutex;
    }
    static std::condition_variable& Changed()
    {
        static std::condition_variable* s_poChanged = new std::condition_variable;
        return *s_poChanged;
    }
    static SState& State()
    {
        static SState* s_poState = new SState;
        return *s_poState;
    }

    static void Seam(CCorvexClient* poClient, bool bArrived)
    {
        std::unique_lock<std::mutex> oGuard(Mutex());
        SState& oState = State();
        if (bArrived || poClient != oState.m_poClient || oState.m_bHeld || oState.m_bReleased)
        {
            return;
        }
        oState.m_bHeld = true;
        oState.m_bInside = true;
        Changed().notify_all();
        Changed().wait_for(oGuard, std::chrono::milliseconds(HOLD_LIMIT_MS), [] { return State().m_bReleased; });
        oState.m_bInside = false;
        Changed().notify_all();
    }
};
