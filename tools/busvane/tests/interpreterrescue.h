// Test helper: runs an action that an interpreter script which never returns
// might keep waiting, and rescues the test should it hang.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "candevice.h"
#include "waituntil.h"

// Runs fnAction; should it not return within the test's wait, fnRescue runs
// (on another thread) so that the test can end. True when fnAction returned
// by itself.
inline bool ReturnsUnrescued(const std::function<void()>& fnRescue, const std::function<void()>& fnAction)
{
    std::atomic<bool> bReturned{false};
    std::atomic<bool> bRescued{false};
    std::thread oRescue([&] {
        if (!WaitUntil([&] { return bReturned.load(); }))
        {
            bRescued = true;
            fnRescue();
        }
    });
    fnAction();
    bReturned = true;
    oRescue.join();
    return !bRescued;
}

// The rescue stops the script of oHanging.
inline bool ReturnsUnrescued(CCANDevice& oHanging, const std::function<void()>& fnAction)
{
    return ReturnsUnrescued([&oHanging] { oHanging.StopInterpreter(); }, fnAction);
}

inline long long MillisecondsSince(std::chrono::steady_clock::time_point tStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
}
