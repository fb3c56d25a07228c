// The send-script thread of the CANopen send dialog.
#include "luasendthread.h"

extern "C" {
#include <lua.h>
}

#include "candevice.h"
#include "fxmessagechannel.h"
#include "luacanfunctions.h"
#include "luacanopenfunctions.h"
#include "luaglobalfunctions.h"
#include "luaerrortext.h"
#include "luascriptloader.h"
#include "luascriptpath.h"
#include "ludtracesite.h"
#include "onelinetext.h"
#include "senddatawindowcanopen.h"

CLuaSendThread::CLuaSendThread(CSendDataWindowCANOpen* poOwner, FXMessageChannel* poChannel)
    : m_poChannel(poChannel), m_poOwner(poOwner)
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

void CLuaSendThread::PostRunning(bool bRunning)
{
    const unsigned char nRunning = bRunning ? 1 : 0;
    m_poChannel->message(m_poOwner, FXSEL(FX::SEL_IO_READ, CSendDataWindowCANOpen::ID_LUASEND), &nRunning,
                         sizeof(nRunning));
}

lua_State* CLuaSendThread::LoadScript()
{
    lua_State* L = m_poOwner->GetLuaState();
    if (L != nullptr)
    {
        m_oStop.Publish(L);
        return L;
    }
    std::string strPath;
    std::string strError;
    // The top level runs before the API's functions are there.
    L = LoadLuaScript(CLuaScriptPath::SEND_FOLDER, m_poOwner->GetScriptName(), m_oStop, strPath, strError);
    if (L == nullptr)
    {
        if (!strPath.empty())
        {
            LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                      "Send script " << strPath << ": " << OneLineText(strError) << LUD_FILE_LINE);
        }
        if (!m_oStop.IsRequested())
        {
            m_poOwner->GetDevice()->PostScriptError(strError.c_str());
        }
        return nullptr;
    }
    RegisterGlobalFunctions(L);
    RegisterCANFunctions(L);
    RegisterCANopenFunctions(L);
    m_poOwner->SetLuaState(L);
    return L;
}

void CLuaSendThread::Run()
{
    lua_State* L = LoadScript();
    if (L == nullptr || m_oStop.IsRequested())
    {
        return;
    }
    lua_getglobal(L, FUNCTION_NAME);
    lua_pushinteger(L, m_poOwner->GetScriptHandle());
    PostRunning(true);
    m_bRunning.store(true);
    if (lua_pcall(L, 1, 0, 0) != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::WARNING,
                  FUNCTION_NAME << ": " << OneLineText(LuaErrorText(L)) << LUD_FILE_LINE);
        lua_pop(L, 1);
    }
    m_bRunning.store(false);
    PostRunning(false);
}
