// The thread that runs a send script of the CANopen send dialog: loads the
// script named by the LuaSend setting from lua/send below the program's
// directory (once per dialog), registers the gateway API's script functions
// and calls the script's runsend with the connection's device handle.
//
// Notes:
// - The thread never touches a widget: it has the dialog enable and
//   disable "Start &LUA Send" through the dialog's message channel, and
//   posts load errors to the connection's message window, which shows them
//   in its "Lua error" box. Everything else it needs it takes at
//   construction.
// - RequestStop ends a running script: a count hook raises an error in the
//   script's Lua code, and a wait inside an LS_ function ends as well.
// - A script can still keep its thread: it may take the hook away, or sit
//   in a C function (os.execute, io.read). A dialog that closes waits for
//   its thread at most STOP_WAIT_MS and then leaves it (Leave): the thread
//   is cut from the dialog, its channel and the connection, its Lua state
//   goes with it, the window's "Lua error" box says so once, and it is kept,
//   never joined nor deleted, to the end of the process. Should it come
//   back, every LS_ function raises "Script stopped" before it does
//   anything, and the thread ends without a word to anyone but the trace.
// - A script left inside a gateway call on the connection's client comes
//   out of it when the connection drops its link. The call is counted
//   inside the client, and the connection goes only once it has come out;
//   should it not within the shutdown time, the connection is left to the
//   end of the process (CCANDevice::Retire).
// - The Lua state belongs to the dialog between runs; the thread takes it
//   for a run and hands it back (GetLuaState) once the dialog has joined it.
// - Errors inside runsend are not shown; each is traced as a WARNING of one
//   line with its Lua text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "ludevent.h"
#include "luascriptloader.h"
#include "ludthread.h"
#include "ludtrace.h"

struct lua_State;
class CCANDevice;
class CSendDataWindowCANOpen;
class FXMessageChannel;

class CLuaSendThread : public CLudThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLuaSendThread") {}
        ~CClassTrace() override = default;
    };

    // Name of the function a send script defines.
    static constexpr const char* FUNCTION_NAME = "runsend";
    // How long a closing dialog waits for its thread after the stop request.
    static constexpr uint32_t STOP_WAIT_MS = 500;

    // Takes the dialog's script name, device handle, connection and Lua state.
    CLuaSendThread(CSendDataWindowCANOpen* poOwner, FXMessageChannel* poChannel);
    // Waits for the thread's end (a running script runs to its end unless
    // RequestStop came first).
    ~CLuaSendThread() override;

    // Any thread; also before the script has started. The state's script
    // functions stay stopped from then on: the dialog asks only when it
    // closes.
    void RequestStop();
    // True once the body has returned, waiting up to nMilliseconds for it.
    bool WaitForEnd(uint32_t nMilliseconds);
    // True while runsend runs.
    bool IsRunningScript() const { return m_bRunning.load(); }
    // The state the run used or loaded; null when none could be loaded.
    lua_State* GetLuaState() const { return m_pLuaState.load(); }

    // GUI thread: keeps a thread that was asked to stop and did not end, to
    // the end of the process; reports it once in the window's "Lua error"
    // box and as a WARNING.
    static void Leave(CLuaSendThread* poThread);
    // How many threads were left so far.
    static size_t GetLeftCount();

protected:
    void Run() override;

private:
    void RunScript();
    // The state with the script loaded and the functions registered; null
    // (and the error posted) when the script cannot be loaded.
    lua_State* LoadScript();
    void PostRunning(bool bRunning);
    void PostScriptError(const std::string& strText);
    // Cuts the thread from the dialog, its channel and the connection.
    void CutOff();

    CClassTrace m_oTrace;
    // Guards the three pointers to what the dialog owns; null once cut off.
    std::mutex m_oOwnerMutex;
    FXMessageChannel* m_poChannel;
    CSendDataWindowCANOpen* m_poOwner;
    CCANDevice* m_poDevice;
    std::atomic<bool> m_bRunning{false};
    const std::string m_strScriptName;
    const int32_t m_nScriptHandle;
    std::atomic<lua_State*> m_pLuaState;
    CLuaScriptStop m_oStop;
    CLudEvent m_oEnded;
};
