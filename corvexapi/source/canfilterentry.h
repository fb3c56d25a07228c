// One pair of the CAN gateway's acceptance filter table.
//
// Notes: the table has 8 pairs. Pairs 0-3 are mask filters (mask, value),
// pairs 4-7 range filters (from, till); the neutral entries are (0, 0) and
// (0, 0x1FFFFFFF).
#pragma once

#include <cstdint>

class CCANFilterEntry
{
public:
    static constexpr int COUNT = 8;
    // Bytes of the table on the wire: two 32-bit values per pair.
    static constexpr int WIRE_SIZE = COUNT * 8;

    // Mask, or the first identifier of a range.
    uint32_t m_nFirst = 0;
    // Value, or the last identifier of a range.
    uint32_t m_nSecond = 0;

    bool operator==(const CCANFilterEntry& o) const { return m_nFirst == o.m_nFirst && m_nSecond == o.m_nSecond; }
    bool operator!=(const CCANFilterEntry& o) const { return !(*this == o); }
};
