// CAN script functions and their receive callback.
//
// Notes:
// - Every function holds the CAN script lock around its gateway call;
//   LS_CANGetMessage also around its wait. LS_CANCloseDevice holds the
//   client lock inside it, so that no CANopen function of another script
//   uses the client it deletes; it never waits for the CANopen lock, which
//   another script's getter may hold without limit.
// - A count of data bytes outside 0..8 and a negative time-out (other than
//   the getter's -1, "no limit") are wrong calls. Byte buffers start zeroed.
// - A frame for a handle with a named function is queued for the state that
//   named it and called there; without a name it goes to the handle's queue.
#include "luacanfunctions.h"

#include <climits>

#include "corvexapi.h"
#include "corvexerror.h"
#include "devicemanager.h"
#include "luacallbacknames.h"
#include "luamessagedelivery.h"
#include "luamessagegetter.h"
#include "luapush.h"
#include "luascriptcall.h"
#include "luascriptmutex.h"
#include "luascriptoutput.h"

namespace
{
// The signature text of each script function, passed with its call to its call helper.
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

// For the CAN functions that push their own results; every one runs under the CAN script lock.
template <class FRead, class FCall, class FPush>
int CallCAN(lua_State* L, const char* pszSyntax, FRead fnRead, FCall fnCall, FPush fnPush)
{
    return CallLocked(L, pszSyntax, GetCANScriptMutex(), fnRead, fnCall, fnPush);
}

// For the CAN functions whose only result is the code fnCall returns.
template <class FRead, class FCall>
int CallCANForResultCode(lua_State* L, const char* pszSyntax, FRead fnRead, FCall fnCall)
{
    return CallForResultCode(L, pszSyntax, GetCANScriptMutex(), fnRead, fnCall);
}

// Handle, identifier, byte count and data of the two write functions.
bool ReadFrame(CLuaScriptCall& oCall, int32_t& nHandle, int32_t& nIdentifier, int32_t& nCount, uint8_t* pData)
{
    // The byte count is capped at CCANMessage::MAX_DATA, so ByteTable never writes beyond the
    // caller's buffer of that size.
    if (!(oCall.Int(nHandle) && oCall.Int(nIdentifier) && oCall.IntRange(nCount, 0, CCANMessage::MAX_DATA)))
    {
        return false;
    }
    // Only the first nCount table values are stored; keys above nCount are reported and skipped by
    // the table read.
    if (nCount > 0)
    {
        return oCall.ByteTable(pData, static_cast<uint32_t>(nCount));
    }
    // With no data bytes the table argument is not read at all, so nil or any value is accepted in
    // its place; Skip steps past its position so that a following read gets Flags.
    oCall.Skip();
    return true;
}

// The functions whose only argument is the handle.
bool ReadHandle(CLuaScriptCall& oCall, int32_t& nHandle)
{
    // Exactly one argument, the handle.
    return oCall.Count(1, 1) && oCall.Int(nHandle);
}

int DoCANGetMessage(lua_State* L)
{
    // The getter waits on the same list and event that QueueCANMessage fills.
    return CallGetter(L, SYNTAX_GET_MESSAGE, GetCANScriptMutex(), GetCANMessageList(), GetCANMessageEvent(),
                      [L](int32_t nCount, const CCANMessage& oMessage) {
                          // A positive count gives RC count - 1, so 1 gives 0 and 3 gives 2; a
                          // count of 0 or less gives -10.
                          PushSigned(L, nCount > 0 ? nCount - 1 : NO_FRAME);
                          PushUnsigned(L, oMessage.m_nIdentifier);
                          PushSigned(L, oMessage.m_nLength);
                          PushByteTable(L, oMessage.m_acData, oMessage.m_nLength);
                          PushSigned(L, oMessage.m_nFlags);
                          PushSigned(L, oMessage.m_nSeconds);
                          PushSigned(L, oMessage.m_nMicroseconds);
                          return 7;
                      });
}

int DoCANOpenDevice(lua_State* L)
{
    uint8_t bConfirmData = 0;
    uint8_t bMonitor = 0;
    int32_t nPort = 0;
    const char* pszAddress = nullptr;
    int32_t nTimeout = 0;
    // Starts at -1 and is pushed whatever the result, so a failed open returns -1 unless
    // CANOpenDevice wrote another value.
    int32_t nHandle = -1;
    int32_t nResult = 0;
    return CallCAN(
        L, SYNTAX_OPEN_DEVICE,
        [&](CLuaScriptCall& oCall) {
            // All five arguments are required, and the time-out must not be negative.
            return oCall.Count(5, 5) && oCall.Bool(bConfirmData) && oCall.Bool(bMonitor) && oCall.Int(nPort) &&
                   oCall.String(pszAddress) && oCall.IntRange(nTimeout, 0, INT32_MAX);
        },
        [&] {
            nResult = CANOpenDevice(&nHandle, bConfirmData, bMonitor, nPort, pszAddress, nTimeout);
            // With Monitor set, the receive callback is installed right after a successful open.
            // If that fails, its code becomes RC, while the handle, already open, is still
            // returned.
            if (nResult == 0 && bMonitor != 0)
            {
                nResult = CANSetCallbackEx(nHandle, OnCANData);
            }
        },
        [&] {
            PushSigned(L, nResult);
            PushSigned(L, nHandle);
            return 2;
        });
}

int DoCANCloseDevice(lua_State* L)
{
    int32_t nHandle = 0;
    return CallForResultCode(
        L, SYNTAX_CLOSE_DEVICE, GetCANScriptMutex(), [&](CLuaScriptCall& oCall) { return ReadHandle(oCall, nHandle); },
        [&] {
            // A refused close (from the handle's own receiving thread) must leave its callbacks.
            if (IsDeviceReadThread(nHandle))
            {
                return CORVEX_ERROR_NOT_ALLOWED_NOW;
            }
            // Both callbacks are removed before the close, so no frame reaches OnCANData for a
            // handle that is being deleted. If removing the extended one fails, its code is
            // returned and the device is not closed.
            CANSetCallback(nHandle, nullptr);
            const int32_t nResult = CANSetCallbackEx(nHandle, nullptr);
            return nResult == 0 ? CANCloseDevice(nHandle) : nResult;
        },
        &GetScriptClientMutex());
}

int DoCANRestartDevice(lua_State* L)
{
    const char* pszAddress = nullptr;
    int32_t nTimeout = 0;
    // Timeout is read also when only the address was given.
    return CallCANForResultCode(
        L, SYNTAX_RESTART_DEVICE,
        [&](CLuaScriptCall& oCall) {
            return oCall.Count(1, 2) && oCall.String(pszAddress) && oCall.IntRange(nTimeout, 0, INT32_MAX);
        },
        [&] { return CANRestartDevice(pszAddress, nTimeout); });
}

int DoCANSetGlobals(lua_State* L)
{
    int32_t nHandle = 0;
    int32_t nBaudrate = 0;
    int32_t nMode = 0;
    uint8_t bTerminated = 0;
    uint8_t bHighSpeed = 0;
    uint8_t bTimestampOn = 0;
    return CallCANForResultCode(
        L, SYNTAX_SET_GLOBALS,
        [&](CLuaScriptCall& oCall) {
            // Baudrate and Mode are read as signed ints, so hex values above 0x7FFFFFFF are
            // accepted.
            return oCall.Count(6, 6) && oCall.Int(nHandle) && oCall.Int(nBaudrate) && oCall.Int(nMode) &&
                   oCall.Bool(bTerminated) && oCall.Bool(bHighSpeed) && oCall.Bool(bTimestampOn);
        },
        [&] {
            // Baudrate is reinterpreted as unsigned, so -1 becomes 4294967295, and Mode keeps only
            // its low 8 bits, so 0x1234 becomes 0x34.
            return CANSetGlobals(nHandle, static_cast<uint32_t>(nBaudrate), static_cast<uint8_t>(nMode & 0xFF),
                                 bTerminated, bHighSpeed, bTimestampOn);
        });
}

int DoCANGetGlobals(lua_State* L)
{
    int32_t nHandle = 0;
    int32_t nResult = 0;
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0;
    // Held as int32 for CANGetGlobals; lua_pushboolean makes any nonzero value true.
    int32_t bTerminated = 0;
    int32_t bHighSpeed = 0;
    int32_t bTimestampOn = 0;
    return CallCAN(
        L, SYNTAX_GET_GLOBALS, [&](CLuaScriptCall& oCall) { return ReadHandle(oCall, nHandle); },
        [&] { nResult = CANGetGlobals(nHandle, &nBaudrate, &nMode, &bTerminated, &bHighSpeed, &bTimestampOn); },
        [&] {
            // All six values are pushed even when RC is an error; the others then keep their zero
            // starting values unless CANGetGlobals set them.
            PushSigned(L, nResult);
            PushUnsigned(L, nBaudrate);
            PushSigned(L, nMode);
            lua_pushboolean(L, bTerminated);
            lua_pushboolean(L, bHighSpeed);
            lua_pushboolean(L, bTimestampOn);
            return 6;
        });
}

int DoCANSetCallback(lua_State* L)
{
    int32_t nHandle = 0;
    const char* pszName = nullptr;
    std::shared_ptr<CCANCallbackNames> poNames;
    return CallCANForResultCode(
        L, SYNTAX_SET_CALLBACK,
        [&](CLuaScriptCall& oCall) {
            if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.String(pszName)))
            {
                return false;
            }
            // An empty name means removal, and poNames stays null.
            if (*pszName != '\0')
            {
                // A new entry is made each time, so a stored entry is replaced and never changed,
                // as the map's shared entries require.
                poNames = std::make_shared<CCANCallbackNames>();
                poNames->m_apoNames[0] = std::make_shared<const std::string>(pszName);
                // The entry holds the calling script's state weakly: frames are queued for this
                // state, and the entry does not keep the state alive.
                poNames->m_poContext = CLuaScriptContext::Attach(L);
            }
            return true;
        },
        [&] {
            // The name is kept also when the handle turns out to be unknown.
            if (poNames)
            {
                // Stored before the callback is installed, so the first frame after installation
                // already finds its name instead of going to the queue.
                GetCANCallbackNames().Set(nHandle, poNames);
                return CANSetCallbackEx(nHandle, OnCANData);
            }
            GetCANCallbackNames().Erase(nHandle);
            return CANSetCallbackEx(nHandle, nullptr);
        });
}

int DoCANWrite(lua_State* L)
{
    int32_t nHandle = 0;
    int32_t nIdentifier = 0;
    int32_t nCount = 0;
    uint8_t acData[CCANMessage::MAX_DATA] = {};
    int32_t nFlags = 0;
    return CallCANForResultCode(
        L, SYNTAX_WRITE,
        [&](CLuaScriptCall& oCall) {
            // Four or five arguments; with four, Flags stays 0.
            return oCall.Count(4, 5) && ReadFrame(oCall, nHandle, nIdentifier, nCount, acData) &&
                   (oCall.GetCount() < 5 || oCall.Int(nFlags));
        },
        [&] {
            // Traces the handle on every write.
            ScriptPrint("LS_CANWrite: Handle%d\n", nHandle);
            return CANWrite(nHandle, static_cast<uint32_t>(nIdentifier), acData, nCount, nFlags);
        });
}

int DoCANWriteEx(lua_State* L)
{
    ScriptPrint("LS_CANWriteEx: Anfang\n");
    int32_t nHandle = 0;
    int32_t nIdentifier = 0;
    int32_t nCount = 0;
    uint8_t acData[CCANMessage::MAX_DATA] = {};
    int32_t nFlags = 0;
    int32_t nResult = 0;
    int32_t nSeconds = 0;
    int32_t nMicroseconds = 0;
    return CallCAN(
        L, SYNTAX_WRITE_EX,
        [&](CLuaScriptCall& oCall) {
            // Unlike LS_CANWrite, Flags is required here.
            return oCall.Count(5, 5) && ReadFrame(oCall, nHandle, nIdentifier, nCount, acData) && oCall.Int(nFlags);
        },
        [&] {
            // The identifier is passed as unsigned, so a negative Lua value reaches the device as
            // its two's complement: -1 becomes 0xFFFFFFFF.
            nResult = CANWriteEx(nHandle, static_cast<uint32_t>(nIdentifier), acData, nCount, nFlags, &nSeconds,
                                 &nMicroseconds);
        },
        [&] {
            PushSigned(L, nResult);
            PushSigned(L, nSeconds);
            PushSigned(L, nMicroseconds);
            ScriptPrint("LS_CANWriteEx: Ende\n");
            return 3;
        });
}

int DoCANErrorMessage(lua_State* L)
{
    ScriptPrint("LS_CANErrorMessage: Anfang\n");
    int32_t nCode = 0;
    // Zeroed, so a text the call does not fill is pushed as an empty string.
    char szText[ERROR_TEXT_SIZE] = {};
    return CallCAN(
        L, SYNTAX_ERROR_MESSAGE, [&](CLuaScriptCall& oCall) { return oCall.Count(1, 1) && oCall.Int(nCode); },
        [&] { CANErrorMessage(nCode, szText, ERROR_TEXT_SIZE); },
        [&] {
            lua_pushstring(L, szText);
            ScriptPrint("LS_CANErrorMessage: Ende\n");
            return 1;
        });
}

int DoCANSetFilter(lua_State* L)
{
    int32_t nHandle = 0;
    // Starts zeroed, so a nil table, or pairs the table leaves out, give filter words of 0.
    int32_t anValues[FILTER_VALUES] = {};
    return CallCANForResultCode(
        L, SYNTAX_SET_FILTER,
        [&](CLuaScriptCall& oCall) {
            return oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.IntTable(anValues, FILTER_VALUES);
        },
        [&] {
            CCANFilterEntry aoFilter[FILTER_VALUES / 2];
            for (uint32_t i = 0; i < FILTER_VALUES / 2; ++i)
            {
                // Table keys 1 and 2 fill entry 0, and keys 15 and 16 fill entry 7; the signed
                // values are reinterpreted as unsigned.
                aoFilter[i].m_nFirst = static_cast<uint32_t>(anValues[2 * i]);
                aoFilter[i].m_nSecond = static_cast<uint32_t>(anValues[2 * i + 1]);
            }
            return CANSetFilter(nHandle, aoFilter);
        });
}

int DoCANGetFilter(lua_State* L)
{
    int32_t nHandle = 0;
    CCANFilterEntry aoFilter[FILTER_VALUES / 2];
    int32_t nResult = 0;
    return CallCAN(
        L, SYNTAX_GET_FILTER, [&](CLuaScriptCall& oCall) { return ReadHandle(oCall, nHandle); },
        [&] { nResult = CANGetFilter(nHandle, aoFilter); },
        [&] {
            PushSigned(L, nResult);
            // The array part is sized for all 16 values. lua_rawseti stores each one without
            // metamethods at keys 1..16, the same layout LS_CANSetFilter reads.
            lua_createtable(L, FILTER_VALUES, 0);
            for (uint32_t i = 0; i < FILTER_VALUES / 2; ++i)
            {
                PushUnsigned(L, aoFilter[i].m_nFirst);
                lua_rawseti(L, -2, static_cast<int>(2 * i + 1));
                PushUnsigned(L, aoFilter[i].m_nSecond);
                lua_rawseti(L, -2, static_cast<int>(2 * i + 2));
            }
            // RC and the table; the table is built even when RC reports an error.
            return 2;
        });
}

int DoCANSetTime(lua_State* L)
{
    int32_t nHandle = 0;
    uint32_t nSeconds = 0;
    uint32_t nMicroseconds = 0;
    return CallCANForResultCode(
        L, SYNTAX_SET_TIME,
        [&](CLuaScriptCall& oCall) {
            // Seconds and microseconds take the full unsigned 32-bit range, and no tighter range
            // is checked here.
            return oCall.Count(3, 3) && oCall.Int(nHandle) && oCall.UInt(nSeconds) && oCall.UInt(nMicroseconds);
        },
        [&] { return CANSetTime(nHandle, nSeconds, nMicroseconds); });
}

int DoCANReadDigital(lua_State* L)
{
    int32_t nHandle = 0;
    int32_t nResult = 0;
    uint32_t nInputBits = 0;
    uint32_t nOutputBits = 0;
    return CallCAN(
        L, SYNTAX_READ_DIGITAL, [&](CLuaScriptCall& oCall) { return ReadHandle(oCall, nHandle); },
        [&] { nResult = CANReadDigital(nHandle, &nInputBits, &nOutputBits); },
        [&] {
            PushSigned(L, nResult);
            PushUnsigned(L, nInputBits);
            PushUnsigned(L, nOutputBits);
            return 3;
        });
}

int DoCANWriteDigital(lua_State* L)
{
    int32_t nHandle = 0;
    uint32_t nOutputBits = 0;
    return CallCANForResultCode(
        L, SYNTAX_WRITE_DIGITAL,
        [&](CLuaScriptCall& oCall) { return oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.UInt(nOutputBits); },
        [&] { return CANWriteDigital(nHandle, nOutputBits); });
}

int DoCANStartAlive(lua_State* L)
{
    int32_t nHandle = 0;
    uint32_t nAliveTime = 0;
    return CallCANForResultCode(
        L, SYNTAX_START_ALIVE,
        [&](CLuaScriptCall& oCall) { return oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.UInt(nAliveTime); },
        [&] { return CANStartAlive(nHandle, nAliveTime); });
}

int DoCANGetConnectState(lua_State* L)
{
    int32_t nHandle = 0;
    return CallCANForResultCode(
        L, SYNTAX_GET_CONNECT_STATE, [&](CLuaScriptCall& oCall) { return ReadHandle(oCall, nHandle); },
        [&] { return CANGetConnectState(nHandle); });
}
}  // namespace

// Into the list and event that LS_CANGetMessage waits on; the result is what QueueMessage reports
// for the add.
ELuaAddResult QueueCANMessage(const CCANMessage& oMessage)
{
    return QueueMessage(GetCANMessageList(), GetCANMessageEvent(), oMessage);
}

void OnCANData(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle,
               int32_t nSeconds, int32_t nMicroseconds)
{
    // Flags are cut to their low 8 bits for the message.
    const CCANMessage oMessage(nHandle, nIdentifier, nSeconds, nMicroseconds, pData, nLength,
                               static_cast<uint8_t>(nFlags));
    // Find gives null for a handle without a named function, and that null still reaches
    // DeliverMessage. Index 0 picks the single name slot, and the text is for a frame that finds
    // no memory left.
    DeliverMessage(GetCANCallbackNames().Find(nHandle), 0, oMessage, QueueCANMessage,
                   "Error: No Memory left for CAN-Message!\n");
}

// Each LS_ function only hands its Do function to RunScriptFunction.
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
    // Static, so the table outlives the call; each entry pairs the name a script calls with its C
    // function.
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
    // The count comes from the array's size, so adding an entry needs no other change.
    RegisterScriptFunctions(L, "Register CAN functions\n", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]));
}
