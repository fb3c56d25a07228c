// Test helper: runs an action that a script which never returns might keep
// waiting, and rescues the test should it hang.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "candevice.h"
#include "waituntil.h"

// Runs fnAction; should it not return within the test's wait, fnRescue runs
// (on another thread) so that the test can end. True when fnAction returned
// by itself; poTaken, when given, gets how long it took.
inline bool ReturnsUnrescued(const std::function<void()>& fnAction, const std::function<void()>& fnRescue,
                             std::chrono::milliseconds* poTaken = nullptr)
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
    const auto tStart = std::chrono::steady_clock::now();
    fnAction();
    if (poTaken != nullptr)
    {
        *poTaken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart);
    }
    bReturned = true;
    oRescue.join();
    return !bRescued;
}

// As above; the rescue stops the interpreter script of oHanging.
inline bool ReturnsUnrescued(CCANDevice& oHanging, const std::function<void()>& fnAction)
{
    return ReturnsUnrescued(fnAction, [&] { oHanging.StopInterpreter(); });
}

// Milliseconds from tStart to tEnd (now by default).
inline long long MillisecondsSince(std::chrono::steady_clock::time_point tStart,
                                   std::chrono::steady_clock::time_point tEnd = std::chrono::steady_clock::now())
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - tStart).count();
}
