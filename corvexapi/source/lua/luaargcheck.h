// Argument checks of the script functions: each reads one argument of a Lua C
// function (1-based position, as the script passed it), writes the caller's
// variable only when it accepts the value, and prints its message and returns
// an error code when it refuses. The global-value getters read a global the
// same way without printing. Used by the LS_ functions of the API and of the
// desktop program.
//
// Notes:
// - Numbers are read as Lua numbers and cut toward zero, as lua_tointeger
//   does, but nothing is cast that does not fit: NaN and infinities are "not
//   a number" (-3), a value outside the target's range is refused with -2.
//   Numeric strings count as numbers.
// - A signed 32-bit value also takes 2147483648..4294967295 (identifiers and
//   filter words written in hex) as their two's complement.
// - The checks call only Lua functions that cannot raise an error; the
//   global getters use lua_getfield, which runs a metamethod of the globals
//   table if the script set one.
#pragma once

#include <cstdint>

extern "C" {
#include <lua.h>
}

enum ELuaArgError : int32_t
{
    LUA_ARG_OK = 0,
    LUA_ARG_COUNT = -1,
    LUA_ARG_RANGE = -2,
    LUA_ARG_NOT_NUMBER = -3,
    LUA_ARG_NOT_STRING = -4,
    LUA_ARG_NOT_BOOL = -5,
    LUA_ARG_NOT_TABLE = -6,
};

// nMin <= nActual <= nMax, else -1 with "Wrong count of parameter:...".
int32_t CheckArgCount(int nActual, int nMin, int nMax);

// 0..4294967295.
int32_t GetArgUInt(lua_State* L, int n, uint32_t* pnValue);
// 0..nMax, with the messages of GetArgUInt.
int32_t GetArgUIntMax(lua_State* L, int n, uint32_t nMax, uint32_t* pnValue);
// -2147483648..4294967295 (see the notes).
int32_t GetArgInt(lua_State* L, int n, int32_t* pnValue);
// nMin..nMax; a refusal for range prints "should be int (ERROR=-2)".
int32_t GetArgIntRange(lua_State* L, int n, int32_t nMin, int32_t nMax, int32_t* pnValue);
// 0..65535.
int32_t GetArgUShort(lua_State* L, int n, uint16_t* pnValue);
// 0..255; a value out of range is printed first ("Value:%d").
int32_t GetArgUChar(lua_State* L, int n, uint8_t* pnValue);
// 0..nMax, with the messages of GetArgUChar.
int32_t GetArgUCharMax(lua_State* L, int n, uint8_t nMax, uint8_t* pnValue);
// -128..127.
int32_t GetArgChar(lua_State* L, int n, int8_t* pnValue);
// A string or a number; the pointer is valid while the argument stays on the stack.
int32_t GetArgString(lua_State* L, int n, const char** ppszValue);
// The boolean type only: 1 or 0.
int32_t GetArgBool(lua_State* L, int n, uint8_t* pbValue);
// A table (keys 1..nCount fill elements 0..nCount-1; other pairs are
// reported and skipped) or nil (nothing stored). Elements no pair names keep
// their content.
int32_t GetArgIntTable(lua_State* L, int n, int32_t* panValues, uint32_t nCount);
// As GetArgIntTable; each value's low 8 bits.
int32_t GetArgByteTable(lua_State* L, int n, uint8_t* panValues, uint32_t nCount);

// The global's value is left on the stack; nothing is printed.
int32_t GetGlobalBool(lua_State* L, const char* pszName, uint8_t* pbValue);
int32_t GetGlobalInt(lua_State* L, const char* pszName, int32_t* pnValue);
int32_t GetGlobalUInt(lua_State* L, const char* pszName, uint32_t* pnValue);
int32_t GetGlobalUShort(lua_State* L, const char* pszName, uint16_t* pnValue);
int32_t GetGlobalChar(lua_State* L, const char* pszName, int8_t* pnValue);
int32_t GetGlobalUChar(lua_State* L, const char* pszName, uint8_t* pnValue);
int32_t GetGlobalString(lua_State* L, const char* pszName, const char** ppszValue);
