// What the script functions keep per Lua state: pending named callbacks and
// the stop request.
#include "luascriptcontext.h"

#include <chrono>
#include <new>
#include <vector>

#include "ludinfinite.h"
#include "luahookguard.h"
#include "luapush.h"
#include "luascriptmutex.h"

extern "C" {
#include <lauxlib.h>
}

namespace
{
// Its address is the registry key of the context.
char g_cContextKey;

// The Lua arguments of a named callback, per kind; returns their count.
struct SCallbackArguments
{
    // The stack the arguments go onto. Each operator() pushes one kind's fields in order and
    // returns how many it pushed, which Dispatch hands to lua_call.
    lua_State* L;

    // The CAN list is identifier, length, data, flags, then the tail: 7 arguments in all.
    int operator()(const CCANMessage& o) const
    {
        PushUnsigned(L, o.m_nIdentifier);
        PushSigned(L, o.m_nLength);
        PushByteTable(L, o.m_acData, o.m_nLength);
        PushSigned(L, o.m_nFlags);
        return 4 + Tail(o.m_nHandle, o.m_nSeconds, o.m_nMicroseconds);
    }
    int operator()(const CCANopenPDOMessage& o) const
    {
        PushSigned(L, o.m_nNodeID);
        PushSigned(L, o.m_nPDOTyp);
        PushByteTable(L, o.m_acData, o.m_nLength);
        return 3 + Tail(o.m_nHandle, o.m_nSeconds, o.m_nMicroseconds);
    }
    int operator()(const CCANopenSYNCMessage& o) const
    {
        PushSigned(L, o.m_nReturnCode);
        return 1 + Tail(o.m_nHandle, o.m_nSeconds, o.m_nMicroseconds);
    }
    int operator()(const CCANopenEMCYMessage& o) const
    {
        PushSigned(L, o.m_nNodeID);
        PushSigned(L, o.m_nErrorCode);
        PushSigned(L, o.m_nErrorRegister);
        // The description is always DESCRIPTION_SIZE bytes, whatever text it holds.
        PushByteTable(L, o.m_acErrorDescription, CCANopenEMCYMessage::DESCRIPTION_SIZE);
        return 4 + Tail(o.m_nHandle, o.m_nSeconds, o.m_nMicroseconds);
    }
    int operator()(const CCANopenGUARDMessage& o) const
    {
        PushSigned(L, o.m_nNodeID);
        PushSigned(L, o.m_nStatus);
        return 2 + Tail(o.m_nHandle, o.m_nSeconds, o.m_nMicroseconds);
    }
    int operator()(const CCANopenUndefinedMessage& o) const
    {
        PushUnsigned(L, o.m_nIdentifier);
        PushSigned(L, o.m_nNodeID);
        PushSigned(L, o.m_nFunctionCode);
        PushByteTable(L, o.m_acData, o.m_nLength);
        return 4 + Tail(o.m_nHandle, o.m_nSeconds, o.m_nMicroseconds);
    }
    // Handle, seconds and microseconds close every argument list.
    int Tail(int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds) const
    {
        PushSigned(L, nHandle);
        PushSigned(L, nSeconds);
        PushSigned(L, nMicroseconds);
        return 3;
    }
};
}  // namespace

// Finds the holder in the registry under the address of g_cContextKey, and makes it on the first
// call. The returned reference points into the userdata, so it stays valid until the state
// collects that userdata.
std::shared_ptr<CLuaScriptContext>& CLuaScriptContext::Holder(lua_State* L)
{
    lua_pushlightuserdata(L, &g_cContextKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* poHolder = static_cast<std::shared_ptr<CLuaScriptContext>*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (poHolder != nullptr)
    {
        return *poHolder;
    }
    // An empty holder with its __gc first, so that an error on the way leaks nothing.
    poHolder = new (lua_newuserdata(L, sizeof(std::shared_ptr<CLuaScriptContext>)))
        std::shared_ptr<CLuaScriptContext>();
    // Lua frees only the userdata's bytes; the shared_ptr built in them is destroyed by Collect
    // through this __gc.
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, Collect);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    *poHolder = std::make_shared<CLuaScriptContext>();
    // The userdata is copied into the registry, which keeps it alive as long as the state; the pop
    // then removes the original from the stack.
    lua_pushlightuserdata(L, &g_cContextKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    return *poHolder;
}

// Marks the context closed before dropping this reference. A receiving thread that still holds a
// shared_ptr then gets CLOSED from Queue instead of queueing for a state that is gone.
int CLuaScriptContext::Collect(lua_State* L)
{
    auto* poHolder = static_cast<std::shared_ptr<CLuaScriptContext>*>(lua_touserdata(L, 1));
    if (poHolder != nullptr)
    {
        if (*poHolder)
        {
            (*poHolder)->m_bClosed.store(true);
        }
        poHolder->~shared_ptr();
    }
    return 0;
}

// A copy of the shared_ptr keeps the context alive for its holder after the state has released its
// own.
std::shared_ptr<CLuaScriptContext> CLuaScriptContext::Attach(lua_State* L)
{
    return Holder(L);
}

CLuaScriptContext& CLuaScriptContext::Of(lua_State* L)
{
    return *Holder(L);
}

// Runs through the hook guard every STOP_HOOK_INSTRUCTIONS instructions and only reads the flag
// until a stop is requested.
void CLuaScriptContext::StopHook(lua_State* L, lua_Debug* poDebug)
{
    (void)poDebug;
    if (Of(L).IsStopRequested())
    {
        // From now on every instruction raises: a script that catches the
        // error with pcall in a loop meets it again in the loop itself,
        // outside any pcall, and so unwinds to its caller.
        CLuaHookGuard::SetProgramHook(L, StopHook, 1);
        luaL_error(L, "Script stopped");
    }
}

void CLuaScriptContext::SetStopHook(lua_State* L)
{
    // Makes the context before the hook is set, so the hook's lookups only ever find it.
    Of(L);
    CLuaHookGuard::SetProgramHook(L, StopHook, STOP_HOOK_INSTRUCTIONS);
}

// The flag is set before any wake, so a woken Wait sees it at its loop check and returns false.
void CLuaScriptContext::RequestStop()
{
    m_bStopRequested.store(true);
    m_oWakeEvent.Signal();
    GetCANScriptMutex().WakeWaiters();
    GetCANopenScriptMutex().WakeWaiters();
    GetScriptClientMutex().WakeWaiters();
}

// Called by receiving threads. Each kind has its own limit and drop run, so MAX_PENDING pending
// CAN messages still leave room for a PDO message. FULL is returned once per run and STILL_FULL
// after it.
CLuaScriptContext::EQueueResult CLuaScriptContext::Queue(const std::shared_ptr<const std::string>& poName,
                                                         const CLuaCallbackMessage& oMessage)
{
    if (IsClosed())
    {
        return CLOSED;
    }
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        size_t& nPending = m_anPendingPerKind[oMessage.index()];
        CLuaDropRun& oDrops = m_aoDropsPerKind[oMessage.index()];
        if (nPending >= MAX_PENDING)
        {
            return oDrops.Drop() ? FULL : STILL_FULL;
        }
        oDrops.Pass();
        ++nPending;
        m_oPending.push_back(SPending{poName, oMessage});
    }
    // Signalled after the mutex is let go. This wakes a Wait in the script thread, which then runs
    // the callbacks.
    m_oWakeEvent.Signal();
    return QUEUED;
}

size_t CLuaScriptContext::GetPendingCount()
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oPending.size();
}

bool CLuaScriptContext::TakePending(SPending& oPending)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    if (m_oPending.empty())
    {
        return false;
    }
    oPending = std::move(m_oPending.front());
    m_oPending.pop_front();
    // Keeps the per-kind count in step with the deque, so Queue's limit counts only messages not
    // yet taken.
    --m_anPendingPerKind[oPending.m_oMessage.index()];
    return true;
}

// Runs inside lua_cpcall, with the SPending as light userdata at index 1. A name that is not a
// global function leaves nil, and lua_call raises an error that RunPending discards.
int CLuaScriptContext::Dispatch(lua_State* L)
{
    const auto* poPending = static_cast<const SPending*>(lua_touserdata(L, 1));
    lua_getfield(L, LUA_GLOBALSINDEX, poPending->m_poName->c_str());
    const int nArguments = std::visit(SCallbackArguments{L}, poPending->m_oMessage);
    lua_call(L, nArguments, 0);
    return 0;
}

void CLuaScriptContext::RunPending(lua_State* L)
{
    // Blocks re-entry. A callback that calls an LS_ function comes back here through
    // RunScriptFunction and would otherwise run later callbacks inside the current one.
    if (m_bRunningCallbacks)
    {
        return;
    }
    m_bRunningCallbacks = true;
    SPending oPending;
    // Checked between callbacks: once the stop is requested, the rest stay queued.
    while (!IsStopRequested() && TakePending(oPending))
    {
        // lua_cpcall keeps every error, also one of the call's set-up, inside.
        if (lua_cpcall(L, Dispatch, &oPending) != 0)
        {
            // Pops the error message. A failing callback ends only itself, and the next one still
            // runs.
            lua_pop(L, 1);
        }
    }
    m_bRunningCallbacks = false;
}

// True only when poEvent was set. A time-out, a stop or a failed Retake return false. A negative
// nTimeout waits without limit; 0 looks once.
bool CLuaScriptContext::Wait(lua_State* L, CLudEvent* poEvent, int64_t nTimeout, CLuaScriptLock* poHeld)
{
    using namespace std::chrono;
    const steady_clock::time_point tDeadline = steady_clock::now() + milliseconds(nTimeout > 0 ? nTimeout : 0);
    // The awaited event first: when both are set, it wins.
    std::vector<CLudEvent*> oEvents;
    if (poEvent != nullptr)
    {
        oEvents.push_back(poEvent);
    }
    oEvents.push_back(&m_oWakeEvent);
    // The wake event is always last: index 1 when poEvent is given, otherwise index 0.
    const int nWakeIndex = static_cast<int>(oEvents.size()) - 1;
    while (!IsStopRequested())
    {
        uint32_t nWait = LUD_INFINITE;
        if (nTimeout >= 0)
        {
            const auto nLeft = duration_cast<milliseconds>(tDeadline - steady_clock::now()).count();
            nWait = nLeft > 0 ? static_cast<uint32_t>(nLeft) : 0;
        }
        const int nIndex = CLudEvent::WaitAny(oEvents, nWait);
        if (nIndex != nWakeIndex)
        {
            // Any index but the wake event's ends the wait, and only index 0 with an awaited event
            // counts as success. Without poEvent, a time-out returns false here.
            return nIndex == 0 && poEvent != nullptr;
        }
        if (poHeld != nullptr)
        {
            // The lock is released while the callbacks run, because they run Lua code that may
            // raise an error and may call functions that take the same mutex.
            poHeld->Release();
        }
        RunPending(L);
        // When Retake fails, the caller no longer holds the lock and must not touch what it
        // guards.
        if (poHeld != nullptr && !poHeld->Retake(*this))
        {
            return false;
        }
        // Checked after the callbacks, which may use up the time that is left. For example, with
        // 100 ms asked, callbacks that take 150 ms end the wait here.
        if (nTimeout >= 0 && steady_clock::now() >= tDeadline)
        {
            return false;
        }
    }
    return false;
}
