// LS_AddMessageToQueue and LS_SendTelegram of the interpreter scripts.
#include "luainterpreterfunctions.h"

#include <fx.h>

#include <cstdint>
#include <cstring>

#include "canframe.h"
#include "candevice.h"
#include "linecolors.h"
#include "luascriptcall.h"
#include "luascriptoutput.h"
#include "scripthandletable.h"

namespace
{
const char* const SYNTAX_ADD_MESSAGE =
    "Syntax error: LS_AddMessageToQueue( int DeviceHandle, string MessageText [, string MessageColor [, int "
    "nGroupID]] )\n";
const char* const SYNTAX_SEND_TELEGRAM =
    "Syntax error: LS_SendTelegramm( int DeviceHandle, int ID, int Flags, int BufferLen, table(8) Msg )\n";

// A wrong call: the syntax text, the arguments removed, no result.
int RefuseCall(lua_State* L, const char* pszSyntax)
{
    ScriptPrint("%s", pszSyntax);
    lua_settop(L, 0);
    return 0;
}

// The toolkit colour of a name; a name the toolkit does not know is "White"
// (its colour 0 would fill the row black under black text).
FX::FXColor ColorOfName(const char* pszName)
{
    const FX::FXColor nColor = FX::fxcolorfromname(pszName);
    return nColor != 0 ? nColor : CLineColors::White();
}

int AddMessageToQueue(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_ADD_MESSAGE);
    int32_t nHandle = 0;
    const char* pszText = nullptr;
    const char* pszColor = "White";
    int32_t nGroup = -1;
    const bool bOk = oCall.Count(2, 4) && oCall.Int(nHandle) && oCall.String(pszText) &&
                     (oCall.GetCount() < 3 || oCall.String(pszColor)) && (oCall.GetCount() < 4 || oCall.Int(nGroup));
    if (!bOk)
    {
        return RefuseCall(L, SYNTAX_ADD_MESSAGE);
    }
    CCANDevice* poDevice = CScriptHandleTable::Find(nHandle);
    if (poDevice != nullptr)
    {
        poDevice->ShowLine(pszText, CutScriptLine(pszText, std::strlen(pszText)), ColorOfName(pszColor), nGroup);
    }
    lua_settop(L, 0);
    return 0;
}

int SendTelegram(lua_State* L)
{
    CLuaScriptCall oCall(L, SYNTAX_SEND_TELEGRAM);
    int32_t nHandle = 0;
    int32_t nIdentifier = 0;
    int32_t nFlags = 0;
    int32_t nLength = 0;
    uint8_t aData[CCANFrame::MAX_DATA] = {};
    const bool bOk = oCall.Count(5, 5) && oCall.Int(nHandle) && oCall.Int(nIdentifier) && oCall.Int(nFlags) &&
                     oCall.IntRange(nLength, 0, CCANFrame::MAX_DATA) &&
                     oCall.ByteTable(aData, static_cast<uint32_t>(nLength));
    if (!bOk)
    {
        return RefuseCall(L, SYNTAX_SEND_TELEGRAM);
    }
    CCANDevice* poDevice = CScriptHandleTable::Find(nHandle);
    if (poDevice != nullptr)
    {
        // No time stamp follows the data: only that bit goes, so an extended
        // or remote frame keeps its kind.
        poDevice->SendScriptTelegram(nIdentifier, aData, static_cast<uint32_t>(nLength),
                                     nFlags & ~CCANFrame::FLAG_TIMESTAMP);
    }
    lua_settop(L, 0);
    return 0;
}

void RegisterRaw(lua_State* L, const char* pszName, lua_CFunction pfnFunction)
{
    lua_pushstring(L, pszName);
    lua_pushcfunction(L, pfnFunction);
    lua_rawset(L, LUA_GLOBALSINDEX);
}
}  // namespace

void RegisterInterpreterFunctions(lua_State* L)
{
    RegisterRaw(L, "LS_AddMessageToQueue", AddMessageToQueue);
    RegisterRaw(L, "LS_SendTelegram", SendTelegram);
}

size_t CutScriptLine(const char* pszText, size_t nLength)
{
    if (nLength <= MAX_SCRIPT_LINE)
    {
        return nLength;
    }
    size_t nCut = MAX_SCRIPT_LINE;
    // Back to the first byte of a UTF-8 character (continuation bytes are 10xxxxxx).
    while (nCut > 0 && (static_cast<unsigned char>(pszText[nCut]) & 0xC0) == 0x80)
    {
        --nCut;
    }
    return nCut;
}
