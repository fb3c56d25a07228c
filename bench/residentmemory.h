// Benchmark helper: the process's resident memory, to show that a receive
// path at full rate does not grow it.
#pragma once

#include <fstream>
#include <string>

// VmRSS of /proc/self/status in KiB, -1 when it cannot be read.
inline long ResidentKiB()
{
    std::ifstream oStatus("/proc/self/status");
    std::string strLine;
    while (std::getline(oStatus, strLine))
    {
        if (strLine.rfind("VmRSS:", 0) == 0)
        {
            return std::stol(strLine.substr(6));
        }
    }
    return -1;
}
