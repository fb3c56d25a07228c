// Polling with a deadline.
#include "waituntil.h"

#include <chrono>
#include <thread>

bool WaitUntil(const std::function<bool()>& fnCondition, int nMilliseconds)
{
    // The steady clock keeps the deadline unaffected by wall-clock changes; with zero or negative
    // milliseconds the condition is still checked once.
    const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (!fnCondition())
    {
        if (std::chrono::steady_clock::now() >= oDeadline)
        {
            return false;
        }
        // One-millisecond polling keeps timeout overshoot small.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
