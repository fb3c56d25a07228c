// The program's hook of a Lua state beside the script's own hooks.
#include "luahookguard.h"

#include <new>

extern "C" {
#include <lauxlib.h>
}

namespace
{
// Their addresses are the registry keys of the program's hook and of the
// table of the script's hooks (thread -> record, weak keys).
char g_cProgramKey;
char g_cScriptHooksKey;

struct SProgramHook
{
    lua_Hook m_pfnHook;
    int m_nCount;
};

// A script hook record is a table: the function, its mask (call, return and
// line bits; the count hook is the count), its count and the instructions
// left until its next count event.
enum EScriptHookField
{
    FIELD_FUNCTION = 1,
    FIELD_MASK = 2,
    FIELD_COUNT = 3,
    FIELD_LEFT = 4,
};

struct SScriptHook
{
    int m_nMask = 0;
    int m_nCount = 0;
    int m_nLeft = 0;
};

const int EVENT_MASKS = LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE;

SProgramHook* ProgramHook(lua_State* L)
{
    lua_pushlightuserdata(L, &g_cProgramKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    SProgramHook* poHook = static_cast<SProgramHook*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return poHook;
}

// Pushes the script hook record of the thread at nThread (a stack index of
// L), or nil.
void PushScriptHook(lua_State* L, int nThread)
{
    lua_pushlightuserdata(L, &g_cScriptHooksKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1))
    {
        return;
    }
    lua_pushvalue(L, nThread);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

int RecordInteger(lua_State* L, int nRecord, int nField)
{
    lua_rawgeti(L, nRecord, nField);
    const int nValue = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return nValue;
}

bool ReadScriptHook(lua_State* L, int nRecord, SScriptHook& oHook)
{
    if (!lua_istable(L, nRecord))
    {
        return false;
    }
    oHook.m_nMask = RecordInteger(L, nRecord, FIELD_MASK);
    oHook.m_nCount = RecordInteger(L, nRecord, FIELD_COUNT);
    oHook.m_nLeft = RecordInteger(L, nRecord, FIELD_LEFT);
    return true;
}

void Dispatch(lua_State* L, lua_Debug* poDebug);

// Gives thread L1 (at nThread on L's stack) the guard's hook: the program's
// count and, beside it, the events and the count of L1's script hook.
void ApplyHook(lua_State* L, lua_State* L1, int nThread)
{
    const SProgramHook* poProgram = ProgramHook(L);
    if (poProgram == nullptr)
    {
        return;
    }
    int nMask = LUA_MASKCOUNT;
    int nCount = poProgram->m_nCount;
    PushScriptHook(L, nThread);
    SScriptHook oScript;
    if (ReadScriptHook(L, -1, oScript))
    {
        nMask |= oScript.m_nMask & EVENT_MASKS;
        if (oScript.m_nCount > 0 && oScript.m_nLeft < nCount)
        {
            nCount = oScript.m_nLeft > 0 ? oScript.m_nLeft : 1;
        }
    }
    lua_pop(L, 1);
    if (lua_gethook(L1) != Dispatch || lua_gethookmask(L1) != nMask || lua_gethookcount(L1) != nCount)
    {
        lua_sethook(L1, Dispatch, nMask, nCount);
    }
}

const char* EventName(int nEvent)
{
    static const char* const s_apszNames[] = {"call", "return", "line", "count", "tail return"};
    return nEvent >= 0 && nEvent < 5 ? s_apszNames[nEvent] : "";
}

int EventMask(int nEvent)
{
    switch (nEvent)
    {
    case LUA_HOOKCALL:
        return LUA_MASKCALL;
    case LUA_HOOKRET:
    case LUA_HOOKTAILRET:
        return LUA_MASKRET;
    case LUA_HOOKLINE:
        return LUA_MASKLINE;
    default:
        return 0;
    }
}

void Dispatch(lua_State* L, lua_Debug* poDebug)
{
    // The instructions since the last count event, read before the program's
    // hook may set a new count.
    const int nElapsed = lua_gethookcount(L);
    if (poDebug->event == LUA_HOOKCOUNT)
    {
        const SProgramHook* poProgram = ProgramHook(L);
        if (poProgram != nullptr)
        {
            // May raise, and may change the program's hook.
            poProgram->m_pfnHook(L, poDebug);
        }
    }
    lua_pushthread(L);
    const int nThread = lua_gettop(L);
    PushScriptHook(L, nThread);
    SScriptHook oScript;
    bool bCallScript = false;
    if (ReadScriptHook(L, -1, oScript))
    {
        if (poDebug->event != LUA_HOOKCOUNT)
        {
            bCallScript = (oScript.m_nMask & EventMask(poDebug->event)) != 0;
        }
        else if (oScript.m_nCount > 0)
        {
            oScript.m_nLeft -= nElapsed;
            if (oScript.m_nLeft <= 0)
            {
                bCallScript = true;
                oScript.m_nLeft = oScript.m_nCount;
            }
            lua_pushinteger(L, oScript.m_nLeft);
            lua_rawseti(L, -2, FIELD_LEFT);
        }
    }
    ApplyHook(L, L, nThread);
    if (bCallScript)
    {
        // As Lua's own debug library calls a hook: the event's name and the
        // line (nil but for line events).
        lua_rawgeti(L, -1, FIELD_FUNCTION);
        lua_pushstring(L, EventName(poDebug->event));
        if (poDebug->currentline >= 0)
        {
            lua_pushinteger(L, poDebug->currentline);
        }
        else
        {
            lua_pushnil(L);
        }
        lua_call(L, 2, 0);
    }
    lua_pop(L, 2);
}

// The thread that a debug function names with its optional first argument;
// nArg is then 1, else 0 (the calling thread).
lua_State* ThreadArgument(lua_State* L, int& nArg)
{
    if (lua_isthread(L, 1))
    {
        nArg = 1;
        return lua_tothread(L, 1);
    }
    nArg = 0;
    return L;
}

// Pushes the thread that ThreadArgument found; returns its stack index.
int PushThreadKey(lua_State* L, int nArg)
{
    if (nArg == 1)
    {
        lua_pushvalue(L, 1);
    }
    else
    {
        lua_pushthread(L);
    }
    return lua_gettop(L);
}

// debug.sethook([thread,] hook, mask [, count]); debug.sethook([thread]) takes the script's hook away.
int SetHook(lua_State* L)
{
    int nArg = 0;
    lua_State* L1 = ThreadArgument(L, nArg);
    const bool bSet = !lua_isnoneornil(L, nArg + 1);
    int nMask = 0;
    int nCount = 0;
    if (bSet)
    {
        const char* pszMask = luaL_checkstring(L, nArg + 2);
        luaL_checktype(L, nArg + 1, LUA_TFUNCTION);
        nCount = luaL_optint(L, nArg + 3, 0);
        for (const char* p = pszMask; *p != '\0'; ++p)
        {
            nMask |= *p == 'c' ? LUA_MASKCALL : *p == 'r' ? LUA_MASKRET : *p == 'l' ? LUA_MASKLINE : 0;
        }
    }
    const int nThread = PushThreadKey(L, nArg);
    lua_pushlightuserdata(L, &g_cScriptHooksKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, nThread);
        if (bSet)
        {
            lua_createtable(L, 4, 0);
            lua_pushvalue(L, nArg + 1);
            lua_rawseti(L, -2, FIELD_FUNCTION);
            lua_pushinteger(L, nMask);
            lua_rawseti(L, -2, FIELD_MASK);
            lua_pushinteger(L, nCount);
            lua_rawseti(L, -2, FIELD_COUNT);
            lua_pushinteger(L, nCount);
            lua_rawseti(L, -2, FIELD_LEFT);
        }
        else
        {
            lua_pushnil(L);
        }
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    ApplyHook(L, L1, nThread);
    return 0;
}

// debug.gethook([thread]): the script's hook, its mask and its count.
int GetHook(lua_State* L)
{
    int nArg = 0;
    ThreadArgument(L, nArg);
    const int nThread = PushThreadKey(L, nArg);
    PushScriptHook(L, nThread);
    const int nRecord = lua_gettop(L);
    SScriptHook oScript;
    if (ReadScriptHook(L, nRecord, oScript))
    {
        lua_rawgeti(L, nRecord, FIELD_FUNCTION);
    }
    else
    {
        lua_pushnil(L);
    }
    char acMask[4];
    int n = 0;
    if ((oScript.m_nMask & LUA_MASKCALL) != 0)
    {
        acMask[n++] = 'c';
    }
    if ((oScript.m_nMask & LUA_MASKRET) != 0)
    {
        acMask[n++] = 'r';
    }
    if ((oScript.m_nMask & LUA_MASKLINE) != 0)
    {
        acMask[n++] = 'l';
    }
    acMask[n] = '\0';
    lua_pushstring(L, acMask);
    lua_pushinteger(L, oScript.m_nCount);
    return 3;
}

// The state's debug library (when it was opened) gets the two guarded functions.
void ReplaceDebugFunctions(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "debug");
        if (lua_istable(L, -1))
        {
            lua_pushliteral(L, "sethook");
            lua_pushcfunction(L, SetHook);
            lua_rawset(L, -3);
            lua_pushliteral(L, "gethook");
            lua_pushcfunction(L, GetHook);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}
}  // namespace

void CLuaHookGuard::SetProgramHook(lua_State* L, lua_Hook pfnHook, int nCount)
{
    SProgramHook* poHook = ProgramHook(L);
    if (poHook == nullptr)
    {
        poHook = new (lua_newuserdata(L, sizeof(SProgramHook))) SProgramHook{nullptr, 1};
        lua_pushlightuserdata(L, &g_cProgramKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        lua_pop(L, 1);
        // Weak keys: a coroutine's record goes with the coroutine.
        lua_pushlightuserdata(L, &g_cScriptHooksKey);
        lua_createtable(L, 0, 1);
        lua_createtable(L, 0, 1);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        ReplaceDebugFunctions(L);
    }
    poHook->m_pfnHook = pfnHook;
    poHook->m_nCount = nCount > 0 ? nCount : 1;
    lua_pushthread(L);
    ApplyHook(L, L, lua_gettop(L));
    lua_pop(L, 1);
}
