// The send-script thread of the CANopen send dialog.
#include "luasendthread.h"

extern "C" {
#include <lua.h>
}

#include <mutex>

#include "candevice.h"
#include "fxmessagechannel.h"
#include "luacanfunctions.h"
#include "luacanopenfunctions.h"
#include "luaglobalfunctions.h"
#include "luaerrortext.h"
#include "luascriptpath.h"
#include "ludleftobjects.h"
#include "ludneverdestroyed.h"
#include "ludtracesite.h"
#include "onelinetext.h"
#include "senddatawindowcanopen.h"
#include "translation.h"

namespace
{
// Only marked for the catalogue here; Leave translates it when it is used, after the text domain
// is bound.
const char* const LEFT_TEXT =
    TranslateLater("The send script did not end when its dialog was closed. It is left running until the program ends:");

// The threads left so far.
CLudLeftObjects<CLuaSendThread>& LeftThreads()
{
    static ULudNeverDestroyed<CLudLeftObjects<CLuaSendThread>> s_uLeft;
    return s_uLeft.m_oObject;
}
}  // namespace

// Takes everything the run needs from the dialog here, on the GUI thread; a null Lua state leaves
// the loading to LoadScript.
CLuaSendThread::CLuaSendThread(CSendDataWindowCANOpen* poOwner, FXMessageChannel* poChannel)
    : m_poChannel(poChannel), m_poOwner(poOwner), m_poDevice(poOwner->GetDevice()),
      m_strScriptName(poOwner->GetScriptName()),
      m_nScriptHandle(poOwner->GetScriptHandle()), m_pLuaState(poOwner->GetLuaState())
{
}

CLuaSendThread::~CLuaSendThread()
{
    Stop();
}

void CLuaSendThread::RequestStop()
{
    m_oStop.Request();
}

bool CLuaSendThread::WaitForEnd(uint32_t nMilliseconds)
{
    // The state is checked first, so a thread that ended before this call answers true without
    // waiting on the event.
    return GetState() == STATE_ENDED || m_oEnded.Wait(nMilliseconds);
}

void CLuaSendThread::PostRunning(bool bRunning)
{
    const unsigned char nRunning = bRunning ? 1 : 0;
    // Held across the check and the send so that CutOff cannot null the pointers in between; once
    // cut off, the flag is dropped.
    std::lock_guard<std::mutex> oLock(m_oOwnerMutex);
    if (m_poChannel != nullptr)
    {
        m_poChannel->message(m_poOwner, FXSEL(FX::SEL_IO_READ, CSendDataWindowCANOpen::ID_LUASEND), &nRunning,
                             sizeof(nRunning));
    }
}

void CLuaSendThread::PostScriptError(const std::string& strText)
{
    std::lock_guard<std::mutex> oLock(m_oOwnerMutex);
    if (m_poDevice != nullptr)
    {
        m_poDevice->PostScriptError(strText.c_str());
    }
}

void CLuaSendThread::CutOff()
{
    std::lock_guard<std::mutex> oLock(m_oOwnerMutex);
    m_poChannel = nullptr;
    m_poOwner = nullptr;
    m_poDevice = nullptr;
}

lua_State* CLuaSendThread::LoadScript()
{
    // A state kept from an earlier run is only published again so this run's stop reaches it; its
    // main chunk does not run again and its functions stay registered.
    lua_State* L = m_pLuaState.load();
    if (L != nullptr)
    {
        m_oStop.Publish(L);
        return L;
    }
    std::string strPath;
    std::string strError;
    // The top level runs before the API's functions are there.
    L = LoadLuaScript(CLuaScriptPath::SEND_FOLDER, m_strScriptName, m_oStop, strPath, strError);
    if (L == nullptr)
    {
        // strPath is set only once Resolve accepted the name, so a refused name is not traced; the
        // box below still reports it.
        if (!strPath.empty())
        {
            LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                      "Send script " << strPath << ": " << OneLineText(strError) << LUD_FILE_LINE);
        }
        if (!m_oStop.IsRequested())
        {
            PostScriptError(strError);
        }
        return nullptr;
    }
    RegisterGlobalFunctions(L);
    RegisterCANFunctions(L);
    RegisterCANopenFunctions(L);
    // Stored only once the functions are registered, so GetLuaState never hands out a
    // half-prepared state.
    m_pLuaState.store(L);
    return L;
}

void CLuaSendThread::Run()
{
    RunScript();
    m_oEnded.Signal();
}

void CLuaSendThread::RunScript()
{
    lua_State* L = LoadScript();
    // A stop asked for during the load ends the run before runsend, so the dialog is never told
    // that a script started.
    if (L == nullptr || m_oStop.IsRequested())
    {
        return;
    }
    lua_getglobal(L, FUNCTION_NAME);
    lua_pushinteger(L, m_nScriptHandle);
    PostRunning(true);
    m_bRunning.store(true);
    if (lua_pcall(L, 1, 0, 0) != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                  FUNCTION_NAME << ": " << OneLineText(LuaErrorText(L)) << LUD_FILE_LINE);
        lua_pop(L, 1);
    }
    // Reached on success and on error alike, so the dialog always gets its button back after a
    // run.
    m_bRunning.store(false);
    PostRunning(false);
}

void CLuaSendThread::Leave(CLuaSendThread* poThread)
{
    if (poThread == nullptr)
    {
        return;
    }
    // The order matters: the stop first, the report while the pointers still lead to the window,
    // then CutOff, then Detach so that nothing ever joins the thread.
    poThread->RequestStop();
    const std::string strText = std::string(Translate(LEFT_TEXT)) + "\n" + poThread->m_strScriptName;
    LUD_TRACE(poThread->m_oTrace, CLudTrace::WARNING, "Send script: " << OneLineText(strText) << LUD_FILE_LINE);
    poThread->PostScriptError(strText);
    poThread->CutOff();
    poThread->Detach();
    LeftThreads().Keep(poThread);
}

size_t CLuaSendThread::GetLeftCount()
{
    return LeftThreads().GetCount();
}
