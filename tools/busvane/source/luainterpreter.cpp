// The interpreter script of a connection.
#include "luainterpreter.h"

#include <sys/time.h>

#include <chrono>
#include <thread>

extern "C" {
#include <lauxlib.h>
}

#include "boundedscriptrun.h"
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
const char* const TIMED_OUT_TEXT =
    TranslateLater("The interpreter script did not return within 5 s. It is stopped until it is reloaded:");
const char* const LEFT_TEXT = TranslateLater(
    "The interpreter script did not come back within 6 s: it waits in a function that no time limit reaches "
    "(such as io.read or os.execute). Its thread is left; until it comes back, no interpreter script runs:");

// How long a retiring interpreter waits for its aside threads that have not
// ended yet; they only look at the stop request and return.
constexpr uint32_t ASIDE_END_WAIT_MS = 1000;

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

CLuaInterpreter::CLuaInterpreter(int32_t nScriptHandle, CErrorReport fnReport)
    : m_nScriptHandle(nScriptHandle), m_fnReport(std::move(fnReport))
{
}

CLuaInterpreter::~CLuaInterpreter()
{
    if (!m_bRetired.load())
    {
        Close();
    }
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
    const CLuaInterpretLock oLock(m_nScriptHandle, &m_oStop);
    if (!oLock.IsTaken() || m_oStop.IsRequested() || m_bTimedOut)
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
    CLuaInterpretLock::BeginSection();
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

void CLuaInterpreter::InterpretAside(const CCANFrame& oFrame)
{
    if (m_oStop.IsRequested())
    {
        return;
    }
    RunAside([this, oFrame] { Interpret(oFrame); });
}

void CLuaInterpreter::Reload()
{
    if (m_oStop.IsRequested())
    {
        return;
    }
    RunAside([this] { ReloadNow(); });
}

void CLuaInterpreter::ReloadNow()
{
    const CLuaInterpretLock oLock(m_nScriptHandle, &m_oStop);
    // A load that ran out of time kept no state but waits for this reload.
    if (!oLock.IsTaken() || (m_L == nullptr && !m_bTimedOut) || m_oStop.IsRequested())
    {
        return;
    }
    m_bTimedOut = false;
    CloseState();
    m_L = Load();
}

bool CLuaInterpreter::RunAside(std::function<void()> fnWork)
{
    m_nAside.fetch_add(1);
    // The count goes down last: from then on the thread leaves this object alone.
    auto fnCounted = [this, fnWork = std::move(fnWork)] {
        fnWork();
        m_nAside.fetch_sub(1);
    };
    const CBoundedScriptRun::EResult eResult =
        CBoundedScriptRun::Run(fnCounted, [this] { return CLuaInterpretLock::IsLeft(m_nScriptHandle); });
    if (eResult == CBoundedScriptRun::NOT_STARTED)
    {
        m_nAside.fetch_sub(1);
        LUD_TRACE(m_oTrace, CLudTrace::WARNING, "Interpreter script: no thread for it could be started" << LUD_FILE_LINE);
    }
    return eResult == CBoundedScriptRun::DONE;
}

void CLuaInterpreter::Stop()
{
    m_oStop.Request();
}

void CLuaInterpreter::Watch()
{
    if (m_bLeftShown.load() || !CLuaInterpretLock::IsLeft(m_nScriptHandle) || m_bLeftShown.exchange(true) ||
        m_oStop.IsRequested())
    {
        return;
    }
    const std::string strText = std::string(Translate(LEFT_TEXT)) + "\n" + GetScriptName();
    LUD_TRACE(m_oTrace, CLudTrace::WARNING, "Interpreter script: " << OneLineText(strText) << LUD_FILE_LINE);
    // Also the error the script meets when it comes back is not shown.
    m_bErrorShown.store(true);
    if (m_fnReport)
    {
        m_fnReport(strText.c_str());
    }
}

bool CLuaInterpreter::Retire(const std::function<void()>& fnUnderLock)
{
    Stop();
    const auto poClosed = std::make_shared<std::atomic<bool>>(false);
    // Not counted as an aside thread: it ends before the count is awaited.
    const CBoundedScriptRun::EResult eResult = CBoundedScriptRun::Run(
        [this, fnUnderLock, poClosed] {
            const CLuaInterpretLock oLock(m_nScriptHandle, nullptr);
            if (oLock.IsTaken())
            {
                if (fnUnderLock)
                {
                    fnUnderLock();
                }
                CloseState();
                poClosed->store(true);
            }
        },
        [this] { return CLuaInterpretLock::IsLeft(m_nScriptHandle); });
    if (eResult != CBoundedScriptRun::DONE || !poClosed->load())
    {
        return false;
    }
    // The stop sends aside threads that are still under way back at once.
    const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ASIDE_END_WAIT_MS);
    while (m_nAside.load() != 0)
    {
        if (std::chrono::steady_clock::now() >= tDeadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_bRetired.store(true);
    return true;
}

void CLuaInterpreter::Close(const std::function<void()>& fnUnderLock)
{
    {
        const CLuaInterpretLock oLock(m_nScriptHandle, nullptr, CLuaInterpretLock::WAIT_WITHOUT_LIMIT);
        if (fnUnderLock)
        {
            fnUnderLock();
        }
        CloseState();
    }
    while (m_nAside.load() != 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool CLuaInterpreter::HasState() const
{
    const CLuaInterpretLock oLock(m_nScriptHandle, nullptr, CLuaInterpretLock::WAIT_WITHOUT_LIMIT);
    return m_L != nullptr;
}

bool CLuaInterpreter::IsTimedOut() const
{
    const CLuaInterpretLock oLock(m_nScriptHandle, nullptr, CLuaInterpretLock::WAIT_WITHOUT_LIMIT);
    return m_bTimedOut;
}

lua_State* CLuaInterpreter::Load()
{
    std::string strPath;
    std::string strError;
    CLuaInterpretLock::BeginSection();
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
    Report(std::string(Translate(TIMED_OUT_TEXT)) + "\n" + GetScriptName());
}

void CLuaInterpreter::Report(const std::string& strText)
{
    if (m_oStop.IsRequested())
    {
        return;
    }
    if (m_bErrorShown.exchange(true))
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Interpreter script: " << OneLineText(strText) << LUD_FILE_LINE);
        return;
    }
    LUD_TRACE(m_oTrace, CLudTrace::WARNING, "Interpreter script: " << OneLineText(strText) << LUD_FILE_LINE);
    if (m_fnReport)
    {
        m_fnReport(strText.c_str());
    }
}
