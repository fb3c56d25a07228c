// Ends a script call that runs too long, through the script binding's stop
// hook, so that a script that never returns cannot hold the interpreter lock
// (and with it every connection's receiving thread and the GUI thread's
// sends) for ever. A script's top level, run when it is loaded, counts as a
// call too (LoadLuaScript).
//
// Notes:
// - The state's own count hook measures the time, on the script's thread:
//   no watchdog thread, and a call costs only a counter step. The hook looks
//   at the clock every CLuaScriptContext::STOP_HOOK_INSTRUCTIONS
//   instructions; a call's first look is its start. It is the state's
//   program hook (CLuaHookGuard), so a hook the script sets for itself with
//   debug.sethook, in any coroutine, leaves the limit in force.
// - A call past the limit asks the state's context to stop. From then on the
//   binding's hook raises "Script stopped" at every instruction, so the call
//   unwinds even through a pcall of the script, and every later call of the
//   state fails at once: the owner makes a new state before it calls again.
// - A stop asked for by the owner (the binding's stop request) still ends
//   the call the same way.
// - Time spent inside one C function (no instructions, so no look) or in a
//   script's hook function (Lua runs no hook there) is not cut short; the
//   call is stopped at its next look. The owner bounds its waits for that.
// - All but the limit is touched only by the thread that runs the state's
//   calls, under the owner's lock.
#pragma once

#include <chrono>
#include <cstdint>

struct lua_State;
struct lua_Debug;

class CLuaCallTimeLimit
{
public:
    explicit CLuaCallTimeLimit(std::chrono::milliseconds oLimit) : m_oLimit(oLimit) {}
    CLuaCallTimeLimit(const CLuaCallTimeLimit&) = delete;
    CLuaCallTimeLimit& operator=(const CLuaCallTimeLimit&) = delete;

    // Measures L's calls from now on, in place of the state's stop hook. L
    // is closed before this object goes.
    void Attach(lua_State* L);
    // Before each call of an attached state.
    void BeginCall()
    {
        ++m_nCall;
        m_bExpired = false;
    }
    // After the call: it was stopped for running past the limit.
    bool HasExpired() const { return m_bExpired; }

private:
    static void Hook(lua_State* L, lua_Debug* poDebug);
    // At a look of the hook: true once the current call has run past the limit.
    bool Expire();

    const std::chrono::milliseconds m_oLimit;
    uint64_t m_nCall = 0;
    uint64_t m_nSeenCall = 0;
    std::chrono::steady_clock::time_point m_tStart;
    bool m_bExpired = false;
};
