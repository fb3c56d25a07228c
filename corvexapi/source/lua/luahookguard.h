// The program's own hook of a Lua state (the stop hook, a time limit), kept
// in force whatever the script does with the debug library: the state's
// debug.sethook and debug.gethook are replaced by versions that leave the
// program's hook in place and run the script's own hook beside it.
//
// Notes:
// - Lua keeps one hook per thread (coroutine), and a new coroutine copies
//   its creator's. Every thread of a guarded state so has the guard's hook,
//   which calls the program's hook at its count events and the thread's
//   script hook (debug.sethook with or without a thread) for the events that
//   one asked for. debug.sethook() takes only the script's hook away.
// - The program's hook and count belong to the state: a change made on one
//   thread reaches each other thread at its next count event.
// - A script count hook keeps its own count: a thread counts to the nearer
//   of the two, so the program's hook may then run more often than its
//   count asks (it only looks at a flag or a clock).
// - As with Lua's own debug library, a thread's script hook is not passed on
//   to the coroutines it creates, debug.gethook gives only the script's hook
//   (nil, "", 0 without one), and no hook runs while a hook runs.
// - What no hook reaches is not cut short: a script hook function that never
//   returns, a C function that does not return (io.read, os.execute), a
//   finalizer. Whoever waits for a script's thread bounds that wait.
#pragma once

extern "C" {
#include <lua.h>
}

class CLuaHookGuard
{
public:
    // Makes pfnHook, every nCount (at least 1) instructions, the program's
    // hook of L and of all its threads. The first call on a state replaces
    // its debug.sethook and debug.gethook, so call it before the script
    // runs; later calls (also from within the hook) change hook and count.
    static void SetProgramHook(lua_State* L, lua_Hook pfnHook, int nCount);
};
