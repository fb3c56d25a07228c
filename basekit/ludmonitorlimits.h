// Bounds of the remote trace monitor's numbers from Trace.ini: a slot count,
// a listening count and a port that a slip of the pen or a hostile file made
// absurd are cut to what the monitor can serve, and the cut is named.
//
// Notes: every slot can hold a connection with three threads and a few
// descriptors. A few dozen are more clients than a trace monitor ever has;
// thousands would take the program's own threads and descriptors (its trace
// file among them), and billions cannot be allocated at all.
#pragma once

#include <cstdint>
#include <string>

// The most monitor clients served at one time.
constexpr uint32_t MAX_MONITOR_CONNECTIONS = 32;

struct SLudMonitorNumbers
{
    uint32_t m_nMaxConnections = 0;
    uint32_t m_nReserveConnections = 0;
    uint16_t m_nPort = 0;
    // Each number that was not used as read, "Key=read value, verwendet wird used value",
    // joined by "; "; empty when every number was used as read.
    std::string m_strCorrections;
};

// What the monitor uses for the numbers read: at most MAX_MONITOR_CONNECTIONS
// slots, no more listening than slots, and the low 16 bits of the port.
SLudMonitorNumbers BoundMonitorNumbers(uint32_t nMaxConnections, uint32_t nReserveConnections, int32_t nPort);
