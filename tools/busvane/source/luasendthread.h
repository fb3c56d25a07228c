// The thread that runs a send script of the CANopen send dialog: loads the
// script named by the LuaSend setting from lua/send below the program's
// directory (once per dialog), registers the gateway API's script functions
// and calls the script's runsend with the connection's device handle.
//
// Notes:
// - The thread never touches a widget: it has the dialog enable and
//   disable "Start &LUA Send" through the dialog's message channel, and
//   posts load errors to the connection's message window, which shows them
//   in its "Lua error" box.
// - RequestStop ends a running script: a count hook raises an error in the
//   script's Lua code, and a wait inside an LS_ function ends as well, so
//   deleting the thread never hangs behind an endless script.
// - The Lua state belongs to the dialog and outlives the thread; only the
//   thread uses it while it runs.
// - Errors inside runsend are not shown; each is traced as a WARNING with
//   its Lua text.
#pragma once

#include <atomic>

#include "luascriptloader.h"
#include "ludthread.h"
#include "ludtrace.h"

struct lua_State;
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

    CLuaSendThread(CSendDataWindowCANOpen* poOwner, FXMessageChannel* poChannel);
    // Waits for the thread's end (a running script runs to its end unless
    // RequestStop came first).
    ~CLuaSendThread() override;

    // Any thread; also before the script has started. The state's script
    // functions stay stopped from then on: the dialog asks only when it
    // closes, before it closes the state.
    void RequestStop();
    // True while runsend runs.
    bool IsRunningScript() const { return m_bRunning.load(); }

protected:
    void Run() override;

private:
    // The dialog's state with the script loaded and the functions registered;
    // null (and the error posted) when the script cannot be loaded.
    lua_State* LoadScript();
    void PostRunning(bool bRunning);

    CClassTrace m_oTrace;
    FXMessageChannel* m_poChannel;
    CSendDataWindowCANOpen* m_poOwner;
    std::atomic<bool> m_bRunning{false};
    CLuaScriptStop m_oStop;
};
