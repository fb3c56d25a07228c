// The send-script thread of the CANopen send dialog.
#include "luasendthread.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "candevice.h"
#include "fxmessagechannel.h"
#include "luacanfunctions.h"
#include "luacanopenfunctions.h"
#include "luaglobalfunctions.h"
#include "luascriptcontext.h"
#include "luascriptpath.h"
#include "ludtracesite.h"
#include "senddatawindowcanopen.h"

namespace
{
// The error value on top of the stack as text.
std::string ErrorText(lua_State* L)
{
    const char* pszText = lua_tostring(L, -1);
    if (pszText != nullptr)
    {
        return pszText;
    }
    return std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}
}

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
    m_bStopRequested.store(true);
    std::lock_guard<std::mutex> oLock(m_oContextMutex);
    if (m_poContext != nullptr)
    {
        m_poContext->RequestStop();
    }
}

void CLuaSendThread::PublishContext(lua_State* L)
{
    std::shared_ptr<CLuaScriptContext> poContext = CLuaScriptContext::Attach(L);
    CLuaScriptContext::SetStopHook(L);
    std::lock_guard<std::mutex> oLock(m_oContextMutex);
    m_poContext = poContext;
    // A stop asked for before the context was known.
    if (m_bStopRequested.load())
    {
        m_poContext->RequestStop();
    }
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
        PublishContext(L);
        return L;
    }
    CCANDevice* poDevice = m_poOwner->GetDevice();
    std::string strPath;
    std::string strError;
    if (!CLuaScriptPath::Resolve(CLuaScriptPath::SEND_FOLDER, m_poOwner->GetScriptName(), strPath, strError))
    {
        poDevice->PostScriptError(strError.c_str());
        return nullptr;
    }
    L = luaL_newstate();
    if (L == nullptr)
    {
        poDevice->PostScriptError("not enough memory");
        return nullptr;
    }
    luaL_openlibs(L);
    PublishContext(L);
    // The top level runs before the API's functions are there.
    int nResult = luaL_loadfile(L, strPath.c_str());
    if (nResult == 0)
    {
        nResult = lua_pcall(L, 0, 0, 0);
    }
    if (nResult != 0)
    {
        const std::string strText = ErrorText(L);
        LUD_TRACE(m_oTrace, CLudTrace::WARNING, "Send script " << strPath << ": " << strText << LUD_FILE_LINE);
        if (!m_bStopRequested.load())
        {
            poDevice->PostScriptError(strText.c_str());
        }
        {
            std::lock_guard<std::mutex> oLock(m_oContextMutex);
            m_poContext.reset();
        }
        lua_close(L);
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
    if (L == nullptr || m_bStopRequested.load())
    {
        return;
    }
    lua_getglobal(L, FUNCTION_NAME);
    lua_pushinteger(L, m_poOwner->GetScriptHandle());
    PostRunning(true);
    m_bRunning.store(true);
    if (lua_pcall(L, 1, 0, 0) != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::WARNING, FUNCTION_NAME << ": " << ErrorText(L) << LUD_FILE_LINE);
        lua_pop(L, 1);
    }
    m_bRunning.store(false);
    PostRunning(false);
}
