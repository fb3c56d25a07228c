// General script functions.
//
// Notes: LS_Sleep waits on the state's context, so named callbacks are called
// while it sleeps and a stop request ends it. LS_Lock and LS_Unlock only
// print; they take no lock.
#include "luaglobalfunctions.h"

#include <sys/time.h>

#include "corvexapi.h"
#include "ludtime.h"
#include "luapush.h"
#include "luascriptcall.h"
#include "luascriptoutput.h"

namespace
{
const char* const SYNTAX_SLEEP = "Syntax error: void LS_Sleep( unsigned int nMilliseconds )\n";
const char* const SYNTAX_DEVICE_INFO =
    "Syntax error: int RC, int SWVersion, int HWVersion, table(4) Serial, table(6) MAC-Address, int DeviceID, int "
    "SWDerivateID = LS_DeviceInfo( int Handle )\n";
const char* const SYNTAX_GET_TIME = "Syntax error: int Seconds, int Microseconds = LS_GetTime( void )\n";

// Takes exactly one unsigned argument, waits that many milliseconds on the state's context, then
// returns the single value 0.
int Sleep(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SLEEP);
    uint32_t nMilliseconds = 0;
    if (!(oCall.Count(1, 1) && oCall.UInt(nMilliseconds)))
    {
        return oCall.SyntaxError();
    }
    // A zero argument skips the wait entirely, so LS_Sleep(0) returns at once without giving named
    // callbacks a turn.
    if (nMilliseconds > 0)
    {
        oCall.Context().Wait(L, nullptr, nMilliseconds);
    }
    // Clearing the stack drops the argument so that only the pushed 0 is returned.
    lua_settop(L, 0);
    lua_pushnumber(L, 0);
    return 1;
}

int Lock(lua_State* L)
{
    (void)L;
    ScriptPrint("C: vor Lock()\n");
    ScriptPrint("C: nach Lock()\n");
    return 0;
}

int Unlock(lua_State* L)
{
    (void)L;
    ScriptPrint("C: vor Unlock()\n");
    ScriptPrint("C: nach Unlock()\n");
    return 0;
}

// Returns seven values: the result code of CANDeviceInfo first, then the device fields, pushed
// whatever the result code is.
int DeviceInfo(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_DEVICE_INFO);
    uint32_t nHandle = 0;
    if (!(oCall.Count(1, 1) && oCall.UInt(nHandle)))
    {
        return oCall.SyntaxError();
    }
    CDeviceInfo oDeviceInfo;
    const int32_t nResult = CANDeviceInfo(static_cast<int32_t>(nHandle), &oDeviceInfo);
    lua_settop(L, 0);
    PushSigned(L, nResult);
    PushUnsigned(L, oDeviceInfo.SWVersion);
    PushUnsigned(L, oDeviceInfo.HWVersion);
    PushByteTable(L, oDeviceInfo.Serial, sizeof(oDeviceInfo.Serial));
    PushByteTable(L, oDeviceInfo.MAC, sizeof(oDeviceInfo.MAC));
    // The cast to int8_t makes byte values above 127 negative, e.g. a DeviceID of 255 reaches the
    // script as -1.
    PushSigned(L, static_cast<int8_t>(oDeviceInfo.DeviceID));
    PushSigned(L, static_cast<int8_t>(oDeviceInfo.SWDerivateID));
    return 7;
}

// Takes no arguments; on success returns 0 and a table whose index 1 holds the seconds and index 2
// the microseconds of the current time.
int GetTime(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_GET_TIME);
    if (!oCall.Count(0, 0))
    {
        oCall.SyntaxError();
        lua_pushnumber(L, 0);
        return 2;
    }
    timeval oNow{};
    CLudTime::Now().GetTimeval(oNow);
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    // The table is preallocated for its two array slots, filled with rawseti so no metamethods
    // run.
    lua_createtable(L, 2, 0);
    lua_pushnumber(L, static_cast<lua_Number>(oNow.tv_sec));
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, static_cast<lua_Number>(oNow.tv_usec));
    lua_rawseti(L, -2, 2);
    return 2;
}
}  // namespace

int LS_Sleep(lua_State* L)
{
    return RunScriptFunction(L, Sleep);
}

int LS_Lock(lua_State* L)
{
    return RunScriptFunction(L, Lock);
}

int LS_Unlock(lua_State* L)
{
    return RunScriptFunction(L, Unlock);
}

int LS_DeviceInfo(lua_State* L)
{
    return RunScriptFunction(L, DeviceInfo);
}

int LS_GetTime(lua_State* L)
{
    return RunScriptFunction(L, GetTime);
}

void RegisterGlobalFunctions(lua_State* L)
{
    // The count passed on is derived from sizeof, so adding a function here needs only a new
    // entry.
    static const SScriptFunction kFunctions[] = {
        {"LS_Sleep", LS_Sleep},           {"LS_Lock", LS_Lock},       {"LS_Unlock", LS_Unlock},
        {"LS_DeviceInfo", LS_DeviceInfo}, {"LS_GetTime", LS_GetTime},
    };
    RegisterScriptFunctions(L, "Register Global functions\n", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]));
}
