// CAN script functions: opening and closing gateway ports, their settings,
// writing frames, digital lines, keep-alive, and receiving frames from the
// handle's queue or through a named Lua function.
#pragma once

#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "luacanmessagelist.h"

// Prints "Register CAN functions" and registers the LS_CAN functions.
void RegisterCANFunctions(lua_State* L);

int LS_CANGetMessage(lua_State* L);
int LS_CANOpenDevice(lua_State* L);
int LS_CANCloseDevice(lua_State* L);
int LS_CANRestartDevice(lua_State* L);
int LS_CANSetGlobals(lua_State* L);
int LS_CANGetGlobals(lua_State* L);
int LS_CANSetCallback(lua_State* L);
int LS_CANWrite(lua_State* L);
int LS_CANWriteEx(lua_State* L);
int LS_CANErrorMessage(lua_State* L);
int LS_CANSetFilter(lua_State* L);
int LS_CANGetFilter(lua_State* L);
int LS_CANSetTime(lua_State* L);
int LS_CANReadDigital(lua_State* L);
int LS_CANWriteDigital(lua_State* L);
int LS_CANStartAlive(lua_State* L);
int LS_CANGetConnectState(lua_State* L);

// The timed data callback that the CAN script functions install: in the
// receiving thread, hands each frame to the Lua function named for the
// handle, or else to the handle's queue.
void OnCANData(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle,
               int32_t nSeconds, int32_t nMicroseconds);
// Adds the frame to its handle's queue and signals the CAN event.
ELuaAddResult QueueCANMessage(const CCANMessage& oMessage);
