// CAN script functions and their receive callback.
//
// Notes:
// - Every function holds the CAN script lock around its gateway call
//   (LS_CANCloseDevice also the CANopen one, so that no CANopen function of
//   another script uses the client it deletes); LS_CANGetMessage also around
//   its wait.
// - A count of data bytes outside 0..8 and a negative time-out (other than
//   the getter's -1, "no limit") are wrong calls. Byte buffers start zeroed.
// - A frame for a handle with a named function is queued for the state that
//   named it and called there; without a name it goes to the handle's queue.
#include "luacanfunctions.h"

#include <climits>

#include "corvexapi.h"
#include "luacallbacknames.h"
#include "luamessagedelivery.h"
#include "luamessagegetter.h"
#include "luapush.h"
#include "luascriptcall.h"
#include "luascriptmutex.h"
#include "luascriptoutput.h"

namespace
{
const char* const SYNTAX_GET_MESSAGE =
    "Syntax error: int RC, int CANID, int Length, table(0-8)Data, int Seconds, int Microseconds = LS_CANGetMessage( "
    "int Handle, int Timeout)\n";
const char* const SYNTAX_OPEN_DEVICE =
    "Syntax error: int RC, int Handle = LS_CANOpenDevice( bool UseDataConfirm, bool Monitor, unsigned int Port, "
    "string IP, unsigned int Timeout )\n";
const char* const SYNTAX_CLOSE_DEVICE = "Syntax error: int RC = LS_CANCloseDevice( int Handle )\n";
const char* const SYNTAX_RESTART_DEVICE =
    "Syntax error: int RC = LS_CANRestartDevice( string IP, unsigned int Timeout )\n";
const char* const SYNTAX_SET_CALLBACK =
    "Syntax error: int RC = LS_CANSetCallback( int Handle, string CallbackFunction )\n";
const char* const SYNTAX_SET_GLOBALS =
    "Syntax error: int RC = LS_CANSetGlobals( int Handle, int Baudrate, int Mode, bool Terminated, bool HighSpeed, "
    "bool TimestampOn )\n";
const char* const SYNTAX_GET_GLOBALS =
    "Syntax error: int RC, int Baudrate, int Mode, bool Terminated, bool HighSpeed, bool TimestampOn = "
    "LS_CANGetGlobals( int Handle )\n";
const char* const SYNTAX_WRITE =
    "Syntax error: int RC = LS_CANWrite( int Handle, int CANID, int CountBytes, table(0-8) SendData, int Flags )\n";
const char* const SYNTAX_WRITE_EX =
    "Syntax error: int RC, int Seconds, int Microseconds = LS_CANWriteEx( int Handle, int CANID, int CountBytes, "
    "table(0-8) SendData, int Flags )\n";
const char* const SYNTAX_ERROR_MESSAGE = "Syntax error: int RC = LS_CANErrorMessage( int ErrorCode )\n";
const char* const SYNTAX_SET_FILTER = "Syntax error: int RC = LS_CANSetFilter( int Handle, table Filter )\n";
const char* const SYNTAX_GET_FILTER = "Syntax error: int RC = LS_CANGetFilter( int Handle )\n";
const char* const SYNTAX_SET_TIME =
    "Syntax error: int RC = LS_CANSetTime( int Handle, unsigned int nSeconds, unsigned int nMicroseconds )\n";
const char* const SYNTAX_READ_DIGITAL =
    "Syntax error: int RC, int InputBits, int OutputBits = LS_CANReadDigital( int Handle )\n";
const char* const SYNTAX_WRITE_DIGITAL =
    "Syntax error: int RC = LS_CANWriteDigital( int Handle, unsigned int OutputBits )\n";
const char* const SYNTAX_START_ALIVE =
    "Syntax error: int RC = LS_CANStartAlive( int Handle, unsigned int nAliveTime )\n";
const char* const SYNTAX_GET_CONNECT_STATE = "Syntax error: int RC = LS_CANGetConnectState( int Handle )\n";

// RC of LS_CANGetMessage when no frame was returned.
constexpr int32_t NO_FRAME = -10;
// Values of LS_CANSetFilter / LS_CANGetFilter: 8 pairs.
constexpr uint32_t FILTER_VALUES = 2 * 8;
// Buffer of LS_CANErrorMessage.
constexpr int32_t ERROR_TEXT_SIZE = 100;

template <class F>
bool UnderCANLock(const CLuaScriptCall& oCall, F fn)
{
    return RunLocked(GetCANScriptMutex(), oCall.Context(), fn);
}

// Handle, identifier, byte count and data of the two write functions.
bool ReadFrame(CLuaScriptCall& oCall, int32_t& nHandle, int32_t& nIdentifier, int32_t& nCount, uint8_t* pData)
{
    if (!(oCall.Int(nHandle) && oCall.Int(nIdentifier) && oCall.IntRange(nCount, 0, CCANMessage::MAX_DATA)))
    {
        return false;
    }
    if (nCount > 0)
    {
        return oCall.ByteTable(pData, static_cast<uint32_t>(nCount));
    }
    oCall.Skip();
    return true;
}

int DoCANGetMessage(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_GET_MESSAGE);
    int32_t nHandle = 0;
    int32_t nTimeout = 0;
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.IntRange(nTimeout, SCRIPT_WAIT_FOREVER, INT32_MAX)))
    {
        return oCall.SyntaxError();
    }
    CCANMessage oMessage;
    int32_t nCount = -1;
    if (!UnderCANLock(oCall, [&] {
            nCount = TakeOrWait(L, GetCANMessageList(), GetCANMessageEvent(), nHandle, nTimeout, oMessage);
        }))
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    PushSigned(L, nCount > 0 ? nCount - 1 : NO_FRAME);
    PushUnsigned(L, oMessage.m_nIdentifier);
    PushSigned(L, oMessage.m_nLength);
    PushByteTable(L, oMessage.m_acData, oMessage.m_nLength);
    PushSigned(L, oMessage.m_nFlags);
    PushSigned(L, oMessage.m_nSeconds);
    PushSigned(L, oMessage.m_nMicroseconds);
    return 7;
}

int DoCANOpenDevice(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_OPEN_DEVICE);
    uint8_t bConfirmData = 0;
    uint8_t bMonitor = 0;
    int32_t nPort = 0;
    const char* pszAddress = nullptr;
    int32_t nTimeout = 0;
    if (!(oCall.Count(5, 5) && oCall.Bool(bConfirmData) && oCall.Bool(bMonitor) && oCall.Int(nPort) &&
          oCall.String(pszAddress) && oCall.IntRange(nTimeout, 0, INT32_MAX)))
    {
        return oCall.SyntaxError();
    }
    int32_t nHandle = -1;
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] {
            nResult = CANOpenDevice(&nHandle, bConfirmData, bMonitor, nPort, pszAddress, nTimeout);
            if (nResult == 0 && bMonitor != 0)
            {
                nResult = CANSetCallbackEx(nHandle, OnCANData);
            }
        }))
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    PushSigned(L, nResult);
    PushSigned(L, nHandle);
    return 2;
}

int DoCANCloseDevice(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_CLOSE_DEVICE);
    int32_t nHandle = 0;
    if (!(oCall.Count(1, 1) && oCall.Int(nHandle)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    bool bBothHeld = false;
    const bool bCANHeld = UnderCANLock(oCall, [&] {
        // Both locks, in this order: the client goes away.
        bBothHeld = RunLocked(GetCANopenScriptMutex(), oCall.Context(), [&] {
            CANSetCallback(nHandle, nullptr);
            nResult = CANSetCallbackEx(nHandle, nullptr);
            if (nResult == 0)
            {
                nResult = CANCloseDevice(nHandle);
            }
        });
    });
    if (!(bCANHeld && bBothHeld))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANRestartDevice(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_RESTART_DEVICE);
    const char* pszAddress = nullptr;
    int32_t nTimeout = 0;
    // Timeout is read also when only the address was given.
    if (!(oCall.Count(1, 2) && oCall.String(pszAddress) && oCall.IntRange(nTimeout, 0, INT32_MAX)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] { nResult = CANRestartDevice(pszAddress, nTimeout); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANSetGlobals(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SET_GLOBALS);
    int32_t nHandle = 0;
    int32_t nBaudrate = 0;
    int32_t nMode = 0;
    uint8_t bTerminated = 0;
    uint8_t bHighSpeed = 0;
    uint8_t bTimestampOn = 0;
    if (!(oCall.Count(6, 6) && oCall.Int(nHandle) && oCall.Int(nBaudrate) && oCall.Int(nMode) &&
          oCall.Bool(bTerminated) && oCall.Bool(bHighSpeed) && oCall.Bool(bTimestampOn)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] {
            nResult = CANSetGlobals(nHandle, static_cast<uint32_t>(nBaudrate), static_cast<uint8_t>(nMode & 0xFF),
                                    bTerminated, bHighSpeed, bTimestampOn);
        }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANGetGlobals(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_GET_GLOBALS);
    int32_t nHandle = 0;
    if (!(oCall.Count(1, 1) && oCall.Int(nHandle)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0;
    int32_t bTerminated = 0;
    int32_t bHighSpeed = 0;
    int32_t bTimestampOn = 0;
    if (!UnderCANLock(oCall, [&] {
            nResult = CANGetGlobals(nHandle, &nBaudrate, &nMode, &bTerminated, &bHighSpeed, &bTimestampOn);
        }))
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    PushSigned(L, nResult);
    PushUnsigned(L, nBaudrate);
    PushSigned(L, nMode);
    lua_pushboolean(L, bTerminated);
    lua_pushboolean(L, bHighSpeed);
    lua_pushboolean(L, bTimestampOn);
    return 6;
}

int DoCANSetCallback(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SET_CALLBACK);
    int32_t nHandle = 0;
    const char* pszName = nullptr;
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.String(pszName)))
    {
        return oCall.SyntaxError();
    }
    std::shared_ptr<CCANCallbackNames> poNames;
    if (*pszName != '\0')
    {
        poNames = std::make_shared<CCANCallbackNames>();
        poNames->m_apoNames[0] = std::make_shared<const std::string>(pszName);
        poNames->m_poContext = CLuaScriptContext::Attach(L);
    }
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] {
            // The name is kept also when the handle turns out to be unknown.
            if (poNames)
            {
                GetCANCallbackNames().Set(nHandle, poNames);
                nResult = CANSetCallbackEx(nHandle, OnCANData);
            }
            else
            {
                GetCANCallbackNames().Erase(nHandle);
                nResult = CANSetCallbackEx(nHandle, nullptr);
            }
        }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANWrite(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_WRITE);
    int32_t nHandle = 0;
    int32_t nIdentifier = 0;
    int32_t nCount = 0;
    uint8_t acData[CCANMessage::MAX_DATA] = {};
    int32_t nFlags = 0;
    if (!(oCall.Count(4, 5) && ReadFrame(oCall, nHandle, nIdentifier, nCount, acData) &&
          (oCall.GetCount() < 5 || oCall.Int(nFlags))))
    {
        return oCall.SyntaxError();
    }
    ScriptPrint("LS_CANWrite: Handle%d\n", nHandle);
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] {
            nResult = CANWrite(nHandle, static_cast<uint32_t>(nIdentifier), acData, nCount, nFlags);
        }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANWriteEx(lua_State* L)
{
    ScriptPrint("LS_CANWriteEx: Anfang\n");
    CLuaScriptCall oCall(L, SYNTAX_WRITE_EX);
    int32_t nHandle = 0;
    int32_t nIdentifier = 0;
    int32_t nCount = 0;
    uint8_t acData[CCANMessage::MAX_DATA] = {};
    int32_t nFlags = 0;
    if (!(oCall.Count(5, 5) && ReadFrame(oCall, nHandle, nIdentifier, nCount, acData) && oCall.Int(nFlags)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    int32_t nSeconds = 0;
    int32_t nMicroseconds = 0;
    if (!UnderCANLock(oCall, [&] {
            nResult = CANWriteEx(nHandle, static_cast<uint32_t>(nIdentifier), acData, nCount, nFlags, &nSeconds,
                                 &nMicroseconds);
        }))
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    PushSigned(L, nResult);
    PushSigned(L, nSeconds);
    PushSigned(L, nMicroseconds);
    ScriptPrint("LS_CANWriteEx: Ende\n");
    return 3;
}

int DoCANErrorMessage(lua_State* L)
{
    ScriptPrint("LS_CANErrorMessage: Anfang\n");
    CLuaScriptCall oCall(L, SYNTAX_ERROR_MESSAGE);
    int32_t nCode = 0;
    if (!(oCall.Count(1, 1) && oCall.Int(nCode)))
    {
        return oCall.SyntaxError();
    }
    char szText[ERROR_TEXT_SIZE] = {};
    if (!UnderCANLock(oCall, [&] { CANErrorMessage(nCode, szText, ERROR_TEXT_SIZE); }))
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    lua_pushstring(L, szText);
    ScriptPrint("LS_CANErrorMessage: Ende\n");
    return 1;
}

int DoCANSetFilter(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SET_FILTER);
    int32_t nHandle = 0;
    int32_t anValues[FILTER_VALUES] = {};
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.IntTable(anValues, FILTER_VALUES)))
    {
        return oCall.SyntaxError();
    }
    CCANFilterEntry aoFilter[FILTER_VALUES / 2];
    for (uint32_t i = 0; i < FILTER_VALUES / 2; ++i)
    {
        aoFilter[i].m_nFirst = static_cast<uint32_t>(anValues[2 * i]);
        aoFilter[i].m_nSecond = static_cast<uint32_t>(anValues[2 * i + 1]);
    }
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] { nResult = CANSetFilter(nHandle, aoFilter); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANGetFilter(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_GET_FILTER);
    int32_t nHandle = 0;
    if (!(oCall.Count(1, 1) && oCall.Int(nHandle)))
    {
        return oCall.SyntaxError();
    }
    CCANFilterEntry aoFilter[FILTER_VALUES / 2];
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] { nResult = CANGetFilter(nHandle, aoFilter); }))
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    PushSigned(L, nResult);
    lua_createtable(L, FILTER_VALUES, 0);
    for (uint32_t i = 0; i < FILTER_VALUES / 2; ++i)
    {
        PushUnsigned(L, aoFilter[i].m_nFirst);
        lua_rawseti(L, -2, static_cast<int>(2 * i + 1));
        PushUnsigned(L, aoFilter[i].m_nSecond);
        lua_rawseti(L, -2, static_cast<int>(2 * i + 2));
    }
    return 2;
}

int DoCANSetTime(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SET_TIME);
    int32_t nHandle = 0;
    uint32_t nSeconds = 0;
    uint32_t nMicroseconds = 0;
    if (!(oCall.Count(3, 3) && oCall.Int(nHandle) && oCall.UInt(nSeconds) && oCall.UInt(nMicroseconds)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] { nResult = CANSetTime(nHandle, nSeconds, nMicroseconds); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANReadDigital(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_READ_DIGITAL);
    int32_t nHandle = 0;
    if (!(oCall.Count(1, 1) && oCall.Int(nHandle)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    uint32_t nInputBits = 0;
    uint32_t nOutputBits = 0;
    if (!UnderCANLock(oCall, [&] { nResult = CANReadDigital(nHandle, &nInputBits, &nOutputBits); }))
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    PushSigned(L, nResult);
    PushUnsigned(L, nInputBits);
    PushUnsigned(L, nOutputBits);
    return 3;
}

int DoCANWriteDigital(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_WRITE_DIGITAL);
    int32_t nHandle = 0;
    uint32_t nOutputBits = 0;
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.UInt(nOutputBits)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] { nResult = CANWriteDigital(nHandle, nOutputBits); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANStartAlive(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_START_ALIVE);
    int32_t nHandle = 0;
    uint32_t nAliveTime = 0;
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.UInt(nAliveTime)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANLock(oCall, [&] { nResult = CANStartAlive(nHandle, nAliveTime); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoCANGetConnectState(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_GET_CONNECT_STATE);
    int32_t nHandle = 0;
    if (!(oCall.Count(1, 1) && oCall.Int(nHandle)))
    {
        return oCall.SyntaxError();
    }
    int32_t nState = 0;
    if (!UnderCANLock(oCall, [&] { nState = CANGetConnectState(nHandle); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nState);
}
}  // namespace

bool QueueCANMessage(const CCANMessage& oMessage)
{
    return QueueMessage(GetCANMessageList(), GetCANMessageEvent(), oMessage);
}

void OnCANData(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle,
               int32_t nSeconds, int32_t nMicroseconds)
{
    const CCANMessage oMessage(nHandle, nIdentifier, nSeconds, nMicroseconds, pData, nLength,
                               static_cast<uint8_t>(nFlags));
    DeliverMessage(GetCANCallbackNames().Find(nHandle), 0, oMessage, QueueCANMessage,
                   "Error: No Memory left for CAN-Message!\n");
}

int LS_CANGetMessage(lua_State* L)
{
    return RunScriptFunction(L, DoCANGetMessage);
}

int LS_CANOpenDevice(lua_State* L)
{
    return RunScriptFunction(L, DoCANOpenDevice);
}

int LS_CANCloseDevice(lua_State* L)
{
    return RunScriptFunction(L, DoCANCloseDevice);
}

int LS_CANRestartDevice(lua_State* L)
{
    return RunScriptFunction(L, DoCANRestartDevice);
}

int LS_CANSetGlobals(lua_State* L)
{
    return RunScriptFunction(L, DoCANSetGlobals);
}

int LS_CANGetGlobals(lua_State* L)
{
    return RunScriptFunction(L, DoCANGetGlobals);
}

int LS_CANSetCallback(lua_State* L)
{
    return RunScriptFunction(L, DoCANSetCallback);
}

int LS_CANWrite(lua_State* L)
{
    return RunScriptFunction(L, DoCANWrite);
}

int LS_CANWriteEx(lua_State* L)
{
    return RunScriptFunction(L, DoCANWriteEx);
}

int LS_CANErrorMessage(lua_State* L)
{
    return RunScriptFunction(L, DoCANErrorMessage);
}

int LS_CANSetFilter(lua_State* L)
{
    return RunScriptFunction(L, DoCANSetFilter);
}

int LS_CANGetFilter(lua_State* L)
{
    return RunScriptFunction(L, DoCANGetFilter);
}

int LS_CANSetTime(lua_State* L)
{
    return RunScriptFunction(L, DoCANSetTime);
}

int LS_CANReadDigital(lua_State* L)
{
    return RunScriptFunction(L, DoCANReadDigital);
}

int LS_CANWriteDigital(lua_State* L)
{
    return RunScriptFunction(L, DoCANWriteDigital);
}

int LS_CANStartAlive(lua_State* L)
{
    return RunScriptFunction(L, DoCANStartAlive);
}

int LS_CANGetConnectState(lua_State* L)
{
    return RunScriptFunction(L, DoCANGetConnectState);
}

void RegisterCANFunctions(lua_State* L)
{
    static const SScriptFunction kFunctions[] = {
        {"LS_CANGetMessage", LS_CANGetMessage},
        {"LS_CANOpenDevice", LS_CANOpenDevice},
        {"LS_CANCloseDevice", LS_CANCloseDevice},
        {"LS_CANRestartDevice", LS_CANRestartDevice},
        {"LS_CANSetGlobals", LS_CANSetGlobals},
        {"LS_CANGetGlobals", LS_CANGetGlobals},
        {"LS_CANSetCallback", LS_CANSetCallback},
        {"LS_CANWrite", LS_CANWrite},
        {"LS_CANWriteEx", LS_CANWriteEx},
        {"LS_CANErrorMessage", LS_CANErrorMessage},
        {"LS_CANSetFilter", LS_CANSetFilter},
        {"LS_CANGetFilter", LS_CANGetFilter},
        {"LS_CANSetTime", LS_CANSetTime},
        {"LS_CANReadDigital", LS_CANReadDigital},
        {"LS_CANWriteDigital", LS_CANWriteDigital},
        {"LS_CANStartAlive", LS_CANStartAlive},
        {"LS_CANGetConnectState", LS_CANGetConnectState},
    };
    RegisterScriptFunctions(L, "Register CAN functions\n", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]));
}
