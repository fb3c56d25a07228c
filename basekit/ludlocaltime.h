#pragma once
#include <cstdint>
#include <ostream>
class CLudLocalTime { public: static CLudLocalTime Now() { return CLudLocalTime(); } uint64_t GetMilliseconds() const { return 0; } };
inline std::ostream& operator<<(std::ostream& o, const CLudLocalTime&) { return o << "01.01.0000 00:00:00.000"; }
