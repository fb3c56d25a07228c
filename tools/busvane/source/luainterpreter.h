// The interpreter script of one connection: a Lua state, made at the first
// telegram, whose global function interpret is called for every telegram the
// connection would show; its first error is shown once, in the window's
// "Lua error" box.
//
// Notes:
// - One process-wide lock, g_oLuaInterpretMutex, is held around every
//   creation, load, call, reload and closing of the interpreter states of
//   all connections, so no two interpreter scripts ever run at once. A
//   script runs on the thread that handed the telegram over: the receiving
//   thread for received telegrams, the GUI thread for sent ones.
// - The script is taken from lua/interpret below the program's directory
//   and only under a plain file name that the folder's listing holds
//   (CLuaScriptPath), for the first load and a reload alike.
// - A failed load keeps no state; the next telegram loads again and fails
//   silently. The error-shown flag is never reset, not even by a reload.
// - Stop ends a script that is running (a count hook raises "Script
//   stopped" in it) and keeps any further telegram from loading or calling
//   it, so a connection that goes never waits for a script that does not
//   end.
// - A call of interpret that runs for CALL_TIME_LIMIT_MS is stopped the
//   same way (CLuaCallTimeLimit), because while it runs it holds the lock
//   that every connection's receiving thread, the GUI thread's sends and
//   reloads and every connection's closing wait for. Its error is shown
//   like the others; the state is kept but no telegram reaches it until a
//   reload, since the script would most likely hang again at the next one.
// - The script's top level, run at every load under the same lock, has the
//   same limit and the same error. Such a load keeps no state, and no
//   telegram loads the script again until a reload, which then loads it
//   although there is no state.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

extern "C" {
#include <lua.h>
}

#include "luacalltimelimit.h"
#include "luascriptloader.h"
#include "ludmutex.h"
#include "ludtrace.h"

class CCANFrame;

// Around every interpreter state of every connection.
extern CLudMutex& g_oLuaInterpretMutex;

class CLuaInterpreter
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLuaInterpreter") {}
        ~CClassTrace() override = default;
    };

    // The script's function that takes every telegram.
    static constexpr const char* FUNCTION_NAME = "interpret";
    // The longest a call of interpret may run; the time-out text names it.
    static constexpr uint32_t CALL_TIME_LIMIT_MS = 5000;
    // Shows an error text (the window's "Lua error" box); any thread.
    using CErrorReport = std::function<void(const char*)>;

    // nScriptHandle is the first argument of interpret.
    CLuaInterpreter(int32_t nScriptHandle, CErrorReport fnReport);
    CLuaInterpreter(const CLuaInterpreter&) = delete;
    CLuaInterpreter& operator=(const CLuaInterpreter&) = delete;
    // Closes the state under the lock.
    ~CLuaInterpreter();

    // Any thread; takes effect at the next load.
    void SetScriptName(const std::string& strName);
    std::string GetScriptName() const;

    // Any thread: loads the script when there is no state, then calls
    // interpret with the frame.
    void Interpret(const CCANFrame& oFrame);
    // GUI thread: with a state, closes it and loads the script afresh; so
    // also after a call or a load that ran out of time. Otherwise nothing
    // happens.
    void Reload();
    // Any thread, without waiting: a running script ends soon, no later
    // telegram reaches it and no error is shown any more.
    void Stop();
    // Closes the state (under the lock).
    void Close();

    // Under the lock (tests).
    bool HasState() const;
    bool IsErrorShown() const { return m_bErrorShown.load(); }
    // Under the lock (tests): a call or the load ran out of time since the
    // last reload.
    bool IsTimedOut() const;

private:
    // Under the lock: a new state with the script loaded, run once and the
    // program's functions registered; null (the error reported) on failure.
    lua_State* Load();
    // Under the lock: the script ran out of time and waits for a reload.
    void ReportTimedOut();
    // Shows the text when no error was shown yet; later ones are only traced.
    void Report(const std::string& strText);
    // Under the lock.
    void CloseState();

    CClassTrace m_oTrace;
    const int32_t m_nScriptHandle;
    const CErrorReport m_fnReport;
    // Guarded by g_oLuaInterpretMutex.
    lua_State* m_L = nullptr;
    bool m_bTimedOut = false;
    CLuaCallTimeLimit m_oTimeLimit{std::chrono::milliseconds(CALL_TIME_LIMIT_MS)};
    // Written under g_oLuaInterpretMutex.
    std::atomic<bool> m_bErrorShown{false};
    CLuaScriptStop m_oStop;
    // Guards the script name.
    mutable std::mutex m_oMutex;
    std::string m_strScriptName;
};
