// Stand-in gateway tool: the options of the CAN port (initial settings and
// the bus traffic generator), taken out of the command line before the
// common options are parsed.
//
// Notes: "--name value" and "--name=value" as for the common options; the
// switches (--monitor, --confirm-data, --timestamps, --canopen, --refuse-open)
// take no value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvexsimcantraffic.h"

class CCorvexSimCANOptions
{
public:
    bool m_bMonitor = false;
    bool m_bConfirmData = false;
    bool m_bTimestamps = false;
    bool m_bCANopen = false;
    uint32_t m_nBaudrate = 250000;
    // OPEN answered "maximum number of connections reached".
    bool m_bRefuseOpen = false;
    // SET_GLOBALS with these baud rates is answered "CAN no valid baudrate".
    std::vector<uint32_t> m_oRefusedBaudrates;
    // The generator runs when m_bTraffic is set (--bus-rate or --bus-count given).
    bool m_bTraffic = false;
    CCorvexSimCANTraffic m_oTraffic;

    // Removes the options it knows from oArguments and takes their values.
    // False with a message in strError on a bad or missing value.
    bool Extract(std::vector<std::string>& oArguments, std::string& strError);

    static std::string Usage();
};
