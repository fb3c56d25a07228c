// The locks of the script functions: one around every CAN script function and
// one around every CANopen script function, so that the scripts of all
// connections use the gateways one call at a time.
//
// Notes:
// - Recursive: a named callback that the script's thread runs inside a
//   script function may call script functions again.
// - A thread waiting for the lock also gives up when its script is asked to
//   stop, so that closing a window never hangs behind another script's
//   endless wait.
// - Both locks are made on first use and never destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CLuaScriptContext;

class CLuaScriptMutex
{
public:
    CLuaScriptMutex() = default;
    CLuaScriptMutex(const CLuaScriptMutex&) = delete;
    CLuaScriptMutex& operator=(const CLuaScriptMutex&) = delete;

    // Takes the lock (once more, when the calling thread holds it); false when
    // the script's stop request ended the wait.
    bool Lock(const CLuaScriptContext& oContext);
    void Unlock();
    // Lets every waiter look at its stop request again.
    void WakeWaiters();

private:
    std::mutex m_oState;
    std::condition_variable m_oReleased;
    std::thread::id m_oOwner;
    uint32_t m_nDepth = 0;
};

// Holds a script lock for its scope, unless the stop request came first.
class CLuaScriptLock
{
public:
    CLuaScriptLock(CLuaScriptMutex& oMutex, const CLuaScriptContext& oContext)
        : m_poMutex(&oMutex), m_bHeld(oMutex.Lock(oContext))
    {
    }
    CLuaScriptLock(const CLuaScriptLock&) = delete;
    CLuaScriptLock& operator=(const CLuaScriptLock&) = delete;
    ~CLuaScriptLock()
    {
        if (m_bHeld)
        {
            m_poMutex->Unlock();
        }
    }
    bool IsHeld() const { return m_bHeld; }

private:
    CLuaScriptMutex* m_poMutex;
    bool m_bHeld;
};

CLuaScriptMutex& GetCANScriptMutex();
CLuaScriptMutex& GetCANopenScriptMutex();

// Calls fn under the lock; false (fn not called) when the stop request came first.
template <class F>
bool RunLocked(CLuaScriptMutex& oMutex, const CLuaScriptContext& oContext, F fn)
{
    CLuaScriptLock oLock(oMutex, oContext);
    if (!oLock.IsHeld())
    {
        return false;
    }
    fn();
    return true;
}
