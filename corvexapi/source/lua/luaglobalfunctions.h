// General script functions: sleeping, the two lock lines, the gateway's
// device information and the computer's time.
#pragma once

extern "C" {
#include <lua.h>
}

// Prints "Register Global functions" and registers LS_Sleep, LS_Lock,
// LS_Unlock, LS_DeviceInfo and LS_GetTime.
void RegisterGlobalFunctions(lua_State* L);

int LS_Sleep(lua_State* L);
int LS_Lock(lua_State* L);
int LS_Unlock(lua_State* L);
int LS_DeviceInfo(lua_State* L);
int LS_GetTime(lua_State* L);
