// The process-wide interpreter lock, g_oLuaInterpretMutex, taken with a
// bounded wait: nobody waits for a script whose thread does not come back.
//
// Notes:
// - Every run of script code under the lock is a section: taking the lock
//   begins one, and so does each load and call with a time limit of its own
//   (BeginSection). The holder writes the section's number (odd while one is
//   under way, even while the lock is free) and its own script handle into
//   one atomic word, so a watcher never pairs a section with another
//   holder: the receive path pays a few plain stores per telegram and no
//   clock reading.
// - A section that is still under way LEFT_AFTER_MS after it was first seen
//   by a waiter or a watcher (IsLeft) did not come back in time. The time
//   limit ends every call of Lua code well before that; such a section is
//   held where no hook reaches it: in a C function (io.read, os.execute), in
//   a hook function of the script, in a finalizer. Its thread is left:
//   nobody waits for the lock any more until it comes back and releases it.
// - A waiter waits in slices and gives up when the script it runs for is
//   asked to stop (its connection is going) or when the section under way is
//   left; so another connection's receiving thread, the GUI thread and the
//   sign-off never wait for such a thread. Their telegrams then reach no
//   script, and a connection that goes while the lock cannot be had is left
//   to the end of the process, never deleted under a script that may still
//   use it.
// - Sections do not nest: a thread never takes the lock while it holds it.
#pragma once

#include <cstdint>

#include "ludmutex.h"

class CLuaScriptStop;

// Around every interpreter state of every connection.
extern CLudMutex& g_oLuaInterpretMutex;

class CLuaInterpretLock
{
public:
    // How long a section may be under way before its thread counts as left:
    // the interpreter's call time limit and a second.
    static constexpr uint32_t LEFT_AFTER_MS = 6000;
    // The period of a waiter's looks at its stop and at the section.
    static constexpr uint32_t SLICE_MS = 50;

    enum EWait
    {
        // Gives up when the section under way is left (or the stop is asked for).
        WAIT_BOUNDED,
        // Waits however long it takes (a connection deleted directly).
        WAIT_WITHOUT_LIMIT,
    };

    // Takes the lock for the script of nHolder (its script handle); see
    // IsTaken. poStop (may be null) ends the wait when requested.
    CLuaInterpretLock(int32_t nHolder, const CLuaScriptStop* poStop, EWait eWait = WAIT_BOUNDED);
    CLuaInterpretLock(const CLuaInterpretLock&) = delete;
    CLuaInterpretLock& operator=(const CLuaInterpretLock&) = delete;
    // Releases it when taken.
    ~CLuaInterpretLock();

    bool IsTaken() const { return m_bTaken; }
    // The holder: a load or call with its own time limit begins.
    static void BeginSection();
    // Any thread: a section of nHolder is under way and did not come back in
    // time. Watching a section is what times it, so ask regularly.
    static bool IsLeft(int32_t nHolder);

private:
    bool m_bTaken = false;
};
