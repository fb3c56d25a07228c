// The program's hook of a script state against the script's own hooks, with
// the real Lua interpreter: whatever a script does with debug.sethook (clear
// it, trace lines, count, call and return hooks, in its own coroutine or on
// another one), the stop hook still ends it; and the script's hooks see the
// same events as in a state without the program's hook.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "luascriptcontext.h"
#include "scripttestfixture.h"

using namespace ScriptTest;

namespace
{
// A loop long enough to see whether it was cut (some seconds under the
// sanitizers), short enough to end by itself when it is not.
const std::string LOOP = "local n = 0 for i = 1, 3000000 do n = n + 1 end";

// A state with the stop hook, its stop requested before the chunk runs.
std::string RunStopped(const std::string& strChunk)
{
    CScriptState oState;
    std::shared_ptr<CLuaScriptContext> poContext = CLuaScriptContext::Attach(oState.Get());
    CLuaScriptContext::SetStopHook(oState.Get());
    poContext->RequestStop();
    return oState.Run(strChunk);
}
}  // namespace

TEST(HookGuard, WhatAScriptDoesWithItsHooksLeavesTheStopHookInForce)
{
    CCapturedOutput oOutput;
    struct Case
    {
        const char* pszWhat;
        std::string strChunk;
    };
    // A coroutine's error comes back from resume; the chunk raises it again.
    const std::string RESUME = " local ok, e = coroutine.resume(co) if not ok then error(e, 0) end return 'ran to its end'";
    const Case kCases[] = {
        {"hook cleared", "debug.sethook() " + LOOP},
        {"line hook", "local lines = 0 debug.sethook(function() lines = lines + 1 end, 'l') " + LOOP},
        {"count hook of 1", "debug.sethook(function() end, '', 1) " + LOOP},
        {"count hook above the program's", "debug.sethook(function() end, 'c', 5000) " + LOOP},
        {"call and return hook", "debug.sethook(function() end, 'cr') " + LOOP},
        {"hook of no event", "debug.sethook(function() end, '') " + LOOP},
        {"hook saved and put back", "local f, m, c = debug.gethook() debug.sethook(f, m, c) " + LOOP},
        {"cleared inside a coroutine", "co = coroutine.create(function() debug.sethook() " + LOOP + " end)" + RESUME},
        {"cleared before a coroutine is made", "debug.sethook() co = coroutine.create(function() " + LOOP + " end)" + RESUME},
        {"cleared on another coroutine", "co = coroutine.create(function() " + LOOP + " end) debug.sethook(co)" + RESUME},
        {"line hook on another coroutine",
         "co = coroutine.create(function() " + LOOP + " end) debug.sethook(co, function() end, 'l')" + RESUME},
        {"cleared in a wrapped coroutine", "coroutine.wrap(function() debug.sethook() " + LOOP + " end)()"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_TRUE(IsStopError(RunStopped(c.strChunk))) << c.pszWhat << ": " << RunStopped(c.strChunk);
    }
}

TEST(HookGuard, ScriptHooksSeeTheSameEventsAsWithoutTheProgramsHook)
{
    CCapturedOutput oOutput;
    struct Case
    {
        const char* pszWhat;
        const char* pszChunk;
        const char* pszResult;
    };
    const Case kCases[] = {
        {"line hook",
         "local t = {} debug.sethook(function(e, l) t[#t + 1] = e .. l end, 'l')\n"
         "local a = 1\n"
         "local b = 2\n"
         "debug.sethook() return table.concat(t, ' ')",
         "\"line2 line3 line4\""},
        {"count hook below the program's count",
         "local n = 0 debug.sethook(function(e, l) n = n + 1 end, '', 100) for i = 1, 10000 do end "
         "debug.sethook() return n",
         nullptr},
        {"count hook above the program's count",
         "local n = 0 debug.sethook(function(e, l) n = n + 1 end, '', 2500) for i = 1, 100000 do end "
         "debug.sethook() return n",
         nullptr},
        {"count event's arguments",
         "local t debug.sethook(function(e, l) t = t or e .. ' ' .. tostring(l) end, '', 3) for i = 1, 10 do end "
         "debug.sethook() return t",
         "\"count nil\""},
        {"call and return hook",
         "local t = {} local function f() return 1 end "
         "debug.sethook(function(e) t[#t + 1] = e end, 'cr') f() debug.sethook() return table.concat(t, ',')",
         nullptr},
        {"gethook without a hook", "return debug.gethook()", "nil, \"\", 0"},
        {"gethook with a hook",
         "local f = function() end debug.sethook(f, 'lc', 5) local g, m, c = debug.gethook() debug.sethook() "
         "return g == f, m, c, debug.gethook()",
         "true, \"cl\", 5, nil, \"\", 0"},
        {"a coroutine does not take its creator's hook",
         "local n = 0 debug.sethook(function() n = n + 1 end, 'l')\n"
         "coroutine.wrap(function()\n local a = 1\n local b = 2\n end)()\n"
         "debug.sethook() return n",
         nullptr},
        {"hook of another coroutine",
         "local t = {} local co = coroutine.create(function()\n local a = 1\n coroutine.yield()\n local b = 2\n end)\n"
         "debug.sethook(co, function(e, l) t[#t + 1] = l end, 'l')\n"
         "coroutine.resume(co) local a, b = debug.gethook(co) coroutine.resume(co)\n"
         "return table.concat(t, ','), b, debug.gethook()",
         nullptr},
        {"an error in the hook",
         "debug.sethook(function() debug.sethook() error('in the hook', 0) end, 'l')\nlocal a = 1\nreturn a",
         "error: in the hook"},
        {"bad arguments", "return pcall(debug.sethook, 1, 'l')", nullptr},
    };
    for (const Case& c : kCases)
    {
        CScriptState oPlain;
        const std::string strPlain = oPlain.Run(c.pszChunk);
        CScriptState oGuarded;
        std::shared_ptr<CLuaScriptContext> poContext = CLuaScriptContext::Attach(oGuarded.Get());
        CLuaScriptContext::SetStopHook(oGuarded.Get());
        EXPECT_EQ(oGuarded.Run(c.pszChunk), strPlain) << c.pszWhat;
        if (c.pszResult != nullptr)
        {
            EXPECT_EQ(strPlain, c.pszResult) << c.pszWhat;
        }
        // The program's hook is still there afterwards.
        poContext->RequestStop();
        EXPECT_TRUE(IsStopError(oGuarded.Run(LOOP))) << c.pszWhat;
    }
}
