// Results of the script functions: numbers and byte tables pushed onto the
// Lua stack.
#pragma once

#include <cstdint>

extern "C" {
#include <lua.h>
}

inline void PushUnsigned(lua_State* L, uint32_t nValue)
{
    lua_pushnumber(L, static_cast<lua_Number>(nValue));
}

inline void PushSigned(lua_State* L, int32_t nValue)
{
    lua_pushnumber(L, static_cast<lua_Number>(nValue));
}

// A new table with keys 1..nLength holding the bytes as unsigned numbers.
inline void PushByteTable(lua_State* L, const uint8_t* pData, int32_t nLength)
{
    lua_createtable(L, nLength > 0 ? nLength : 0, 0);
    for (int32_t i = 0; i < nLength; ++i)
    {
        lua_pushnumber(L, pData[i]);
        lua_rawseti(L, -2, i + 1);
    }
}
