// The calling convention of the LS_ functions.
#include "luascriptcall.h"

#include "luascriptoutput.h"

extern "C" {
#include <lauxlib.h>
}

// Pending named callbacks run first, and only then is the stop flag read, so a stopped state never
// reaches the body. A body that ends because of the stop answers SCRIPT_STOPPED (-1), and that
// value becomes the Lua error below.
int RunScriptFunction(lua_State* L, lua_CFunction pfnBody)
{
    CLuaScriptContext& oContext = CLuaScriptContext::Of(L);
    oContext.RunPending(L);
    const int nResults = oContext.IsStopRequested() ? SCRIPT_STOPPED : pfnBody(L);
    // luaL_error does not return to this frame. Raising it only here, after the body has returned,
    // means the body's C++ objects (its lock, for one) are already gone when Lua unwinds.
    if (nResults == SCRIPT_STOPPED)
    {
        // Nothing of C++ lives in this frame any more.
        return luaL_error(L, "Script stopped");
    }
    return nResults;
}

void RegisterScriptFunctions(lua_State* L, const char* pszLine, const SScriptFunction* paFunctions, size_t nCount)
{
    ScriptPrint("%s", pszLine);
    // The context is made before any registered function can run, so later lookups from calls and
    // hooks find it already there.
    CLuaScriptContext::Of(L);
    for (size_t i = 0; i < nCount; ++i)
    {
        // No upvalues: each global name is bound to the bare C function.
        lua_pushcclosure(L, paFunctions[i].m_pfnFunction, 0);
        lua_setfield(L, LUA_GLOBALSINDEX, paFunctions[i].m_pszName);
    }
}

// Counts the whole stack, so it belongs first in a reading. Once m_nCode holds a refusal it is
// never overwritten, and every later check returns false.
bool CLuaScriptCall::Count(int nMin, int nMax)
{
    if (m_nCode == LUA_ARG_OK)
    {
        m_nCode = CheckArgCount(lua_gettop(m_L), nMin, nMax);
    }
    return IsOk();
}

// Each reader takes the next argument index through Read. For example, Count(2, 2), Int and
// IntRange check the count, then read arguments 1 and 2.
bool CLuaScriptCall::Int(int32_t& nValue)
{
    return Read([&](int n) { return GetArgInt(m_L, n, &nValue); });
}

bool CLuaScriptCall::IntRange(int32_t& nValue, int32_t nMin, int32_t nMax)
{
    return Read([&](int n) { return GetArgIntRange(m_L, n, nMin, nMax, &nValue); });
}

bool CLuaScriptCall::UInt(uint32_t& nValue)
{
    return Read([&](int n) { return GetArgUInt(m_L, n, &nValue); });
}

bool CLuaScriptCall::UIntMax(uint32_t& nValue, uint32_t nMax)
{
    return Read([&](int n) { return GetArgUIntMax(m_L, n, nMax, &nValue); });
}

bool CLuaScriptCall::UShort(uint16_t& nValue)
{
    return Read([&](int n) { return GetArgUShort(m_L, n, &nValue); });
}

bool CLuaScriptCall::UChar(uint8_t& nValue)
{
    return Read([&](int n) { return GetArgUChar(m_L, n, &nValue); });
}

bool CLuaScriptCall::UCharMax(uint8_t& nValue, uint8_t nMax)
{
    return Read([&](int n) { return GetArgUCharMax(m_L, n, nMax, &nValue); });
}

bool CLuaScriptCall::Bool(uint8_t& bValue)
{
    return Read([&](int n) { return GetArgBool(m_L, n, &bValue); });
}

bool CLuaScriptCall::String(const char*& pszValue)
{
    return Read([&](int n) { return GetArgString(m_L, n, &pszValue); });
}

bool CLuaScriptCall::IntTable(int32_t* panValues, uint32_t nCount)
{
    return Read([&](int n) { return GetArgIntTable(m_L, n, panValues, nCount); });
}

bool CLuaScriptCall::ByteTable(uint8_t* panValues, uint32_t nCount)
{
    return Read([&](int n) { return GetArgByteTable(m_L, n, panValues, nCount); });
}

// The -1 pushed here equals SCRIPT_STOPPED, but the function returns 1, the result count, so
// RunScriptFunction does not take a syntax error for a stop.
int CLuaScriptCall::SyntaxError()
{
    ScriptPrint("%s", m_pszSyntax);
    lua_settop(m_L, 0);
    lua_pushnumber(m_L, -1);
    return 1;
}
