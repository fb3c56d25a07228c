// The locks of the script functions: one around every CAN script function and
// one around every CANopen script function, so that the scripts of all
// connections use the gateways one call at a time; and the client lock,
// which keeps a close from deleting a client that a CANopen function uses.
//
// Notes:
// - Order: a thread holds at most one of the two kind locks, and takes the
//   client lock only inside one of them; nothing is taken inside the client
//   lock. A getter gives its kind lock up while it runs named callbacks, so
//   that they may call functions of either kind.
// - Recursive: a named callback that the script's thread runs inside a
//   script function may call script functions again.
// - A thread waiting for the lock also gives up when its script is asked to
//   stop, so that closing a window never hangs behind another script's
//   endless wait.
// - The locks are made on first use and never destroyed.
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
    // Gives the lock up for a while (the caller holds it once) and takes it
    // back; false when the stop request ended the wait for it.
    void Release()
    {
        if (m_bHeld)
        {
            m_poMutex->Unlock();
            m_bHeld = false;
        }
    }
    bool Retake(const CLuaScriptContext& oContext)
    {
        if (!m_bHeld)
        {
            m_bHeld = m_poMutex->Lock(oContext);
        }
        return m_bHeld;
    }

private:
    CLuaScriptMutex* m_poMutex;
    bool m_bHeld;
};

CLuaScriptMutex& GetCANScriptMutex();
CLuaScriptMutex& GetCANopenScriptMutex();
// Held around every CANopen gateway call and around closing a device (the
// CAN functions are kept apart from a close by the CAN lock already).
CLuaScriptMutex& GetScriptClientMutex();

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

// As above with a second lock taken inside the first.
template <class F>
bool RunLocked(CLuaScriptMutex& oOuter, CLuaScriptMutex& oInner, const CLuaScriptContext& oContext, F fn)
{
    CLuaScriptLock oLock(oOuter, oContext);
    return oLock.IsHeld() && RunLocked(oInner, oContext, fn);
}
