// The interpreter script of a connection.
#include "luainterpreter.h"

#include <sys/time.h>

extern "C" {
#include <lauxlib.h>
}

#include "canframe.h"
#include "luaerrortext.h"
#include "luainterpreterfunctions.h"
#include "luascriptpath.h"
#include "ludnew.h"
#include "ludtracesite.h"
#include "onelinetext.h"
#include "translate.h"

namespace
{
CLudMutex& LuaInterpretMutex()
{
    // Never destroyed: a connection may close its state during exit.
    static CLudMutex* s_poMutex = LUD_NEW CLudMutex;
    return *s_poMutex;
}

// A new table {seconds, microseconds}.
void PushTimeval(lua_State* L, const timeval& oTime)
{
    lua_createtable(L, 2, 0);
    lua_pushnumber(L, static_cast<lua_Number>(oTime.tv_sec));
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, static_cast<lua_Number>(oTime.tv_usec));
    lua_rawseti(L, -2, 2);
}

// The eight arguments of interpret after the handle: identifier, length,
// the eight data bytes (0 past the length), flags, received, time and time
// difference.
void PushFrame(lua_State* L, const CCANFrame& oFrame)
{
    lua_pushnumber(L, oFrame.GetIdentifier());
    lua_pushnumber(L, oFrame.GetLength());
    lua_createtable(L, CCANFrame::MAX_DATA, 0);
    for (int32_t i = 0; i < CCANFrame::MAX_DATA; ++i)
    {
        lua_pushnumber(L, i < oFrame.GetLength() ? oFrame.GetData()[i] : 0);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushnumber(L, oFrame.GetFlags());
    lua_pushboolean(L, oFrame.IsReceived() ? 1 : 0);
    timeval oTime{};
    oFrame.GetTime().GetTimeval(oTime);
    PushTimeval(L, oTime);
    oFrame.GetTimeDiff().GetTimeval(oTime);
    PushTimeval(L, oTime);
}

struct SInterpretCall
{
    int32_t m_nScriptHandle;
    const CCANFrame* m_poFrame;
};

// Runs in lua_cpcall, so that any error of fetching interpret, of building
// its arguments or of the call itself comes back as the call's error.
int CallInterpret(lua_State* L)
{
    const SInterpretCall* poCall = static_cast<const SInterpretCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_getglobal(L, CLuaInterpreter::FUNCTION_NAME);
    lua_pushnumber(L, poCall->m_nScriptHandle);
    PushFrame(L, *poCall->m_poFrame);
    lua_call(L, 8, 0);
    return 0;
}
}  // namespace

CLudMutex& g_oLuaInterpretMutex = LuaInterpretMutex();

CLuaInterpreter::CLuaInterpreter(int32_t nScriptHandle, CErrorReport fnReport)
    : m_nScriptHandle(nScriptHandle), m_fnReport(std::move(fnReport))
{
}

CLuaInterpreter::~CLuaInterpreter()
{
    Close();
}

void CLuaInterpreter::SetScriptName(const std::string& strName)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_strScriptName = strName;
}

std::string CLuaInterpreter::GetScriptName() const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    return m_strScriptName;
}

void CLuaInterpreter::Interpret(const CCANFrame& oFrame)
{
    if (m_oStop.IsRequested())
    {
        return;
    }
    CLudLock oLock(LuaInterpretMutex());
    if (m_oStop.IsRequested())
    {
        return;
    }
    if (m_bTimedOut)
    {
        return;
    }
    if (m_L == nullptr)
    {
        m_L = Load();
        if (m_L == nullptr)
        {
            return;
        }
    }
    lua_settop(m_L, 0);
    SInterpretCall oCall{m_nScriptHandle, &oFrame};
    m_oTimeLimit.BeginCall();
    const int nResult = lua_cpcall(m_L, CallInterpret, &oCall);
    if (m_oTimeLimit.HasExpired())
    {
        ReportTimedOut();
    }
    else if (nResult != 0)
    {
        Report(LuaErrorText(m_L));
    }
    lua_settop(m_L, 0);
}

void CLuaInterpreter::Reload()
{
    CLudLock oLock(LuaInterpretMutex());
    // A load that ran out of time kept no state but waits for this reload.
    if ((m_L == nullptr && !m_bTimedOut) || m_oStop.IsRequested())
    {
        return;
    }
    m_bTimedOut = false;
    CloseState();
    m_L = Load();
}

void CLuaInterpreter::Stop()
{
    m_oStop.Request();
}

void CLuaInterpreter::Close()
{
    CLudLock oLock(LuaInterpretMutex());
    CloseState();
}

bool CLuaInterpreter::HasState() const
{
    CLudLock oLock(LuaInterpretMutex());
    return m_L != nullptr;
}

bool CLuaInterpreter::IsTimedOut() const
{
    CLudLock oLock(LuaInterpretMutex());
    return m_bTimedOut;
}

lua_State* CLuaInterpreter::Load()
{
    std::string strPath;
    std::string strError;
    // The top level runs under the lock too, so it has the same limit as a call.
    lua_State* L = LoadLuaScript(CLuaScriptPath::INTERPRETER_FOLDER, GetScriptName(), m_oStop, strPath, strError,
                                 &m_oTimeLimit);
    if (L == nullptr)
    {
        if (m_oTimeLimit.HasExpired())
        {
            ReportTimedOut();
        }
        else
        {
            Report(strError);
        }
        return nullptr;
    }
    RegisterInterpreterFunctions(L);
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Interpreter script " << strPath << " loaded" << LUD_FILE_LINE);
    return L;
}

void CLuaInterpreter::CloseState()
{
    if (m_L != nullptr)
    {
        m_oStop.Forget();
        lua_close(m_L);
        m_L = nullptr;
    }
}

void CLuaInterpreter::ReportTimedOut()
{
    m_bTimedOut = true;
    Report(std::string(Translate("The interpreter script did not return within 5 s. It is stopped until it "
                                 "is reloaded:")) +
           "\n" + GetScriptName());
}

void CLuaInterpreter::Report(const std::string& strText)
{
    if (m_oStop.IsRequested())
    {
        return;
    }
    if (m_bErrorShown.load())
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Interpreter script: " << OneLineText(strText) << LUD_FILE_LINE);
        return;
    }
    LUD_TRACE(m_oTrace, CLudTrace::WARNING, "Interpreter script: " << OneLineText(strText) << LUD_FILE_LINE);
    m_bErrorShown.store(true);
    if (m_fnReport)
    {
        m_fnReport(strText.c_str());
    }
}
