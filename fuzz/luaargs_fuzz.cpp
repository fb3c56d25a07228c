// Fuzz target for the script binding's argument checks and table readers:
// arbitrary Lua values (numbers of every kind, strings, booleans, nil, nested
// tables with any keys) go through the checks, the table readers with any
// count, and the script functions that need no gateway answer (every handle
// here is unknown).
//
// Notes: a check must refuse or accept without reading past its buffer;
// table readers get buffers of exactly the count they are given, so ASan
// sees any element written beyond it. The getters and the functions that
// open connections or sleep are left out: their waits and connects are not
// argument handling. Script output goes to /dev/null.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "luaargcheck.h"
#include "luacanfunctions.h"
#include "luacanopenfunctions.h"
#include "luaglobalfunctions.h"
#include "luascriptoutput.h"

namespace
{
class CReader
{
public:
    CReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    bool IsEmpty() const { return m_nPos >= m_nSize; }
    uint8_t Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    double Double()
    {
        uint64_t nBits = 0;
        for (int i = 0; i < 8; ++i)
        {
            nBits |= uint64_t(Byte()) << (8 * i);
        }
        double d = 0;
        std::memcpy(&d, &nBits, sizeof(d));
        return d;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Pushes one value made from the input; tables nest at most nDepth deep.
void PushValue(lua_State* L, CReader& oReader, int nDepth)
{
    switch (oReader.Byte() % 8)
    {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, oReader.Byte() & 1);
        break;
    case 2:
        // Small integers, negative ones, and the 32-bit edges.
        lua_pushnumber(L, static_cast<int8_t>(oReader.Byte()) * 1.0 + ((oReader.Byte() & 3) - 1) * 2147483648.0);
        break;
    case 3:
        // Any double: NaN, infinities, huge, tiny, fractions.
        lua_pushnumber(L, oReader.Double());
        break;
    case 4:
    {
        char szText[16];
        const size_t nLength = oReader.Byte() % sizeof(szText);
        for (size_t i = 0; i < nLength; ++i)
        {
            szText[i] = static_cast<char>(oReader.Byte());
        }
        lua_pushlstring(L, szText, nLength);
        break;
    }
    case 5:
    {
        // A numeric string.
        char szText[32];
        std::snprintf(szText, sizeof(szText), "%g", oReader.Double());
        lua_pushstring(L, szText);
        break;
    }
    default:
    {
        lua_newtable(L);
        const int nPairs = nDepth > 0 ? oReader.Byte() % 20 : 0;
        for (int i = 0; i < nPairs && !oReader.IsEmpty(); ++i)
        {
            PushValue(L, oReader, nDepth - 1);
            if (lua_isnil(L, -1) || (lua_isnumber(L, -1) && lua_tonumber(L, -1) != lua_tonumber(L, -1)))
            {
                // Keys cannot be nil or NaN.
                lua_pop(L, 1);
                lua_pushnumber(L, i + 1);
            }
            PushValue(L, oReader, nDepth - 1);
            lua_rawset(L, -3);
        }
        break;
    }
    }
}

const lua_CFunction kFunctions[] = {
    LS_Lock,
    LS_Unlock,
    LS_DeviceInfo,
    LS_GetTime,
    LS_CANCloseDevice,
    LS_CANSetGlobals,
    LS_CANGetGlobals,
    LS_CANSetCallback,
    LS_CANWrite,
    LS_CANWriteEx,
    LS_CANErrorMessage,
    LS_CANSetFilter,
    LS_CANGetFilter,
    LS_CANSetTime,
    LS_CANReadDigital,
    LS_CANWriteDigital,
    LS_CANStartAlive,
    LS_CANGetConnectState,
    LS_CANopenSetConfig,
    LS_CANopenGetConfig,
    LS_CANopenSetSYNCMode,
    LS_CANopenSetCallbacks,
    LS_CANopenSendNMT,
    LS_CANopenSendSYNC,
    LS_CANopenSendTIME,
    LS_CANopenSendPDO,
    LS_CANopenSendSDORead,
    LS_CANopenSendSDOWrite,
    LS_CANopenSendSDOReadBlock,
    LS_CANopenSendSDOWriteBlock,
};

lua_State* State()
{
    static lua_State* L = [] {
        SetScriptOutput(std::fopen("/dev/null", "w"));
        lua_State* p = luaL_newstate();
        luaL_openlibs(p);
        RegisterGlobalFunctions(p);
        RegisterCANFunctions(p);
        RegisterCANopenFunctions(p);
        return p;
    }();
    return L;
}

void RunCheck(lua_State* L, CReader& oReader)
{
    const int nTop = lua_gettop(L);
    const int n = nTop > 0 ? 1 + oReader.Byte() % nTop : 1;
    const uint32_t nCount = oReader.Byte() % 20;
    uint32_t nUInt = 0;
    int32_t nInt = 0;
    uint16_t nUShort = 0;
    uint8_t nUChar = 0;
    int8_t nChar = 0;
    const char* pszText = nullptr;
    std::vector<int32_t> oInts(nCount);
    std::vector<uint8_t> oBytes(nCount);
    switch (oReader.Byte() % 12)
    {
    case 0: GetArgUInt(L, n, &nUInt); break;
    case 1: GetArgInt(L, n, &nInt); break;
    case 2: GetArgIntRange(L, n, -static_cast<int32_t>(oReader.Byte()), oReader.Byte(), &nInt); break;
    case 3: GetArgUShort(L, n, &nUShort); break;
    case 4: GetArgUChar(L, n, &nUChar); break;
    case 5: GetArgChar(L, n, &nChar); break;
    case 6: GetArgString(L, n, &pszText); break;
    case 7: GetArgBool(L, n, &nUChar); break;
    case 8: GetArgIntTable(L, n, oInts.data(), nCount); break;
    case 9: GetArgByteTable(L, n, oBytes.data(), nCount); break;
    case 10: GetArgUIntMax(L, n, oReader.Byte(), &nUInt); break;
    default: GetArgUCharMax(L, n, oReader.Byte(), &nUChar); break;
    }
    // A check leaves the stack as it found it.
    if (lua_gettop(L) != nTop)
    {
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    lua_State* L = State();
    CReader oReader(pData, nSize);
    lua_settop(L, 0);
    const uint8_t nMode = oReader.Byte();
    const lua_CFunction pfnFunction = kFunctions[nMode % (sizeof(kFunctions) / sizeof(kFunctions[0]))];
    if (nMode & 0x80)
    {
        lua_pushcfunction(L, pfnFunction);
    }
    const int nArguments = oReader.Byte() % 9;
    for (int i = 0; i < nArguments; ++i)
    {
        PushValue(L, oReader, 2);
    }
    if (nMode & 0x80)
    {
        // A wrong call never raises: it prints and returns -1.
        if (lua_pcall(L, nArguments, LUA_MULTRET, 0) != 0)
        {
            std::abort();
        }
    }
    else
    {
        while (!oReader.IsEmpty())
        {
            RunCheck(L, oReader);
        }
    }
    lua_settop(L, 0);
    return 0;
}
