// CANopen script functions: the gateway's CANopen mode and SYNC period, NMT,
// SYNC, TIME and PDO messages, SDO transfers, and receiving the CANopen
// indications from the handle's queues or through named Lua functions.
#pragma once

#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "luacanopenmessagelist.h"

// Prints "Register CANopen functions" and registers the LS_CANopen functions.
void RegisterCANopenFunctions(lua_State* L);

int LS_CANopenSetConfig(lua_State* L);
int LS_CANopenGetConfig(lua_State* L);
int LS_CANopenSetSYNCMode(lua_State* L);
int LS_CANopenSetCallbacks(lua_State* L);
int LS_CANopenGetPDO(lua_State* L);
int LS_CANopenGetSYNC(lua_State* L);
int LS_CANopenGetEMCY(lua_State* L);
int LS_CANopenGetGUARD(lua_State* L);
int LS_CANopenGetUndefined(lua_State* L);
int LS_CANopenSendNMT(lua_State* L);
int LS_CANopenSendSYNC(lua_State* L);
int LS_CANopenSendTIME(lua_State* L);
int LS_CANopenSendPDO(lua_State* L);
int LS_CANopenSendSDORead(lua_State* L);
int LS_CANopenSendSDOWrite(lua_State* L);
int LS_CANopenSendSDOReadBlock(lua_State* L);
int LS_CANopenSendSDOWriteBlock(lua_State* L);

// The callbacks that the CANopen script functions install: in the receiving
// thread, each hands its indication to the Lua function named for the
// handle, or else to the handle's queue of its kind.
void OnCANopenPDO(uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData, int32_t nHandle,
                  int32_t nSeconds, int32_t nMicroseconds);
void OnCANopenSYNC(uint8_t ReturnCode, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds);
void OnCANopenEMCY(uint8_t NodeID, uint16_t ErrorCode, uint8_t ErrorRegister, const uint8_t* pErrorDescription,
                   int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds);
void OnCANopenGUARD(uint8_t NodeID, uint8_t Status, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds);
void OnCANopenUndefined(uint32_t nIdentifier, uint8_t NodeID, uint8_t FunctionCode, uint8_t nLength,
                        const uint8_t* pData, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds);

// Add the record to its handle's queue and signal the kind's event.
ELuaAddResult QueuePDO(const CCANopenPDOMessage& oMessage);
ELuaAddResult QueueSYNC(const CCANopenSYNCMessage& oMessage);
ELuaAddResult QueueEMCY(const CCANopenEMCYMessage& oMessage);
ELuaAddResult QueueGUARD(const CCANopenGUARDMessage& oMessage);
ELuaAddResult QueueUndefined(const CCANopenUndefinedMessage& oMessage);

// Installs (or, with bOn false, removes) the five callbacks for the handle.
int32_t InstallCANopenCallbacks(int32_t nHandle, bool bOn);
