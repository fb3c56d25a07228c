// Test support for the script functions: a real Lua state with the API's
// functions, the script output captured in memory, chunks run with their
// results as text ("0, 5, {1, 2}, true"), and a stand-in CAN gateway port
// at port 5001 (port index 0) of a loopback address of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "cantestfixture.h"
#include "devicemanager.h"
#include "luacanfunctions.h"
#include "luacanopenfunctions.h"
#include "luaglobalfunctions.h"
#include "luascriptcontext.h"
#include "luascriptoutput.h"

namespace ScriptTest
{
using CANTest::WAIT_MS;
using CANTest::WaitUntil;

// The CAN port that port index 0 names.
constexpr uint16_t CAN_PORT = 5001;

// Script output goes into memory while the object lives.
class CCapturedOutput
{
public:
    CCapturedOutput() : m_pStream(open_memstream(&m_pBuffer, &m_nSize)) { m_pPrevious = SetScriptOutput(m_pStream); }
    CCapturedOutput(const CCapturedOutput&) = delete;
    CCapturedOutput& operator=(const CCapturedOutput&) = delete;
    ~CCapturedOutput()
    {
        SetScriptOutput(m_pPrevious);
        std::fclose(m_pStream);
        std::free(m_pBuffer);
    }
    // What was printed since the last Take.
    std::string Take()
    {
        std::fflush(m_pStream);
        std::string strText(m_pBuffer + m_nTaken, m_nSize - m_nTaken);
        m_nTaken = m_nSize;
        return strText;
    }

private:
    char* m_pBuffer = nullptr;
    size_t m_nSize = 0;
    size_t m_nTaken = 0;
    FILE* m_pStream;
    FILE* m_pPrevious = nullptr;
};

// The Lua error that a stop request raises (with the script's position in front).
inline bool IsStopError(const std::string& strResult)
{
    const std::string strEnd = ": Script stopped";
    return strResult.compare(0, 7, "error: ") == 0 && strResult.size() >= strEnd.size() &&
           strResult.compare(strResult.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

// Lua values as text: numbers as %.14g, tables by their array part.
inline std::string ValueText(lua_State* L, int n)
{
    char szNumber[32];
    switch (lua_type(L, n))
    {
    case LUA_TNUMBER:
        std::snprintf(szNumber, sizeof(szNumber), "%.14g", lua_tonumber(L, n));
        return szNumber;
    case LUA_TBOOLEAN:
        return lua_toboolean(L, n) ? "true" : "false";
    case LUA_TSTRING:
        return std::string("\"") + lua_tostring(L, n) + "\"";
    case LUA_TNIL:
        return "nil";
    case LUA_TTABLE:
    {
        std::string strText = "{";
        const int nCount = static_cast<int>(lua_objlen(L, n));
        for (int i = 1; i <= nCount; ++i)
        {
            lua_rawgeti(L, n, i);
            strText += (i > 1 ? ", " : "") + ValueText(L, lua_gettop(L));
            lua_pop(L, 1);
        }
        return strText + "}";
    }
    default:
        return lua_typename(L, lua_type(L, n));
    }
}

// A Lua state with the standard libraries and the API's script functions.
class CScriptState
{
public:
    CScriptState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        RegisterGlobalFunctions(L);
        RegisterCANFunctions(L);
        RegisterCANopenFunctions(L);
    }
    CScriptState(const CScriptState&) = delete;
    CScriptState& operator=(const CScriptState&) = delete;
    ~CScriptState() { lua_close(L); }

    lua_State* Get() const { return L; }

    // Runs the chunk in protected mode: its results joined by ", ", or
    // "error: <message>".
    std::string Run(const std::string& strChunk)
    {
        const int nBase = lua_gettop(L);
        if (luaL_loadstring(L, strChunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        {
            std::string strError = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, nBase);
            return strError;
        }
        std::string strText;
        for (int i = nBase + 1; i <= lua_gettop(L); ++i)
        {
            strText += (i > nBase + 1 ? ", " : "") + ValueText(L, i);
        }
        lua_settop(L, nBase);
        return strText;
    }

    // A number the chunk returns (0 when it returns none).
    double Number(const std::string& strChunk)
    {
        return std::strtod(Run(strChunk).c_str(), nullptr);
    }

private:
    lua_State* L;
};

// A stand-in CAN gateway port at CAN_PORT of the test's address, and a
// script state whose output is captured. Handles left open are closed after
// the test.
class CScriptGateway : public ::testing::Test
{
protected:
    void StartGateway(const char* pszAddress)
    {
        m_strAddress = pszAddress;
        ASSERT_EQ(m_oSim.Start(pszAddress, CAN_PORT), 0) << pszAddress;
    }
    void TearDown() override
    {
        CloseAllDevices();
        m_oSim.Stop();
    }
    // LS_CANOpenDevice into the global h; its RC.
    std::string Open(bool bConfirmData, bool bMonitor)
    {
        return m_oState.Run(std::string("local rc; rc, h = LS_CANOpenDevice(") + (bConfirmData ? "true" : "false") +
                            ", " + (bMonitor ? "true" : "false") + ", 0, '" + m_strAddress + "', " +
                            std::to_string(WAIT_MS) + "); return rc");
    }
    int32_t Handle() { return static_cast<int32_t>(m_oState.Number("return h")); }

    std::string m_strAddress;
    CCorvexSim m_oSim{CCorvexSim::DEVICE_TYPE_CAN};
    CCorvexSimCAN m_oCAN{m_oSim};
    CCapturedOutput m_oOutput;
    CScriptState m_oState;
};
}  // namespace ScriptTest
