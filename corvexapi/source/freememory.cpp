// The computer's available physical memory, for the script queues that stop
// taking messages when memory runs out.
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>

#include "flatinterface.h"

namespace
{
// MemAvailable of /proc/meminfo in kilobytes; false when the kernel has none.
bool ReadMemAvailable(uint64_t& nKilobytes)
{
    FILE* pFile = std::fopen("/proc/meminfo", "re");
    if (pFile == nullptr)
    {
        return false;
    }
    char szLine[128];
    bool bFound = false;
    while (!bFound && std::fgets(szLine, sizeof(szLine), pFile) != nullptr)
    {
        unsigned long long nValue = 0;
        if (std::sscanf(szLine, "MemAvailable: %llu kB", &nValue) == 1)
        {
            nKilobytes = nValue;
            bFound = true;
        }
    }
    std::fclose(pFile);
    return bFound;
}
}  // namespace

uint64_t GetFreeMemoryKB()
{
    uint64_t nKilobytes = 0;
    if (ReadMemAvailable(nKilobytes))
    {
        return nKilobytes;
    }
    struct sysinfo oInfo;
    std::memset(&oInfo, 0, sizeof(oInfo));
    if (sysinfo(&oInfo) != 0)
    {
        return 0;
    }
    return (uint64_t(oInfo.freeram) + uint64_t(oInfo.bufferram)) * oInfo.mem_unit / 1024;
}
