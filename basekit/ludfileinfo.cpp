// Times, size and attribute bits of a file, from statx (or stat where the
// kernel has no statx).
#include "ludfileinfo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "ludpath.h"

namespace
{
// Calendar fields of a UTC time stamp, without any zone shift.
CLudTime ToTime(int64_t nSeconds, uint32_t nNanoseconds)
{
    const time_t nTime = static_cast<time_t>(nSeconds);
    struct tm oFields;
    if (gmtime_r(&nTime, &oFields) == nullptr)
    {
        return CLudTime();
    }
    CLudTime oTime;
    // tm counts months from 0 and years from 1900; the nanoseconds split into three parts, e.g.
    // 123456789 ns gives 123 ms, 456 µs and 789 ns.
    oTime.Set(oFields.tm_mday, oFields.tm_mon + 1, oFields.tm_year + 1900, oFields.tm_hour, oFields.tm_min,
              oFields.tm_sec, static_cast<int32_t>(nNanoseconds / 1000000),
              static_cast<int32_t>(nNanoseconds / 1000 % 1000), static_cast<int32_t>(nNanoseconds % 1000));
    return oTime;
}

bool IsHiddenName(const char* pszPath)
{
    // "dir/" names dir: look at the last part that is not empty.
    std::string strPath = pszPath;
    // Trailing separators are stripped but one character is kept, so "a/.x//" becomes "a/.x" and a
    // lone "/" survives.
    while (strPath.size() > 1 && IsSeparator(strPath.back()))
    {
        strPath.pop_back();
    }
    const std::string strName = GetFileNamePart(strPath);
    // Any name of two or more characters starting with a dot counts, except "..": ".x" is hidden,
    // while "." and ".." are not.
    return strName.size() > 1 && strName[0] == '.' && strName != "..";
}

struct SStatus
{
    uint32_t nMode = 0;
    uint64_t nSize = 0;
    bool bHasBirth = false;
    int64_t anSeconds[3] = {};  // birth, modification, access
    uint32_t anNanoseconds[3] = {};
};

bool ReadStatus(const char* pszPath, SStatus& oStatus)
{
    struct statx oStatx;
    // Asks for the birth time beside the basic fields; stx_mask then says whether the file system
    // actually supplied it.
    if (statx(AT_FDCWD, pszPath, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &oStatx) == 0)
    {
        oStatus.nMode = oStatx.stx_mode;
        oStatus.nSize = oStatx.stx_size;
        oStatus.bHasBirth = (oStatx.stx_mask & STATX_BTIME) != 0;
        const statx_timestamp* apTimes[3] = {&oStatx.stx_btime, &oStatx.stx_mtime, &oStatx.stx_atime};
        for (int i = 0; i < 3; ++i)
        {
            // Index 0 is birth, 1 modification, 2 access, in the order SStatus documents.
            oStatus.anSeconds[i] = apTimes[i]->tv_sec;
            oStatus.anNanoseconds[i] = apTimes[i]->tv_nsec;
        }
        return true;
    }
    // Only a kernel without statx falls back to stat; any other failure, such as a missing path,
    // ends the lookup here.
    if (errno != ENOSYS)
    {
        return false;
    }
    // stat has no birth time, so bHasBirth stays false and slot 0 is left at zero.
    struct stat oStat;
    if (stat(pszPath, &oStat) != 0)
    {
        return false;
    }
    oStatus.nMode = oStat.st_mode;
    oStatus.nSize = static_cast<uint64_t>(oStat.st_size);
    oStatus.anSeconds[1] = oStat.st_mtim.tv_sec;
    oStatus.anNanoseconds[1] = static_cast<uint32_t>(oStat.st_mtim.tv_nsec);
    oStatus.anSeconds[2] = oStat.st_atim.tv_sec;
    oStatus.anNanoseconds[2] = static_cast<uint32_t>(oStat.st_atim.tv_nsec);
    return true;
}
}  // namespace

bool GetFileInfo(const char* pszPath, CLudFileInfo& oInfo)
{
    SStatus oStatus;
    // Returning before any field is written leaves oInfo as the caller passed it.
    if (pszPath == nullptr || !ReadStatus(pszPath, oStatus))
    {
        return false;
    }

    const bool bDirectory = S_ISDIR(oStatus.nMode);
    uint32_t nAttributes = 0;
    // Only the owner's write bit is tested, whoever the calling user is.
    if ((oStatus.nMode & S_IWUSR) == 0)
    {
        nAttributes |= LUD_FILE_ATTRIBUTE_READONLY;
    }
    if (IsHiddenName(pszPath))
    {
        nAttributes |= LUD_FILE_ATTRIBUTE_HIDDEN;
    }
    if (bDirectory)
    {
        nAttributes |= LUD_FILE_ATTRIBUTE_DIRECTORY;
    }
    oInfo.m_nAttributes = nAttributes;
    oInfo.m_nSize = bDirectory ? 0 : oStatus.nSize;

    oInfo.m_oLastWriteTime = ToTime(oStatus.anSeconds[1], oStatus.anNanoseconds[1]);
    oInfo.m_oCreationTime =
        oStatus.bHasBirth ? ToTime(oStatus.anSeconds[0], oStatus.anNanoseconds[0]) : CLudTime();
    oInfo.m_oLastAccessTime = ToTime(oStatus.anSeconds[2], oStatus.anNanoseconds[2]);
    // A missing birth time or one that does not convert to a valid time falls back to the last
    // write time; access time does the same.
    if (!oInfo.m_oCreationTime.IsValid())
    {
        oInfo.m_oCreationTime = oInfo.m_oLastWriteTime;
    }
    if (!oInfo.m_oLastAccessTime.IsValid())
    {
        oInfo.m_oLastAccessTime = oInfo.m_oLastWriteTime;
    }
    return true;
}
