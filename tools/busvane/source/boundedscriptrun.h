// Script work for a caller that must not wait for it without bound (the GUI
// thread, the sign-off of a connection): the work runs on a thread of its
// own, and the caller waits until it has ended or until it did not come
// back in time.
//
// Notes:
// - A script can block inside a C function (io.read, os.execute) or a
//   finalizer, where no hook reaches it; done on the caller's thread, such
//   work would hold that thread as long.
// - A thread whose work did not come back is left: detached, with its object
//   kept to the end of the process, it ends by itself whenever its work
//   does. So the work must own what it uses, or use only what is never
//   destroyed while it may run (a connection whose script did not come back
//   is left to the end of the process).
// - One thread per run: runs are as rare as a user's sends and reloads.
#pragma once

#include <cstdint>
#include <functional>

class CBoundedScriptRun
{
public:
    enum EResult
    {
        // The work has ended.
        DONE,
        // It goes on alone on its thread, which is left.
        LEFT,
        // No thread could be started; the work did not run.
        NOT_STARTED,
    };

    // How often the caller asks whether to give up.
    static constexpr uint32_t CHECK_MS = 50;

    // Runs fnWork on a new thread and waits until it has ended or fnGiveUp,
    // asked every CHECK_MS, returns true.
    static EResult Run(std::function<void()> fnWork, const std::function<bool()>& fnGiveUp);
};
