// Loading a stoppable script from the program's script folders.
#include "luascriptloader.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "luacalltimelimit.h"
#include "luaerrortext.h"
#include "luascriptcontext.h"
#include "luascriptpath.h"

void CLuaScriptStop::Request()
{
    m_bRequested.store(true);
    std::lock_guard<std::mutex> oLock(m_oMutex);
    if (m_poContext != nullptr)
    {
        m_poContext->RequestStop();
    }
}

void CLuaScriptStop::Publish(lua_State* L)
{
    std::shared_ptr<CLuaScriptContext> poContext = CLuaScriptContext::Attach(L);
    CLuaScriptContext::SetStopHook(L);
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_poContext = poContext;
    // A stop asked for before the context was known.
    if (m_bRequested.load())
    {
        m_poContext->RequestStop();
    }
}

void CLuaScriptStop::Forget()
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_poContext.reset();
}

lua_State* LoadLuaScript(const char* pszFolder, const std::string& strName, CLuaScriptStop& oStop,
                         std::string& strPath, std::string& strError, CLuaCallTimeLimit* poTimeLimit)
{
    if (poTimeLimit != nullptr)
    {
        // Counts as a call from here on, so that an earlier call's time-out
        // is never taken for this load's.
        poTimeLimit->BeginCall();
    }
    if (!CLuaScriptPath::Resolve(pszFolder, strName, strPath, strError))
    {
        return nullptr;
    }
    lua_State* L = luaL_newstate();
    if (L == nullptr)
    {
        strError = "not enough memory";
        return nullptr;
    }
    luaL_openlibs(L);
    oStop.Publish(L);
    if (poTimeLimit != nullptr)
    {
        // After Publish: the limit's hook takes the stop hook's place and
        // hands over to it once a stop is requested.
        poTimeLimit->Attach(L);
    }
    int nResult = luaL_loadfile(L, strPath.c_str());
    if (nResult == 0)
    {
        nResult = lua_pcall(L, 0, 0, 0);
    }
    if (nResult != 0)
    {
        strError = LuaErrorText(L);
        oStop.Forget();
        lua_close(L);
        return nullptr;
    }
    return L;
}
