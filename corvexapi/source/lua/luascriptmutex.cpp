// The locks of the script functions.
#include "luascriptmutex.h"

#include "luascriptcontext.h"

// The wait ends in three cases: the lock is free, the lock is already this thread's (the recursive
// case), or the script's stop request is set, which WakeWaiters makes waiters look at again. The
// check after the wait tells the stop case apart, so a stopped waiter returns false and leaves the
// owner and depth untouched.
bool CLuaScriptMutex::Lock(const CLuaScriptContext& oContext)
{
    const std::thread::id oSelf = std::this_thread::get_id();
    std::unique_lock<std::mutex> oGuard(m_oState);
    m_oReleased.wait(oGuard, [&] { return m_nDepth == 0 || m_oOwner == oSelf || oContext.IsStopRequested(); });
    if (m_nDepth != 0 && m_oOwner != oSelf)
    {
        return false;
    }
    m_oOwner = oSelf;
    ++m_nDepth;
    return true;
}

void CLuaScriptMutex::Unlock()
{
    {
        std::lock_guard<std::mutex> oGuard(m_oState);
        // Nothing changes for a thread that does not hold the lock or when the depth is zero. Only
        // the last of nested unlocks clears the owner and wakes the waiters.
        if (m_nDepth == 0 || m_oOwner != std::this_thread::get_id() || --m_nDepth != 0)
        {
            return;
        }
        m_oOwner = std::thread::id();
    }
    m_oReleased.notify_all();
}

void CLuaScriptMutex::WakeWaiters()
{
    // Taking the state lock orders this after a waiter's look at its stop request.
    {
        std::lock_guard<std::mutex> oGuard(m_oState);
    }
    m_oReleased.notify_all();
}

// The lock is made once and never deleted, so it is still usable during static destruction. The
// two getters below follow the same rule.
CLuaScriptMutex& GetCANScriptMutex()
{
    static CLuaScriptMutex* poMutex = new CLuaScriptMutex;
    return *poMutex;
}

CLuaScriptMutex& GetCANopenScriptMutex()
{
    static CLuaScriptMutex* poMutex = new CLuaScriptMutex;
    return *poMutex;
}

CLuaScriptMutex& GetScriptClientMutex()
{
    static CLuaScriptMutex* poMutex = new CLuaScriptMutex;
    return *poMutex;
}
