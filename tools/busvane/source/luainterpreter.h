// The interpreter script of one connection: a Lua state, made at the first
// telegram, whose global function interpret is called for every telegram the
// connection would show; its first error is shown once, in the window's
// "Lua error" box.
//
// Notes:
// - One process-wide lock, g_oLuaInterpretMutex, is held around every
//   creation, load, call, reload and closing of the interpreter states of
//   all connections, so no two interpreter scripts ever run at once. It is
//   taken with a bounded wait (CLuaInterpretLock).
// - Received telegrams reach the script on the receiving thread. The GUI
//   thread's work (the call for a sent telegram, a reload) runs on a thread
//   of its own that the GUI thread waits for until it is done or its script
//   did not come back in time (CBoundedScriptRun); so a script that blocks
//   in a C function holds no user action.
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
//   reloads and every connection's closing wait for. A hook the script sets
//   for itself does not take that limit away (CLuaHookGuard). Its error is
//   shown like the others; the state is kept but no telegram reaches it
//   until a reload, since the script would most likely hang again at the
//   next one.
// - The script's top level, run at every load under the same lock, has the
//   same limit and the same error. Such a load keeps no state, and no
//   telegram loads the script again until a reload, which then loads it
//   although there is no state.
// - What no limit reaches (a C function that does not return, a hook
//   function, a finalizer) is watched: once its section has been under way
//   for CLuaInterpretLock::LEFT_AFTER_MS, the window says once that the
//   script's thread is left (Watch), and nobody waits for the lock any more
//   until it comes back. Such an interpreter, and its connection, is never
//   destroyed (Retire).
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
#include "luainterpretlock.h"
#include "luascriptloader.h"
#include "ludmutex.h"
#include "ludtrace.h"

class CCANFrame;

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
    static_assert(CLuaInterpretLock::LEFT_AFTER_MS > CALL_TIME_LIMIT_MS, "a call stopped by the limit is not left");
    // Shows an error text (the window's "Lua error" box); any thread.
    using CErrorReport = std::function<void(const char*)>;

    // nScriptHandle is the first argument of interpret.
    CLuaInterpreter(int32_t nScriptHandle, CErrorReport fnReport);
    CLuaInterpreter(const CLuaInterpreter&) = delete;
    CLuaInterpreter& operator=(const CLuaInterpreter&) = delete;
    // Unless retired: closes the state under the lock, waiting for it
    // without limit.
    ~CLuaInterpreter();

    // Any thread; takes effect at the next load.
    void SetScriptName(const std::string& strName);
    std::string GetScriptName() const;

    // The receiving thread: loads the script when there is no state, then
    // calls interpret with the frame. The frame reaches no script when the
    // lock cannot be had (Stop, or a script that did not come back).
    void Interpret(const CCANFrame& oFrame);
    // The GUI thread (sent telegrams): Interpret on a thread of its own,
    // waited for until it is done or its script did not come back in time.
    void InterpretAside(const CCANFrame& oFrame);
    // GUI thread: with a state, closes it and loads the script afresh; so
    // also after a call or a load that ran out of time. Otherwise nothing
    // happens. Waited for like InterpretAside.
    void Reload();
    // Any thread, without waiting: a running script ends soon, no later
    // telegram reaches it and no error is shown any more.
    void Stop();
    // Any thread, regularly while a window shows the connection: once this
    // interpreter's script has not come back in time, says so once in the
    // "Lua error" box.
    void Watch();
    // After Stop, when the connection goes (the sign-off): runs fnUnderLock
    // under the lock and closes the state, waiting at most until the lock's
    // holder or the closing (a finalizer) did not come back in time. False
    // when that happened, or a thread of this interpreter has not ended: the
    // interpreter, and what its scripts may reach, must then be left to the
    // end of the process, never destroyed. Not to be called twice.
    bool Retire(const std::function<void()>& fnUnderLock);
    // Closes the state; fnUnderLock (may be empty) runs under the lock
    // first. Waits for the lock without limit.
    void Close(const std::function<void()>& fnUnderLock = std::function<void()>());

    // Under the lock (tests).
    bool HasState() const;
    bool IsErrorShown() const { return m_bErrorShown.load(); }
    // Under the lock (tests): a call or the load ran out of time since the
    // last reload.
    bool IsTimedOut() const;

private:
    // Runs fnWork (which uses this object) with CBoundedScriptRun; true when done.
    bool RunAside(std::function<void()> fnWork);
    // The aside thread of Reload.
    void ReloadNow();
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
    std::atomic<bool> m_bErrorShown{false};
    std::atomic<bool> m_bLeftShown{false};
    // Threads of RunAside that may still use this object.
    std::atomic<int32_t> m_nAside{0};
    std::atomic<bool> m_bRetired{false};
    CLuaScriptStop m_oStop;
    // Guards the script name.
    mutable std::mutex m_oMutex;
    std::string m_strScriptName;
};
