// The error a failed Lua call left on the top of its state's stack, as text.
#pragma once

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

inline std::string LuaErrorText(lua_State* L)
{
    const char* pszText = lua_tostring(L, -1);
    if (pszText != nullptr)
    {
        return pszText;
    }
    return std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}
