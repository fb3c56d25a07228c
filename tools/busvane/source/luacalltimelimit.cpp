// A time limit for script calls, enforced by the state's count hook.
#include "luacalltimelimit.h"

extern "C" {
#include <lua.h>
}

#include "luahookguard.h"
#include "luascriptcontext.h"

namespace
{
// Its address is the registry key of the state's limit.
char g_cLimitKey;
}  // namespace

void CLuaCallTimeLimit::Attach(lua_State* L)
{
    lua_pushlightuserdata(L, &g_cLimitKey);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);
    CLuaHookGuard::SetProgramHook(L, Hook, CLuaScriptContext::STOP_HOOK_INSTRUCTIONS);
}

void CLuaCallTimeLimit::Hook(lua_State* L, lua_Debug*)
{
    CLuaScriptContext& oContext = CLuaScriptContext::Of(L);
    lua_pushlightuserdata(L, &g_cLimitKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    CLuaCallTimeLimit* poLimit = static_cast<CLuaCallTimeLimit*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (poLimit != nullptr && poLimit->Expire())
    {
        oContext.RequestStop();
    }
    if (oContext.IsStopRequested())
    {
        // The binding's hook takes over and raises from its next look on.
        CLuaScriptContext::SetStopHook(L);
    }
}

bool CLuaCallTimeLimit::Expire()
{
    const std::chrono::steady_clock::time_point tNow = std::chrono::steady_clock::now();
    if (m_nSeenCall != m_nCall)
    {
        m_nSeenCall = m_nCall;
        m_tStart = tNow;
        return false;
    }
    if (tNow - m_tStart < m_oLimit)
    {
        return false;
    }
    m_bExpired = true;
    return true;
}
