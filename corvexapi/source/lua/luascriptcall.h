// The calling convention that every LS_ function of the API follows: the
// state's pending named callbacks first, the argument count and the arguments
// in order (the first refusal ends the reading), and on a wrong call the
// function's "Syntax error" text, an empty stack and the result -1.
//
// Notes:
// - A body runs with C++ objects on its stack, so it never takes a script
//   lock around a Lua call that may raise an error: it reads its arguments
//   first, holds its lock only around the gateway call, and pushes its
//   results after. "Script stopped" is raised by RunScriptFunction, after the
//   body has returned.
// - Waits of the bodies go through the state's context, so named callbacks
//   are called and a stop request ends them.
#pragma once

#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "luaargcheck.h"
#include "luapush.h"
#include "luascriptcontext.h"
#include "luascriptmutex.h"

// A body's answer when the script's stop request ended it.
constexpr int SCRIPT_STOPPED = -1;
// A time-out argument meaning "wait without limit".
constexpr int32_t SCRIPT_WAIT_FOREVER = -1;

// Runs the state's pending named callbacks, then the body; raises the Lua
// error "Script stopped" instead once the stop is requested.
int RunScriptFunction(lua_State* L, lua_CFunction pfnBody);

// One function and its global name.
struct SScriptFunction
{
    const char* m_pszName;
    lua_CFunction m_pfnFunction;
};

// Prints the line, makes the state's context, then registers each function
// as a global (a C closure without upvalues).
void RegisterScriptFunctions(lua_State* L, const char* pszLine, const SScriptFunction* paFunctions, size_t nCount);

// Reads the arguments of one call in their order.
class CLuaScriptCall
{
public:
    CLuaScriptCall(lua_State* L, const char* pszSyntax) : m_L(L), m_pszSyntax(pszSyntax) {}

    // Each is false on a refusal (printed) and after an earlier one.
    bool Count(int nMin, int nMax);
    bool Int(int32_t& nValue);
    bool IntRange(int32_t& nValue, int32_t nMin, int32_t nMax);
    bool UInt(uint32_t& nValue);
    bool UIntMax(uint32_t& nValue, uint32_t nMax);
    bool UShort(uint16_t& nValue);
    bool UChar(uint8_t& nValue);
    bool UCharMax(uint8_t& nValue, uint8_t nMax);
    bool Bool(uint8_t& bValue);
    bool String(const char*& pszValue);
    bool IntTable(int32_t* panValues, uint32_t nCount);
    bool ByteTable(uint8_t* panValues, uint32_t nCount);
    // Passes over one argument without reading it.
    void Skip() { ++m_nNext; }

    bool IsOk() const { return m_nCode == LUA_ARG_OK; }
    // The number of arguments as the script passed them.
    int GetCount() const { return lua_gettop(m_L); }
    CLuaScriptContext& Context() const { return CLuaScriptContext::Of(m_L); }
    // Prints the syntax text, clears the stack and pushes -1: one result.
    int SyntaxError();

private:
    template <class F>
    bool Read(F fnCheck)
    {
        if (m_nCode == LUA_ARG_OK)
        {
            m_nCode = fnCheck(m_nNext++);
        }
        return m_nCode == LUA_ARG_OK;
    }

    lua_State* m_L;
    const char* m_pszSyntax;
    int m_nNext = 1;
    int32_t m_nCode = LUA_ARG_OK;
};

// The shape of the gateway functions: fnRead(call) reads the arguments (a
// wrong call answers with the syntax text), fnCall runs under the lock (and
// under poClientMutex inside it, when given), and fnPush pushes the results
// onto the cleared stack and returns their count.
template <class FRead, class FCall, class FPush>
int CallLocked(lua_State* L, const char* pszSyntax, CLuaScriptMutex& oMutex, FRead fnRead, FCall fnCall,
               FPush fnPush, CLuaScriptMutex* poClientMutex = nullptr)
{
    CLuaScriptCall oCall(L, pszSyntax);
    if (!fnRead(oCall))
    {
        return oCall.SyntaxError();
    }
    const bool bCalled = poClientMutex != nullptr ? RunLocked(oMutex, *poClientMutex, oCall.Context(), fnCall)
                                                  : RunLocked(oMutex, oCall.Context(), fnCall);
    if (!bCalled)
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    return fnPush();
}

// As CallLocked for the functions whose one result is fnCall's result code.
template <class FRead, class FCall>
int CallForResultCode(lua_State* L, const char* pszSyntax, CLuaScriptMutex& oMutex, FRead fnRead, FCall fnCall,
                      CLuaScriptMutex* poClientMutex = nullptr)
{
    int32_t nResult = 0;
    return CallLocked(
        L, pszSyntax, oMutex, fnRead, [&] { nResult = fnCall(); },
        [&] {
            PushSigned(L, nResult);
            return 1;
        },
        poClientMutex);
}
