// The one "wait without limit" value of the library: every Wait, Lock and
// time-out parameter in milliseconds takes it.
#pragma once

#include <cstdint>

constexpr uint32_t LUD_INFINITE = 0xFFFFFFFFu;
