// Test helper: runs an action that an interpreter script which never returns
// might keep waiting, and rescues the test should it hang.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "candevice.h"
#include "waituntil.h"

// Runs fnAction; should it not return within the test's wait, the script of
// oHanging is stopped so that the test can end. True when fnAction returned
// by itself.
inline bool ReturnsUnrescued(CCANDevice& oHanging, const std::function<void()>& fnAction)
{
    std::atomic<bool> bReturned{false};
    std::atomic<bool> bRescued{false};
    std::thread oRescue([&] {
        if (!WaitUntil([&] { return bReturned.load(); }))
        {
            bRescued = true;
            oHanging.StopInterpreter();
        }
    });
    fnAction();
    bReturned = true;
    oRescue.join();
    return !bRescued;
}
