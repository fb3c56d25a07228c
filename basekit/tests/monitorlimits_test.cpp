// Bounds of the remote trace monitor's numbers from Trace.ini.
#include <gtest/gtest.h>

#include <string>

#include "ludmonitorlimits.h"

TEST(MonitorLimits, AbsurdNumbersAreCutAndNamedWithTheValueUsed)
{
    // Each case pairs the three numbers as read from the file with the values expected to be used
    // and the correction text expected for them; an empty text means nothing was changed.
    struct Case
    {
        uint32_t nMax;
        uint32_t nReserve;
        int32_t nPort;
        uint32_t nUsedMax;
        uint32_t nUsedReserve;
        uint16_t nUsedPort;
        const char* pszCorrections;
    };
    // Reserve is bounded by the maximum after that has been cut, not by the value read: 2000 and
    // 2000 become 32 and 32, while 2 and 2000 become 2 and 2. Several corrections are joined with
    // "; " in the order MaxConnections, ReserveConnections, Port.
    const Case kCases[] = {
        // Used as read.
        {2, 1, 15000, 2, 1, 15000, ""},
        {0, 0, 0, 0, 0, 0, ""},
        {MAX_MONITOR_CONNECTIONS, MAX_MONITOR_CONNECTIONS, 65535, 32, 32, 65535, ""},
        // Too many slots; -1 in the file reads as 4294967295.
        {4294967295u, 1, 15000, 32, 1, 15000, "MaxConnections=4294967295, verwendet wird 32"},
        {100000000u, 1, 15000, 32, 1, 15000, "MaxConnections=100000000, verwendet wird 32"},
        {33, 0, 15000, 32, 0, 15000, "MaxConnections=33, verwendet wird 32"},
        // No more listening than slots.
        {2, 2000, 15000, 2, 2, 15000, "ReserveConnections=2000, verwendet wird 2"},
        {2, 3, 15000, 2, 2, 15000, "ReserveConnections=3, verwendet wird 2"},
        {0, 1, 15000, 0, 0, 15000, "ReserveConnections=1, verwendet wird 0"},
        {2000, 2000, 15000, 32, 32, 15000,
         "MaxConnections=2000, verwendet wird 32; ReserveConnections=2000, verwendet wird 32"},
        // The port's low 16 bits.
        {2, 1, 70000, 2, 1, 4464, "Port=70000, verwendet wird 4464"},
        {2, 1, -1, 2, 1, 65535, "Port=-1, verwendet wird 65535"},
        {2, 1, -25536, 2, 1, 40000, "Port=-25536, verwendet wird 40000"},
        {2, 1, 65536, 2, 1, 0, "Port=65536, verwendet wird 0"},
        {4294967295u, 4294967295u, 2147483647, 32, 32, 65535,
         "MaxConnections=4294967295, verwendet wird 32; ReserveConnections=4294967295, verwendet wird 32; "
         "Port=2147483647, verwendet wird 65535"},
    };
    for (const Case& c : kCases)
    {
        // The three read numbers name the case in a failure message.
        SCOPED_TRACE(std::to_string(c.nMax) + ", " + std::to_string(c.nReserve) + ", " + std::to_string(c.nPort));
        // The port keeps its low 16 bits: 70000 - 65536 = 4464, -1 + 65536 = 65535, -25536 + 65536
        // = 40000, and 2147483647 is 0x7FFFFFFF, which leaves 0xFFFF = 65535.
        const SLudMonitorNumbers oNumbers = BoundMonitorNumbers(c.nMax, c.nReserve, c.nPort);
        EXPECT_EQ(oNumbers.m_nMaxConnections, c.nUsedMax);
        EXPECT_EQ(oNumbers.m_nReserveConnections, c.nUsedReserve);
        EXPECT_EQ(oNumbers.m_nPort, c.nUsedPort);
        EXPECT_EQ(oNumbers.m_strCorrections, c.pszCorrections);
    }
}
