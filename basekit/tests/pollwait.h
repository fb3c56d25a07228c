// Test helper: polls a condition until it holds or a deadline of the test's
// choosing passes (tests never sleep to let things settle).
#pragma once

#include <chrono>
#include <thread>

namespace pollwait
{
// True once fnCondition() holds; false when nMilliseconds passed first.
template <class F>
bool WaitUntil(F fnCondition, int nMilliseconds)
{
    const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (!fnCondition())
    {
        if (std::chrono::steady_clock::now() > oDeadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
}  // namespace pollwait
