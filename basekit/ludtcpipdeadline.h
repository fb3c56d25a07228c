// Deadlines of a TCP/IP connection's waits, and the milliseconds left until
// one as the waits take them (LUD_INFINITE for a deadline that never comes).
#pragma once

#include <chrono>
#include <cstdint>

#include "ludinfinite.h"

namespace ludtcpip
{
inline std::chrono::steady_clock::time_point DeadlineAfter(uint32_t nMilliseconds)
{
    if (nMilliseconds == LUD_INFINITE)
    {
        return std::chrono::steady_clock::time_point::max();
    }
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
}

inline uint32_t WaitFor(std::chrono::steady_clock::time_point oDeadline)
{
    if (oDeadline == std::chrono::steady_clock::time_point::max())
    {
        return LUD_INFINITE;
    }
    const auto oNow = std::chrono::steady_clock::now();
    if (oNow >= oDeadline)
    {
        return 0;
    }
    const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(oDeadline - oNow).count();
    return static_cast<uint32_t>(std::min<int64_t>(nLeft, int64_t(LUD_INFINITE) - 1));
}
}  // namespace ludtcpip
