// Loading a script from the program's own script folders into a new Lua
// state that its owner can stop from another thread: the interpreter
// scripts of the connections and the send scripts of the send dialogs.
//
// Notes:
// - A stop is remembered: a state published after the request is stopped
//   at once, so a stop that comes while the state is being made is not lost.
// - The script's main chunk runs before the caller registers the program's
//   functions, as it always has for both kinds of script.
// - A caller that holds a lock others wait for while the main chunk runs
//   gives a time limit: the main chunk is then stopped like a call that
//   runs past it, so a script whose top level never returns cannot keep the
//   lock for ever.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

struct lua_State;
class CLuaCallTimeLimit;
class CLuaScriptContext;

class CLuaScriptStop
{
public:
    // Any thread: the published state's script ends soon (a count hook
    // raises "Script stopped" in it), and so does any state published later.
    void Request();
    bool IsRequested() const { return m_bRequested.load(); }
    // The script's thread: makes L stoppable and remembers its context.
    void Publish(lua_State* L);
    // Before the published state is closed.
    void Forget();

private:
    std::atomic<bool> m_bRequested{false};
    std::mutex m_oMutex;
    std::shared_ptr<CLuaScriptContext> m_poContext;
};

// A new state with Lua's libraries, published to oStop, in which the script
// strName of pszFolder (below the program's directory, CLuaScriptPath) has
// been loaded and run. Null on failure: strError holds why (the path's
// refusal or Lua's text) and the state, if one was made, is closed. strPath
// is the script's full path once the name is accepted. A time limit, when
// given, is attached to the new state and measures the main chunk; after a
// failed load its HasExpired tells whether that chunk ran out of time.
lua_State* LoadLuaScript(const char* pszFolder, const std::string& strName, CLuaScriptStop& oStop,
                         std::string& strPath, std::string& strError, CLuaCallTimeLimit* poTimeLimit = nullptr);
