// Test aid: send scripts that a closing dialog's stop request cannot end (the
// stop hook taken away, a C function that blocks), as a table, with what
// rescues a test whose closing waits for one of them all the same.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "interpreterrescue.h"

// The longest closing a dialog or a window may take, whatever a send script
// does: well under the 5 s that a script gets elsewhere.
constexpr std::chrono::milliseconds CLOSE_BOUND{2000};

// While it lives, the process's standard input is a pipe that the test
// writes, so a script's io.read waits until Release.
class CStdinPipe
{
public:
    CStdinPipe()
    {
        int anPipe[2] = {-1, -1};
        if (pipe(anPipe) == 0)
        {
            m_nSaved = dup(STDIN_FILENO);
            dup2(anPipe[0], STDIN_FILENO);
            close(anPipe[0]);
            m_nWriter = anPipe[1];
        }
    }
    CStdinPipe(const CStdinPipe&) = delete;
    CStdinPipe& operator=(const CStdinPipe&) = delete;
    // Every reader comes back: a line, then the end of the input.
    ~CStdinPipe()
    {
        Release();
        if (m_nWriter >= 0)
        {
            close(m_nWriter);
        }
        if (m_nSaved >= 0)
        {
            dup2(m_nSaved, STDIN_FILENO);
            close(m_nSaved);
        }
    }
    bool IsValid() const { return m_nWriter >= 0; }
    // One line: a waiting io.read returns it.
    void Release()
    {
        if (m_nWriter >= 0)
        {
            const ssize_t nWritten = write(m_nWriter, "go\n", 3);
            (void)nWritten;
        }
    }

private:
    int m_nSaved = -1;
    int m_nWriter = -1;
};

// What a rescue may need: the script's state and the standard input.
struct SBlockingContext
{
    std::atomic<lua_State*> m_pState{nullptr};
    CStdinPipe* m_poStdin = nullptr;
};

struct SBlockingScript
{
    const char* pszName;
    // runsend's block, after the marker file is written; after the block
    // runsend sends identifier AFTER_BLOCK_ID.
    const char* pszBlock;
    // True when no stop request can end the block (a C call); the hook
    // taken away may be kept by the state, which then ends at the stop.
    bool bNeverComesBackInTime;
    // Makes the block end, so that a closing that waits for it returns.
    void (*fnRescue)(SBlockingContext& oContext);
};

// The case whose block ends when the test writes its standard input.
constexpr size_t BLOCKING_INPUT = 2;

// What the scripts send once their block has ended.
constexpr uint32_t AFTER_BLOCK_ID = 0x5AA;

namespace blockingscripts
{
inline void RaiseRescued(lua_State* L, lua_Debug*)
{
    luaL_error(L, "rescued by the test");
}
}  // namespace blockingscripts

inline const SBlockingScript kBlockingScripts[] = {
    {"hook taken away, endless loop", "debug.sethook()\n  while true do end", false,
     [](SBlockingContext& o) {
         // Only the three hook fields are written: safe from another thread.
         lua_State* L = o.m_pState.load();
         if (L != nullptr)
         {
             lua_sethook(L, blockingscripts::RaiseRescued, LUA_MASKCOUNT, 1);
         }
     }},
    // Ends by itself after 20 s.
    {"long C call", "os.execute('exec sleep 20 </dev/null >/dev/null 2>&1')", true, [](SBlockingContext&) {}},
    {"C call waiting for input", "io.read()", true,
     [](SBlockingContext& o) {
         if (o.m_poStdin != nullptr)
         {
             o.m_poStdin->Release();
         }
     }},
};

// The send script of a case: writes strMarker, blocks, then sends.
inline std::string BlockingScriptText(const SBlockingScript& oCase, const std::string& strMarker)
{
    return "function runsend(h)\n  io.open([[" + strMarker + "]], 'w'):close()\n  " + oCase.pszBlock +
           "\n  LS_CANWrite(h, " + std::to_string(AFTER_BLOCK_ID) + ", 0, nil)\nend\n";
}
