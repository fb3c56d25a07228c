// Test aid: counts read from /proc/self.
#include "processcounts.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace
{
// Entries of the directory other than "." and "..".
size_t CountEntries(const char* pszDirectory)
{
    DIR* poDir = opendir(pszDirectory);
    if (poDir == nullptr)
    {
        return 0;
    }
    size_t nCount = 0;
    while (const dirent* poEntry = readdir(poDir))
    {
        if (poEntry->d_name[0] != '.')
        {
            ++nCount;
        }
    }
    closedir(poDir);
    return nCount;
}
}  // namespace

size_t CountThreads()
{
    return CountEntries("/proc/self/task");
}

size_t CountDescriptors()
{
    // The directory's own descriptor is among the entries while they are read.
    const size_t nEntries = CountEntries("/proc/self/fd");
    return nEntries > 0 ? nEntries - 1 : 0;
}

size_t ResidentKiB()
{
    std::ifstream oStatus("/proc/self/status");
    std::string strLine;
    while (std::getline(oStatus, strLine))
    {
        if (strLine.rfind("VmRSS:", 0) == 0)
        {
            return std::stoul(strLine.substr(6));
        }
    }
    return 0;
}
