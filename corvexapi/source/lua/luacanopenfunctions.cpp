// CANopen script functions.
//
// Notes:
// - Every function holds the CANopen script lock around its gateway call;
//   the getters also around their wait.
// - Values the gateway takes as 16 bits (index, SDO time-out, SYNC period,
//   day, block lengths) are refused outside their range instead of being cut;
//   a PDO carries at most 8 bytes, a block write at most 65524 (what one
//   telegram holds after the request's head). Byte buffers start zeroed.
// - The block buffers are Lua userdata, so a Lua error on the way leaks nothing.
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

namespace
{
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

constexpr int32_t MAX_16_BIT = 0xFFFF;
// A block write's data: a telegram's payload less node, index, subindex and time-out.
constexpr int32_t MAX_BLOCK_WRITE = 65524;
// The CANopen mode that installs the callbacks.
constexpr int32_t CANOPEN_MODE_ON = 1;
constexpr int CALLBACK_NAMES = 5;

template <class F>
bool UnderCANopenLock(const CLuaScriptCall& oCall, F fn)
{
    return RunLocked(GetCANopenScriptMutex(), oCall.Context(), fn);
}

// Handle, node, index, subindex and SDO time-out of the SDO transfers; the
// write transfer has its type between node and index.
bool ReadSDOHead(CLuaScriptCall& oCall, int32_t& nHandle, uint8_t& nNode, uint8_t* pnWriteType, int32_t& nIndex,
                 uint8_t& nSubindex, int32_t& nTimeout)
{
    return oCall.Int(nHandle) && oCall.UChar(nNode) && (pnWriteType == nullptr || oCall.UChar(*pnWriteType)) &&
           oCall.IntRange(nIndex, 0, MAX_16_BIT) && oCall.UChar(nSubindex) && oCall.IntRange(nTimeout, 0, MAX_16_BIT);
}

// RC, type and value of the SDO transfers (0 and 0 after a failure).
int PushSDOResult(lua_State* L, int32_t nResult, uint8_t nType, uint32_t nData)
{
    lua_settop(L, 0);
    PushSigned(L, nResult);
    PushSigned(L, nResult == 0 ? nType : 0);
    PushUnsigned(L, nResult == 0 ? nData : 0);
    return 3;
}

// Handle and time-out of the getters, the take and the wait; false on a
// wrong call (answered) or a stop (*pnResults is SCRIPT_STOPPED).
template <class TRecord>
bool Get(lua_State* L, const char* pszSyntax, CLuaMessageList<TRecord>& oList, CLudEvent& oEvent, TRecord& oRecord,
         int32_t& nAvailable, int* pnResults)
{
    CLuaScriptCall oCall(L, pszSyntax);
    int32_t nHandle = 0;
    int32_t nTimeout = 0;
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.IntRange(nTimeout, SCRIPT_WAIT_FOREVER, INT32_MAX)))
    {
        *pnResults = oCall.SyntaxError();
        return false;
    }
    int32_t nCount = -1;
    if (!UnderCANopenLock(oCall, [&] { nCount = TakeOrWait(L, oList, oEvent, nHandle, nTimeout, oRecord); }))
    {
        *pnResults = SCRIPT_STOPPED;
        return false;
    }
    nAvailable = nCount - 1;
    lua_settop(L, 0);
    PushSigned(L, nAvailable);
    return true;
}

int DoSetConfig(lua_State* L)
{
    ScriptPrint("LS_CANopenSetConfig: Anfang\n");
    CLuaScriptCall oCall(L, SYNTAX_SET_CONFIG);
    int32_t nHandle = 0;
    int32_t nConfig = 0;
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.Int(nConfig)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANopenLock(oCall, [&] {
            nResult = CANopenSetConfig(nHandle, static_cast<uint8_t>(nConfig & 0xFF));
            if (nResult == 0 && nConfig == CANOPEN_MODE_ON)
            {
                nResult = InstallCANopenCallbacks(nHandle, true);
            }
        }))
    {
        return SCRIPT_STOPPED;
    }
    PushResultCode(L, nResult);
    ScriptPrint("LS_CANopenSetConfig: Ende\n");
    return 1;
}

int DoGetConfig(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_GET_CONFIG);
    int32_t nHandle = 0;
    if (!(oCall.Count(1, 1) && oCall.Int(nHandle)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    uint8_t nMode = 0;
    if (!UnderCANopenLock(oCall, [&] { nResult = CANopenGetConfig(nHandle, &nMode); }))
    {
        return SCRIPT_STOPPED;
    }
    lua_settop(L, 0);
    PushSigned(L, nResult);
    PushSigned(L, nMode);
    return 2;
}

int DoSetSYNCMode(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SET_SYNC_MODE);
    int32_t nHandle = 0;
    int32_t nPeriod = 0;
    if (!(oCall.Count(2, 2) && oCall.Int(nHandle) && oCall.IntRange(nPeriod, 0, MAX_16_BIT)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANopenLock(oCall,
                          [&] { nResult = CANopenSetSYNCMode(nHandle, static_cast<uint16_t>(nPeriod)); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoSetCallbacks(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SET_CALLBACKS);
    int32_t nHandle = 0;
    // PDO, SYNC, EMCY, GUARD, undefined; with five arguments the fifth (the
    // GUARD name) serves the undefined messages too.
    const char* apszNames[CALLBACK_NAMES] = {};
    bool bRead = oCall.Count(CALLBACK_NAMES, CALLBACK_NAMES + 1) && oCall.Int(nHandle);
    for (int i = 0; bRead && i < oCall.GetCount() - 1; ++i)
    {
        bRead = oCall.String(apszNames[i]);
    }
    if (!bRead)
    {
        return oCall.SyntaxError();
    }
    if (apszNames[CALLBACK_NAMES - 1] == nullptr)
    {
        apszNames[CALLBACK_NAMES - 1] = apszNames[CALLBACK_NAMES - 2];
    }
    std::shared_ptr<CCANopenCallbackNames> poNames = std::make_shared<CCANopenCallbackNames>();
    for (int i = 0; poNames && i < CALLBACK_NAMES; ++i)
    {
        if (*apszNames[i] == '\0')
        {
            poNames.reset();
        }
        else
        {
            poNames->m_apoNames[i] = std::make_shared<const std::string>(apszNames[i]);
        }
    }
    if (poNames)
    {
        poNames->m_poContext = CLuaScriptContext::Attach(L);
    }
    int32_t nResult = 0;
    if (!UnderCANopenLock(oCall, [&] {
            // The names are kept also when the handle turns out to be unknown.
            if (poNames)
            {
                GetCANopenCallbackNames().Set(nHandle, poNames);
            }
            else
            {
                GetCANopenCallbackNames().Erase(nHandle);
            }
            nResult = InstallCANopenCallbacks(nHandle, poNames != nullptr);
        }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoGetPDO(lua_State* L)
{
    CCANopenPDOMessage oMessage;
    int32_t nAvailable = 0;
    int nResults = 0;
    if (!Get(L, SYNTAX_GET_PDO, GetCANopenPDOMessageList(), GetCANopenPDOEvent(), oMessage, nAvailable, &nResults))
    {
        return nResults;
    }
    PushSigned(L, oMessage.m_nNodeID);
    PushSigned(L, oMessage.m_nPDOTyp);
    PushByteTable(L, oMessage.m_acData, oMessage.m_nLength);
    PushSigned(L, oMessage.m_nSeconds);
    PushSigned(L, oMessage.m_nMicroseconds);
    return 6;
}

int DoGetSYNC(lua_State* L)
{
    CCANopenSYNCMessage oMessage;
    int32_t nAvailable = 0;
    int nResults = 0;
    if (!Get(L, SYNTAX_GET_SYNC, GetCANopenSYNCMessageList(), GetCANopenSYNCEvent(), oMessage, nAvailable,
             &nResults))
    {
        return nResults;
    }
    PushSigned(L, oMessage.m_nReturnCode);
    PushSigned(L, oMessage.m_nSeconds);
    PushSigned(L, oMessage.m_nMicroseconds);
    return 4;
}

int DoGetEMCY(lua_State* L)
{
    CCANopenEMCYMessage oMessage;
    int32_t nAvailable = 0;
    int nResults = 0;
    if (!Get(L, SYNTAX_GET_EMCY, GetCANopenEMCYMessageList(), GetCANopenEMCYEvent(), oMessage, nAvailable,
             &nResults))
    {
        return nResults;
    }
    PushSigned(L, oMessage.m_nNodeID);
    PushSigned(L, oMessage.m_nErrorCode);
    PushSigned(L, oMessage.m_nErrorRegister);
    PushByteTable(L, oMessage.m_acErrorDescription, CCANopenEMCYMessage::DESCRIPTION_SIZE);
    PushSigned(L, oMessage.m_nSeconds);
    PushSigned(L, oMessage.m_nMicroseconds);
    return 7;
}

int DoGetGUARD(lua_State* L)
{
    CCANopenGUARDMessage oMessage;
    int32_t nAvailable = 0;
    int nResults = 0;
    if (!Get(L, SYNTAX_GET_GUARD, GetCANopenGUARDMessageList(), GetCANopenGUARDEvent(), oMessage, nAvailable,
             &nResults))
    {
        return nResults;
    }
    PushSigned(L, oMessage.m_nNodeID);
    PushSigned(L, oMessage.m_nStatus);
    PushSigned(L, oMessage.m_nSeconds);
    PushSigned(L, oMessage.m_nMicroseconds);
    return 5;
}

int DoGetUndefined(lua_State* L)
{
    CCANopenUndefinedMessage oMessage;
    int32_t nAvailable = 0;
    int nResults = 0;
    if (!Get(L, SYNTAX_GET_UNDEFINED, GetCANopenUndefinedMessageList(), GetCANopenUndefinedEvent(), oMessage,
             nAvailable, &nResults))
    {
        return nResults;
    }
    PushUnsigned(L, oMessage.m_nIdentifier);
    PushSigned(L, oMessage.m_nNodeID);
    PushSigned(L, oMessage.m_nFunctionCode);
    PushByteTable(L, oMessage.m_acData, oMessage.m_nLength);
    PushSigned(L, oMessage.m_nSeconds);
    PushSigned(L, oMessage.m_nMicroseconds);
    return 7;
}

int DoSendNMT(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SEND_NMT);
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    uint8_t nType = 0;
    if (!(oCall.Count(3, 3) && oCall.Int(nHandle) && oCall.UChar(nNode) && oCall.UChar(nType)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANopenLock(oCall, [&] { nResult = CANopenSendNMT(nHandle, nNode, nType); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoSendSYNC(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SEND_SYNC);
    int32_t nHandle = 0;
    if (!(oCall.Count(1, 1) && oCall.Int(nHandle)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANopenLock(oCall, [&] { nResult = CANopenSendSYNC(nHandle); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoSendTIME(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SEND_TIME);
    int32_t nHandle = 0;
    uint32_t nDay = 0;
    uint32_t nMs = 0;
    if (!(oCall.Count(3, 3) && oCall.Int(nHandle) && oCall.UIntMax(nDay, MAX_16_BIT) && oCall.UInt(nMs)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANopenLock(oCall, [&] { nResult = CANopenSendTIME(nHandle, static_cast<uint16_t>(nDay), nMs); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoSendPDO(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SEND_PDO);
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    uint8_t nType = 0;
    uint8_t nLength = 0;
    uint8_t acData[CCANopenPDOMessage::MAX_DATA] = {};
    // The table is read also for a length of 0 (every key is then too long).
    if (!(oCall.Count(5, 5) && oCall.Int(nHandle) && oCall.UChar(nNode) && oCall.UChar(nType) &&
          oCall.UCharMax(nLength, CCANopenPDOMessage::MAX_DATA) && oCall.ByteTable(acData, nLength)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    if (!UnderCANopenLock(oCall, [&] { nResult = CANopenSendPDO(nHandle, nNode, nType, nLength, acData); }))
    {
        return SCRIPT_STOPPED;
    }
    return PushResultCode(L, nResult);
}

int DoSDORead(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SDO_READ);
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    int32_t nIndex = 0;
    uint8_t nSubindex = 0;
    int32_t nTimeout = 0;
    if (!(oCall.Count(5, 5) && ReadSDOHead(oCall, nHandle, nNode, nullptr, nIndex, nSubindex, nTimeout)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    uint8_t nType = 0;
    uint32_t nData = 0;
    if (!UnderCANopenLock(oCall, [&] {
            nResult = CANopenSendSDORead(nHandle, nNode, static_cast<uint16_t>(nIndex), nSubindex,
                                         static_cast<uint16_t>(nTimeout), &nType, &nData);
        }))
    {
        return SCRIPT_STOPPED;
    }
    return PushSDOResult(L, nResult, nType, nData);
}

int DoSDOWrite(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SDO_WRITE);
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    uint8_t nWriteType = 0;
    int32_t nIndex = 0;
    uint8_t nSubindex = 0;
    int32_t nTimeout = 0;
    uint32_t nWriteData = 0;
    if (!(oCall.Count(7, 7) && ReadSDOHead(oCall, nHandle, nNode, &nWriteType, nIndex, nSubindex, nTimeout) &&
          oCall.UInt(nWriteData)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    uint8_t nType = 0;
    uint32_t nData = 0;
    if (!UnderCANopenLock(oCall, [&] {
            nResult = CANopenSendSDOWrite(nHandle, nNode, nWriteType, static_cast<uint16_t>(nIndex), nSubindex,
                                          static_cast<uint16_t>(nTimeout), nWriteData, &nType, &nData);
        }))
    {
        return SCRIPT_STOPPED;
    }
    return PushSDOResult(L, nResult, nType, nData);
}

int DoSDOReadBlock(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SDO_READ_BLOCK);
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    int32_t nIndex = 0;
    uint8_t nSubindex = 0;
    int32_t nTimeout = 0;
    uint32_t nReadLength = 0;
    if (!(oCall.Count(6, 6) && ReadSDOHead(oCall, nHandle, nNode, nullptr, nIndex, nSubindex, nTimeout) &&
          oCall.UIntMax(nReadLength, MAX_16_BIT)))
    {
        return oCall.SyntaxError();
    }
    auto* pBuffer = static_cast<uint8_t*>(lua_newuserdata(L, nReadLength > 0 ? nReadLength : 1));
    int32_t nResult = 0;
    uint8_t nType = 0;
    uint16_t nLength = 0;
    if (!UnderCANopenLock(oCall, [&] {
            nResult = CANopenSendSDOReadBlock(nHandle, nNode, static_cast<uint16_t>(nIndex), nSubindex,
                                              static_cast<uint16_t>(nTimeout), static_cast<uint16_t>(nReadLength),
                                              &nType, &nLength, pBuffer);
        }))
    {
        return SCRIPT_STOPPED;
    }
    if (nResult != 0)
    {
        nType = 0;
        nLength = 0;
    }
    // The table is made while the buffer is still on the stack (and alive).
    PushByteTable(L, pBuffer, nLength);
    lua_replace(L, 1);
    lua_settop(L, 1);
    PushSigned(L, nResult);
    lua_insert(L, 1);
    PushSigned(L, nType);
    lua_insert(L, 2);
    PushSigned(L, nLength);
    lua_insert(L, 3);
    return 4;
}

int DoSDOWriteBlock(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SDO_WRITE_BLOCK);
    int32_t nHandle = 0;
    uint8_t nNode = 0;
    int32_t nIndex = 0;
    uint8_t nSubindex = 0;
    int32_t nTimeout = 0;
    int32_t nWriteLength = 0;
    if (!(oCall.Count(7, 7) && ReadSDOHead(oCall, nHandle, nNode, nullptr, nIndex, nSubindex, nTimeout) &&
          oCall.IntRange(nWriteLength, 0, MAX_BLOCK_WRITE)))
    {
        return oCall.SyntaxError();
    }
    auto* pBuffer = static_cast<uint8_t*>(lua_newuserdata(L, nWriteLength > 0 ? size_t(nWriteLength) : 1));
    std::memset(pBuffer, 0, nWriteLength > 0 ? size_t(nWriteLength) : 1);
    if (!oCall.ByteTable(pBuffer, static_cast<uint32_t>(nWriteLength)))
    {
        return oCall.SyntaxError();
    }
    int32_t nResult = 0;
    uint8_t nType = 0;
    uint32_t nData = 0;
    if (!UnderCANopenLock(oCall, [&] {
            nResult = CANopenSendSDOWriteBlock(nHandle, nNode, static_cast<uint16_t>(nIndex), nSubindex,
                                               static_cast<uint16_t>(nTimeout), static_cast<uint16_t>(nWriteLength),
                                               pBuffer, &nType, &nData);
        }))
    {
        return SCRIPT_STOPPED;
    }
    return PushSDOResult(L, nResult, nType, nData);
}
}  // namespace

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
    RegisterScriptFunctions(L, "Register CANopen functions\n", kFunctions,
                            sizeof(kFunctions) / sizeof(kFunctions[0]));
}
