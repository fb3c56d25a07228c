// CANopen script functions.
//
// Notes:
// - Every function holds the CANopen script lock around its gateway call,
//   and the client lock inside it (a close by a CAN function of another
//   script waits for the call); the getters hold the CANopen lock also
//   around their wait, but not while they run named callbacks.
// - Values the gateway takes as 16 bits (index, SDO time-out, SYNC period,
//   day, block lengths) are refused outside their range instead of being cut;
//   a PDO carries at most 8 bytes, a block write at most 65524 (what one
//   telegram holds after the request's head). Byte buffers start zeroed.
// - The block buffers are Lua userdata, so a Lua error on the way leaks
//   nothing (a read block's buffer stays in the registry if a stop request
//   ends the call, until the state is closed).
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "corvexapi.h"
#include "luacallbacknames.h"
#include "luacanopenfunctions.h"
#include "luamessagegetter.h"
#include "luapush.h"
#include "luascriptcall.h"
#include "luascriptmutex.h"
#include "luascriptoutput.h"

extern "C" {
#include <lauxlib.h>
}

namespace
{
// Each syntax text goes with its function to the call helper and lists the arguments and results
// in the same order as the reader and the push step of that function.
const char* const SYNTAX_SET_CONFIG = "Syntax error: int RC = LS_CANopenSetConfig( int Handle, int nCANopenConfig )\n";
const char* const SYNTAX_GET_CONFIG = "Syntax error: int RC = LS_CANopenGetConfig( int Handle )\n";
const char* const SYNTAX_SET_SYNC_MODE = "Syntax error: int RC = LS_CANopenSetSYNCMode( int Handle, int nPeriodTime )\n";
const char* const SYNTAX_SET_CALLBACKS =
    "Syntax error: int RC = LS_CANopenSetCallbacks( int Handle, string CallbackFunctionPDO, string "
    "CallbackFunctionSYNC, string CallbackFunctionEMCY, string CallbackFunctionGUARD, string "
    "CallbackFunctionUndefined )\n";
const char* const SYNTAX_GET_PDO =
    "Syntax error: int AvailMsg, int NodeID, int PDOTyp, table(1-8)PDOData, int Seconds, int Microseconds = "
    "LS_CANopenGetPDO( int Handle, int Timeout)\n";
const char* const SYNTAX_GET_SYNC =
    "Syntax error: int AvailMsg, int ReturnCode, int Seconds, int Microseconds = LS_CANopenGetSYNC( int Handle, int "
    "Timeout)\n";
const char* const SYNTAX_GET_EMCY =
    "Syntax error: int AvailMsg, int NodeID, int ErrorCode, int ErrorRegister, table(5) ErrorDescription, int "
    "Seconds, int Microseconds = LS_CANopenGetEMCY( int Handle, int Timeout)\n";
const char* const SYNTAX_GET_GUARD =
    "Syntax error: int AvailMsg, int NodeID, int Status, int Seconds, int Microseconds = LS_CANopenGetGUARD( int "
    "Handle, int Timeout)\n";
const char* const SYNTAX_GET_UNDEFINED =
    "Syntax error: int AvailMsg, int nCANID, int NodeID, int FunctionCode, table(1-8)Data, int Seconds, int "
    "Microseconds = LS_CANopenGetUndefined( int Handle, int Timeout)\n";
const char* const SYNTAX_SEND_NMT = "Syntax error: int RC = LS_CANopenSendNMT( int Handle, int nNodeID, int nNMTTyp )\n";
const char* const SYNTAX_SEND_SYNC = "Syntax error: int RC = LS_CANopenSendSYNC( int Handle )\n";
const char* const SYNTAX_SEND_TIME = "Syntax error: int RC = LS_CANopenSendTIME( int Handle, int nDay, int nMs )\n";
const char* const SYNTAX_SEND_PDO =
    "Syntax error: int RC = LS_CANopenSendPDO( int Handle, int nNodeID, int nPDOTyp, int nDataLength, table(1-8) "
    "Buffer )\n";
const char* const SYNTAX_SDO_READ =
    "Syntax error: int RC, int SDOReadType, int SDOReadData = LS_CANopenSendSDORead( int Handle, int nNodeID, int "
    "nIndex, int nSubindex, int nTimeout )\n";
const char* const SYNTAX_SDO_WRITE =
    "Syntax error: int RC, int SDOReadType, int SDOReadData = LS_CANopenSendSDOWrite( int Handle, int nNodeID, int "
    "nSDOWriteTyp, int nIndex, int nSubindex, int nTimeout, int nSDOWriteData )\n";
const char* const SYNTAX_SDO_READ_BLOCK =
    "Syntax error: int RC, int SDOReadType, int ReadLen, table ReadData  = LS_CANopenSendSDOReadBlock( int Handle, "
    "int nNodeID, int nIndex, int nSubindex, int nTimeout, int nReadLen )\n";
const char* const SYNTAX_SDO_WRITE_BLOCK =
    "Syntax error: int RC, int SDOReadTyp, int SDOReadData = LS_CANopenSendSDOWriteBlock( int Handle, int nNodeID, "
    "int nIndex, int nSubindex, int nTimeout, int WriteLen, table WriteData )\n";

// The upper limit of the values the gateway takes as uint16_t. For example, an index of 0x10000
// would become 0 after the static_cast further down, so it is refused when read.
constexpr int32_t MAX_16_BIT = 0xFFFF;
// A block write's data: a telegram's payload less node, index, subindex and time-out.
constexpr int32_t MAX_BLOCK_WRITE = 65524;
// The CANopen mode that installs the callbacks.
constexpr int32_t CANOPEN_MODE_ON = 1;
// Five is the number of names in a callback entry. It is also the smallest argument count of
// LS_CANopenSetCallbacks: the handle plus four names.
constexpr int CALLBACK_NAMES = 5;

// The reader fills locals that the call step uses, and the push step returns how many Lua results
// it left. CallLocked gets the CANopen script mutex as its lock and the client mutex as its last
// argument.
template <class FRead, class FCall, class FPush>
int CallCANopen(lua_State* L, const char* pszSyntax, FRead fnRead, FCall fnCall, FPush fnPush)
{
    return CallLocked(L, pszSyntax, GetCANopenScriptMutex(), fnRead, fnCall, fnPush, &GetScriptClientMutex());
}

// This is for functions whose only result is the gateway's return code. Here fnCall returns that
// code instead of storing it in a captured local.
template <class FRead, class FCall>
int CallCANopenForResultCode(lua_State* L, const char* pszSyntax, FRead fnRead, FCall fnCall)
{
    return CallForResultCode(L, pszSyntax, GetCANopenScriptMutex(), fnRead, fnCall, &GetScriptClientMutex());
}

// Unlike the other two helpers, this one passes no client mutex to CallGetter.
template <class TRecord, class FPush>
int CallCANopenGetter(lua_State* L, const char* pszSyntax, CLuaMessageList<TRecord>& oList, CLudEvent& oEvent,
                      FPush fnPush)
{
    // AvailMsg: the records left after the one returned; -1 none returned, -2 never any.
    return CallGetter(L, pszSyntax, GetCANopenScriptMutex(), oList, oEvent,
                      [L, fnPush](int32_t nCount, const TRecord& oRecord) {
                          // nCount counts the record being returned: with 3 records queued,
                          // AvailMsg is 2. The 1 added to fnPush's count is for this value.
                          PushSigned(L, nCount - 1);
                          return 1 + fnPush(oRecord);
                      });
}

// A zeroed block buffer of Lua's memory, pushed onto the stack, so that a Lua
// error on the way leaks nothing.
uint8_t* NewBuffer(lua_State* L, uint32_t nSize)
{
    // A size of 0 still requests one byte, so a zero-length block gets a valid pointer. The
    // callers pass the real length to the gateway, not nBytes.
    const size_t nBytes = nSize > 0 ? nSize : 1;
    // lua_newuserdata leaves the block on the stack and raises a Lua error instead of returning
    // null when memory runs out. Lua's collector frees the block once nothing refers to it.
    auto* pBuffer = static_cast<uint8_t*>(lua_newuserdata(L, nBytes));
    std::memset(pBuffer, 0, nBytes);
    return pBuffer;
}

// Handle, node, index, subindex and SDO time-out of the SDO transfers; the
// write transfer has its type between node and index.
bool ReadSDOHead(CLuaScriptCall& oCall, int32_t& nHandle, uint8_t& nNode, uint8_t* pnWriteType, int32_t& nIndex,
                 uint8_t& nSubindex, int32_t& nTimeout)
{
    // The && chain stops at the first bad argument, and the outputs after it keep their zero
    // starting values. A null pnWriteType skips the write-type slot, so the read transfers take 5
    // arguments and the write transfer 7, counting its data.
    return oCall.Int(nHandle) && oCall.UChar(nNode) && (pnWriteType == nullptr || oCall.UChar(*pnWriteType)) &&
           oCall.IntRange(nIndex, 0, MAX_16_BIT) && oCall.UChar(nSubindex) && oCall.IntRange(nTimeout, 0, MAX_16_BIT);
}

// RC, type and value of the SDO transfers (0 and 0 after a failure).
int PushSDOResult(lua_State* L, int32_t nResult, uint8_t nType, uint32_t nData)
{
    // After a failure the type and value are pushed as 0 whatever the gateway left in them, so a
    // script always gets three results.
    PushSigned(L, nResult);
    PushSigned(L, nResult == 0 ? nType : 0);
    PushUnsigned(L, nResult == 0 ? nData : 0);
    return 3;
}

int DoSetConfig(lua_State* L)
{
    ScriptPrint("LS_CANopenSetConfig: Anfang\n");
    int32_t nHandle = 0;
    int32_t nConfig = 0;
    int32_t nResult = 0;
    return CallCANopen(
        L, SYNTAX_SET_CONFIG,
        [&](CLuaScriptCall& oCall) { return oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.Int(nConfig); },
        [&] {
            // Only the low 8 bits reach the gateway. A config of 257 is sent as 1, but nConfig
            // stays 257, so the callbacks below are not installed for it.
            nResult = CANopenSetConfig(nHandle, static_cast<uint8_t>(nConfig & 0xFF));
            // Callbacks are installed only when the gateway accepted mode 1. Their result then
            // becomes RC, so a failed install is reported even though the mode was set. No other
            // mode removes installed callbacks.
            if (nResult == 0 && nConfig == CANOPEN_MODE_ON)
            {
                nResult = InstallCANopenCallbacks(nHandle, true);
            }
        },
        [&] {
            PushSigned(L, nResult);
            ScriptPrint("LS_CANopenSetConfig: Ende\n");
            return 1;
        });
}

int DoGetConfig(lua_State* L)
{
    int32_t nHandle = 0;
    int32_t nResult = 0;
    uint8_t nMode = 0;
    return CallCANopen(
        L, SYNTAX_GET_CONFIG, [&](CLuaScriptCall& oCall) { return oCall.Count(1, 1) && oCall.Int(nHandle); },
        [&] { nResult = CANopenGetConfig(nHandle, &nMode); },
        [&] {
            // nMode starts at 0 and is pushed whatever RC is, so after a failure it reads 0 unless
            // the gateway wrote it.
            PushSigned(L, nResult);
            PushSigned(L, nMode);
            return 2;
        });
}

int DoSetSYNCMode(lua_State* L)
{
    int32_t nHandle = 0;
    int32_t nPeriod = 0;
    return CallCANopenForResultCode(
        L, SYNTAX_SET_SYNC_MODE,
        [&](CLuaScriptCall& oCall) {
            // The period is limited to 0 to 65535 so that the cast to uint16_t below keeps its
            // value.
            return oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.IntRange(nPeriod, 0, MAX_16_BIT);
        },
        [&] { return CANopenSetSYNCMode(nHandle, static_cast<uint16_t>(nPeriod)); });
}

// Names in the order PDO, SYNC, EMCY, GUARD, undefined; null when any is empty.
std::shared_ptr<CCANopenCallbackNames> MakeNames(lua_State* L, const char* const (&apszNames)[CALLBACK_NAMES])
{
    // The entry is built whole before it is stored, so Set replaces the handle's names in one step
    // and never leaves a partly filled entry.
    auto poNames = std::make_shared<CCANopenCallbackNames>();
    for (int i = 0; i < CALLBACK_NAMES; ++i)
    {
        // One empty name discards the whole entry. DoSetCallbacks then erases the handle's names
        // and removes all five callbacks. The dereference needs every slot to be set, which the
        // fallback in DoSetCallbacks ensures after a successful read.
        if (*apszNames[i] == '\0')
        {
            return nullptr;
        }
        // Each name has its own shared ownership, so a holder of one name keeps it valid after Set
        // replaces the entry.
        poNames->m_apoNames[i] = std::make_shared<const std::string>(apszNames[i]);
    }
    // The entry is tied to the calling state L through its script context.
    poNames->m_poContext = CLuaScriptContext::Attach(L);
    return poNames;
}

int DoSetCallbacks(lua_State* L)
{
    int32_t nHandle = 0;
    std::shared_ptr<CCANopenCallbackNames> poNames;
    // The reader only builds the names. The name table and the gateway change in the call step.
    return CallCANopenForResultCode(
        L, SYNTAX_SET_CALLBACKS,
        [&](CLuaScriptCall& oCall) {
            // With five arguments the fifth (the GUARD name) serves the undefined messages too.
            const char* apszNames[CALLBACK_NAMES] = {};
            // Five or six arguments are accepted: the handle and then four or five names.
            bool bRead = oCall.Count(CALLBACK_NAMES, CALLBACK_NAMES + 1) && oCall.Int(nHandle);
            // GetCount() - 1 skips the handle: with 5 arguments i runs 0 to 3, with 6 arguments 0
            // to 4.
            for (int i = 0; bRead && i < oCall.GetCount() - 1; ++i)
            {
                bRead = oCall.String(apszNames[i]);
            }
            if (bRead)
            {
                // Only a five-argument call leaves the last slot null.
                if (apszNames[CALLBACK_NAMES - 1] == nullptr)
                {
                    apszNames[CALLBACK_NAMES - 1] = apszNames[CALLBACK_NAMES - 2];
                }
                poNames = MakeNames(L, apszNames);
            }
            return bRead;
        },
        [&] {
            // The names are kept also when the handle turns out to be unknown.
            if (poNames)
            {
                // Set replaces any names stored earlier for the handle. Erase runs when MakeNames
                // returned null because of an empty name.
                GetCANopenCallbackNames().Set(nHandle, poNames);
            }
            else
            {
                GetCANopenCallbackNames().Erase(nHandle);
            }
            // The install or removal result is the RC that the script sees.
            return InstallCANopenCallbacks(nHandle, poNames != nullptr);
        });
}

int DoGetPDO(lua_State* L)
{
    return CallCANopenGetter(L, SYNTAX_GET_PDO, GetCANopenPDOMessageList(), GetCANopenPDOEvent(),
                             [L](const CCANopenPDOMessage& o) {
                                 PushSigned(L, o.m_nNodeID);
                                 PushSigned(L, o.m_nPDOTyp);
                                 // Only the frame's m_nLength bytes go into the table, so a PDO
                                 // with no data gives an empty table.
                                 PushByteTable(L, o.m_acData, o.m_nLength);
                                 PushSigned(L, o.m_nSeconds);
                                 PushSigned(L, o.m_nMicroseconds);
                                 return 5;
                             });
}

int DoGetSYNC(lua_State* L)
{
    return CallCANopenGetter(L, SYNTAX_GET_SYNC, GetCANopenSYNCMessageList(), GetCANopenSYNCEvent(),
                             [L](const CCANopenSYNCMessage& o) {
                                 PushSigned(L, o.m_nReturnCode);
                                 PushSigned(L, o.m_nSeconds);
                                 PushSigned(L, o.m_nMicroseconds);
                                 return 3;
                             });
}

int DoGetEMCY(lua_State* L)
{
    return CallCANopenGetter(L, SYNTAX_GET_EMCY, GetCANopenEMCYMessageList(), GetCANopenEMCYEvent(),
                             [L](const CCANopenEMCYMessage& o) {
                                 PushSigned(L, o.m_nNodeID);
                                 PushSigned(L, o.m_nErrorCode);
                                 PushSigned(L, o.m_nErrorRegister);
                                 // Unlike PDO and undefined frames, the EMCY description is always
                                 // pushed at its full fixed size.
                                 PushByteTable(L, o.m_acErrorDescription, CCANopenEMCYMessage::DESCRIPTION_SIZE);
                                 PushSigned(L, o.m_nSeconds);
                                 PushSigned(L, o.m_nMicroseconds);
                                 return 6;
                             });
}

int DoGetGUARD(lua_State* L)
{
    return CallCANopenGetter(L, SYNTAX_GET_GUARD, GetCANopenGUARDMessageList(), GetCANopenGUARDEvent(),
                             [L](const CCANopenGUARDMessage& o) {
                                 PushSigned(L, o.m_nNodeID);
                                 PushSigned(L, o.m_nStatus);
                                 PushSigned(L, o.m_nSeconds);
                                 PushSigned(L, o.m_nMicroseconds);
                                 return 4;
                             });
}

int DoGetUndefined(lua_State* L)
{
    return CallCANopenGetter(L, SYNTAX_GET_UNDEFINED, GetCANopenUndefinedMessageList(), GetCANopenUndefinedEvent(),
                             [L](const CCANopenUndefinedMessage& o) {
                                 // The identifier is pushed unsigned, so values from 0x80000000 up
                                 // stay positive in Lua.
                                 PushUnsigned(L, o.m_nIdentifier);
                                 PushSigned(L, o.m_nNodeID);
                                 PushSigned(L, o.m_nFunctionCode);
                                 PushByteTable(L, o.m_acData, o.m_nLength);
                                 PushSigned(L, o.m_nSeconds);
                                 PushSigned(L, o.m_nMicroseconds);
                                 return 6;
                             });
}

int DoSendNMT(lua_State* L)
{
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    uint8_t nType = 0;
    return CallCANopenForResultCode(
        L, SYNTAX_SEND_NMT,
        [&](CLuaScriptCall& oCall) {
            // Node and NMT type are read as unsigned chars and passed to the gateway without
            // further checks here.
            return oCall.Count(3, 3) && oCall.Int(nHandle) && oCall.UChar(nNode) && oCall.UChar(nType);
        },
        [&] { return CANopenSendNMT(nHandle, nNode, nType); });
}

int DoSendSYNC(lua_State* L)
{
    int32_t nHandle = 0;
    return CallCANopenForResultCode(
        L, SYNTAX_SEND_SYNC, [&](CLuaScriptCall& oCall) { return oCall.Count(1, 1) && oCall.Int(nHandle); },
        [&] { return CANopenSendSYNC(nHandle); });
}

int DoSendTIME(lua_State* L)
{
    int32_t nHandle = 0;
    uint32_t nDay = 0;
    uint32_t nMs = 0;
    return CallCANopenForResultCode(
        L, SYNTAX_SEND_TIME,
        [&](CLuaScriptCall& oCall) {
            // Only the day is limited to 16 bits for its cast. The milliseconds go through as a
            // full unsigned 32-bit value.
            return oCall.Count(3, 3) && oCall.Int(nHandle) && oCall.UIntMax(nDay, MAX_16_BIT) && oCall.UInt(nMs);
        },
        [&] { return CANopenSendTIME(nHandle, static_cast<uint16_t>(nDay), nMs); });
}

int DoSendPDO(lua_State* L)
{
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    uint8_t nType = 0;
    uint8_t nLength = 0;
    // The buffer always has room for 8 bytes and starts zeroed, so a slot the table does not fill
    // reaches the gateway as 0.
    uint8_t acData[CCANopenPDOMessage::MAX_DATA] = {};
    return CallCANopenForResultCode(
        L, SYNTAX_SEND_PDO,
        [&](CLuaScriptCall& oCall) {
            // The table is read also for a length of 0 (every key is then too long).
            return oCall.Count(5, 5) && oCall.Int(nHandle) && oCall.UChar(nNode) && oCall.UChar(nType) &&
                   oCall.UCharMax(nLength, CCANopenPDOMessage::MAX_DATA) && oCall.ByteTable(acData, nLength);
        },
        [&] { return CANopenSendPDO(nHandle, nNode, nType, nLength, acData); });
}

int DoSDORead(lua_State* L)
{
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    int32_t nIndex = 0;
    uint8_t nSubindex = 0;
    int32_t nTimeout = 0;
    int32_t nResult = 0;
    uint8_t nType = 0;
    uint32_t nData = 0;
    return CallCANopen(
        L, SYNTAX_SDO_READ,
        [&](CLuaScriptCall& oCall) {
            // Exactly five arguments: handle, node, index, subindex and SDO time-out.
            return oCall.Count(5, 5) && ReadSDOHead(oCall, nHandle, nNode, nullptr, nIndex, nSubindex, nTimeout);
        },
        [&] {
            // Both casts keep their values because ReadSDOHead limited index and time-out to 0 to
            // 65535.
            nResult = CANopenSendSDORead(nHandle, nNode, static_cast<uint16_t>(nIndex), nSubindex,
                                         static_cast<uint16_t>(nTimeout), &nType, &nData);
        },
        [&] { return PushSDOResult(L, nResult, nType, nData); });
}

int DoSDOWrite(lua_State* L)
{
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    uint8_t nWriteType = 0;
    int32_t nIndex = 0;
    uint8_t nSubindex = 0;
    int32_t nTimeout = 0;
    uint32_t nWriteData = 0;
    int32_t nResult = 0;
    uint8_t nType = 0;
    uint32_t nData = 0;
    return CallCANopen(
        L, SYNTAX_SDO_WRITE,
        [&](CLuaScriptCall& oCall) {
            // Seven arguments: the SDO head with its write type, then the data, which is read as a
            // full unsigned 32-bit value.
            return oCall.Count(7, 7) &&
                   ReadSDOHead(oCall, nHandle, nNode, &nWriteType, nIndex, nSubindex, nTimeout) &&
                   oCall.UInt(nWriteData);
        },
        [&] {
            nResult = CANopenSendSDOWrite(nHandle, nNode, nWriteType, static_cast<uint16_t>(nIndex), nSubindex,
                                          static_cast<uint16_t>(nTimeout), nWriteData, &nType, &nData);
        },
        [&] { return PushSDOResult(L, nResult, nType, nData); });
}

int DoSDOReadBlock(lua_State* L)
{
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    int32_t nIndex = 0;
    uint8_t nSubindex = 0;
    int32_t nTimeout = 0;
    uint32_t nReadLength = 0;
    uint8_t* pBuffer = nullptr;
    int nBufferRef = LUA_NOREF;
    int32_t nResult = 0;
    uint8_t nType = 0;
    uint16_t nLength = 0;
    return CallCANopen(
        L, SYNTAX_SDO_READ_BLOCK,
        [&](CLuaScriptCall& oCall) {
            // The requested length is limited to 65535 because the gateway takes it as uint16_t.
            if (!(oCall.Count(6, 6) && ReadSDOHead(oCall, nHandle, nNode, nullptr, nIndex, nSubindex, nTimeout) &&
                  oCall.UIntMax(nReadLength, MAX_16_BIT)))
            {
                return false;
            }
            // Held by the registry until the results are made (the stack is cleared before).
            pBuffer = NewBuffer(L, nReadLength);
            // luaL_ref pops the userdata from the stack. From here on only the registry reference
            // keeps pBuffer alive.
            nBufferRef = luaL_ref(L, LUA_REGISTRYINDEX);
            return true;
        },
        [&] {
            // pBuffer holds at least nReadLength bytes, or one byte when the length is 0.
            nResult = CANopenSendSDOReadBlock(nHandle, nNode, static_cast<uint16_t>(nIndex), nSubindex,
                                              static_cast<uint16_t>(nTimeout), static_cast<uint16_t>(nReadLength),
                                              &nType, &nLength, pBuffer);
        },
        [&] {
            // After a failure the length is forced to 0, so the table is empty instead of being
            // built from a buffer the gateway may have partly written.
            if (nResult != 0)
            {
                nType = 0;
                nLength = 0;
            }
            PushSigned(L, nResult);
            PushSigned(L, nType);
            PushSigned(L, nLength);
            // Only nLength bytes are pushed, the length the gateway reported, not the one
            // requested.
            PushByteTable(L, pBuffer, nLength);
            // The reference is dropped only after PushByteTable has copied the bytes; dropping it
            // earlier would let the collector reclaim pBuffer before it is read.
            luaL_unref(L, LUA_REGISTRYINDEX, nBufferRef);
            return 4;
        });
}
int DoSDOWriteBlock(lua_State* L)
{
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    int32_t nIndex = 0;
    uint8_t nSubindex = 0;
    int32_t nTimeout = 0;
    int32_t nWriteLength = 0;
    uint8_t* pBuffer = nullptr;
    int32_t nResult = 0;
    uint8_t nType = 0;
    uint32_t nData = 0;
    return CallCANopen(
        L, SYNTAX_SDO_WRITE_BLOCK,
        [&](CLuaScriptCall& oCall) {
            // The write length is limited to MAX_BLOCK_WRITE, which is below the 16-bit limit, so
            // the cast to uint16_t in the call step keeps its value.
            if (!(oCall.Count(7, 7) && ReadSDOHead(oCall, nHandle, nNode, nullptr, nIndex, nSubindex, nTimeout) &&
                  oCall.IntRange(nWriteLength, 0, MAX_BLOCK_WRITE)))
            {
                return false;
            }
            // On the stack until the stack is cleared after the call.
            pBuffer = NewBuffer(L, static_cast<uint32_t>(nWriteLength));
            // A length of 0 still gets a one-byte buffer from NewBuffer, and the gateway is told
            // 0.
            return oCall.ByteTable(pBuffer, static_cast<uint32_t>(nWriteLength));
        },
        [&] {
            // The same buffer that ByteTable filled in the reader is sent, still held by the Lua
            // stack.
            nResult = CANopenSendSDOWriteBlock(nHandle, nNode, static_cast<uint16_t>(nIndex), nSubindex,
                                               static_cast<uint16_t>(nTimeout), static_cast<uint16_t>(nWriteLength),
                                               pBuffer, &nType, &nData);
        },
        [&] { return PushSDOResult(L, nResult, nType, nData); });
}
}  // namespace

// Each Lua entry point only hands its Do function to RunScriptFunction. All argument checks and
// gateway calls are in the Do functions.
int LS_CANopenSetConfig(lua_State* L)
{
    return RunScriptFunction(L, DoSetConfig);
}

int LS_CANopenGetConfig(lua_State* L)
{
    return RunScriptFunction(L, DoGetConfig);
}

int LS_CANopenSetSYNCMode(lua_State* L)
{
    return RunScriptFunction(L, DoSetSYNCMode);
}

int LS_CANopenSetCallbacks(lua_State* L)
{
    return RunScriptFunction(L, DoSetCallbacks);
}

int LS_CANopenGetPDO(lua_State* L)
{
    return RunScriptFunction(L, DoGetPDO);
}

int LS_CANopenGetSYNC(lua_State* L)
{
    return RunScriptFunction(L, DoGetSYNC);
}

int LS_CANopenGetEMCY(lua_State* L)
{
    return RunScriptFunction(L, DoGetEMCY);
}

int LS_CANopenGetGUARD(lua_State* L)
{
    return RunScriptFunction(L, DoGetGUARD);
}

int LS_CANopenGetUndefined(lua_State* L)
{
    return RunScriptFunction(L, DoGetUndefined);
}

int LS_CANopenSendNMT(lua_State* L)
{
    return RunScriptFunction(L, DoSendNMT);
}

int LS_CANopenSendSYNC(lua_State* L)
{
    return RunScriptFunction(L, DoSendSYNC);
}

int LS_CANopenSendTIME(lua_State* L)
{
    return RunScriptFunction(L, DoSendTIME);
}

int LS_CANopenSendPDO(lua_State* L)
{
    return RunScriptFunction(L, DoSendPDO);
}

int LS_CANopenSendSDORead(lua_State* L)
{
    return RunScriptFunction(L, DoSDORead);
}

int LS_CANopenSendSDOWrite(lua_State* L)
{
    return RunScriptFunction(L, DoSDOWrite);
}

int LS_CANopenSendSDOReadBlock(lua_State* L)
{
    return RunScriptFunction(L, DoSDOReadBlock);
}

int LS_CANopenSendSDOWriteBlock(lua_State* L)
{
    return RunScriptFunction(L, DoSDOWriteBlock);
}

void RegisterCANopenFunctions(lua_State* L)
{
    // The table is static, so its entries outlive this call. Its count is taken from the array
    // size, so a new entry needs no other change.
    static const SScriptFunction kFunctions[] = {
        {"LS_CANopenSetConfig", LS_CANopenSetConfig},
        {"LS_CANopenGetConfig", LS_CANopenGetConfig},
        {"LS_CANopenSetSYNCMode", LS_CANopenSetSYNCMode},
        {"LS_CANopenSetCallbacks", LS_CANopenSetCallbacks},
        {"LS_CANopenGetPDO", LS_CANopenGetPDO},
        {"LS_CANopenGetSYNC", LS_CANopenGetSYNC},
        {"LS_CANopenGetEMCY", LS_CANopenGetEMCY},
        {"LS_CANopenGetGUARD", LS_CANopenGetGUARD},
        {"LS_CANopenGetUndefined", LS_CANopenGetUndefined},
        {"LS_CANopenSendNMT", LS_CANopenSendNMT},
        {"LS_CANopenSendSYNC", LS_CANopenSendSYNC},
        {"LS_CANopenSendTIME", LS_CANopenSendTIME},
        {"LS_CANopenSendPDO", LS_CANopenSendPDO},
        {"LS_CANopenSendSDORead", LS_CANopenSendSDORead},
        {"LS_CANopenSendSDOWrite", LS_CANopenSendSDOWrite},
        {"LS_CANopenSendSDOReadBlock", LS_CANopenSendSDOReadBlock},
        {"LS_CANopenSendSDOWriteBlock", LS_CANopenSendSDOWriteBlock},
    };
    // The registration text is passed through with the table.
    RegisterScriptFunctions(L, "Register CANopen functions\n", kFunctions,
                            sizeof(kFunctions) / sizeof(kFunctions[0]));
}
