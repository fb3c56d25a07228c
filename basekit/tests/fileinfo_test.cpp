// Tests of GetFileInfo on real files in a scratch directory: times set with
// utimensat, sizes, derived attribute bits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "file_test_dir.h"
#include "ludfileinfo.h"

namespace
{
// Each test gets its own scratch directory, which is removed with the fixture.
class FileInfoTest : public ::testing::Test
{
protected:
    // Asserting here stops the test before its body if no scratch directory could be made.
    void SetUp() override { ASSERT_TRUE(m_oDir.IsValid()); }

    std::string Path(const char* pszName) const { return m_oDir.Path(pszName); }

    CFileTestDir m_oDir;
};

// Tick count of a Unix time stamp: 10 ns ticks from 01.01.0000.
int64_t ExpectedTicks(int64_t nSeconds, int64_t nNanoseconds)
{
    // One second is 100000000 ticks, and nanoseconds are cut rather than rounded. For example, 1 s
    // and 789 ns give TICKS_1970 + 100000000 + 78.
    return CLudTime::TICKS_1970 + nSeconds * 100000000 + nNanoseconds / 10;
}

timespec UtcStamp(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, long nNanoseconds)
{
    struct tm oFields = {};
    oFields.tm_year = nYear - 1900;
    oFields.tm_mon = nMonth - 1;
    oFields.tm_mday = nDay;
    oFields.tm_hour = nHour;
    oFields.tm_min = nMinute;
    oFields.tm_sec = nSecond;
    // timegm reads the fields as UTC, so the stamp does not depend on the test machine's TZ.
    return timespec{timegm(&oFields), nNanoseconds};
}
}  // namespace

TEST_F(FileInfoTest, TimesAreUtcCalendarFieldsWithoutZoneShift)
{
    m_oDir.WriteFile("f", "x");
    const timespec aTimes[2] = {
        UtcStamp(2021, 3, 4, 5, 6, 7, 123456789),  // access
        UtcStamp(1999, 12, 31, 23, 59, 58, 500),   // modification
    };
    // Access time comes first and modification time second. Flags 0 follows links, and the times
    // keep their nanoseconds.
    ASSERT_EQ(utimensat(AT_FDCWD, Path("f").c_str(), aTimes, 0), 0);

    CLudFileInfo oInfo;
    ASSERT_TRUE(GetFileInfo(Path("f").c_str(), oInfo));

    const CLudTime& oWrite = oInfo.m_oLastWriteTime;
    EXPECT_TRUE(oWrite.IsValid());
    // The last write time is the modification stamp, aTimes[1].
    EXPECT_EQ(oWrite.GetTicks(), ExpectedTicks(aTimes[1].tv_sec, aTimes[1].tv_nsec));
    EXPECT_EQ(oWrite.GetYear(), 1999);
    EXPECT_EQ(oWrite.GetMonth(), 12);
    EXPECT_EQ(oWrite.GetDay(), 31);
    EXPECT_EQ(oWrite.GetHour(), 23);
    EXPECT_EQ(oWrite.GetMinute(), 59);
    EXPECT_EQ(oWrite.GetSecond(), 58);
    EXPECT_EQ(oWrite.GetNanosecond(), 500);

    const CLudTime& oAccess = oInfo.m_oLastAccessTime;
    EXPECT_TRUE(oAccess.IsValid());
    EXPECT_EQ(oAccess.GetTicks(), ExpectedTicks(aTimes[0].tv_sec, aTimes[0].tv_nsec));
    EXPECT_EQ(oAccess.GetHour(), 5);
    // 123456789 ns splits into 123 ms, 456 µs and 789 ns.
    EXPECT_EQ(oAccess.GetMillisecond(), 123);
    EXPECT_EQ(oAccess.GetMicrosecond(), 456);
    // Ticks are 10 ns: the last digit is dropped.
    EXPECT_EQ(oAccess.GetNanosecond(), 780);
}

TEST_F(FileInfoTest, CreationTimeIsTheBirthTimeOrElseTheLastWriteTime)
{
    m_oDir.WriteFile("f", "x");
    const timespec aTimes[2] = {UtcStamp(2020, 1, 1, 0, 0, 0, 0), UtcStamp(2001, 2, 3, 4, 5, 6, 0)};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("f").c_str(), aTimes, 0), 0);

    CLudFileInfo oInfo;
    ASSERT_TRUE(GetFileInfo(Path("f").c_str(), oInfo));
    EXPECT_TRUE(oInfo.m_oCreationTime.IsValid());

    struct statx oStatx;
    // Birth time is asked for on its own. A file system that cannot supply it leaves STATX_BTIME
    // clear in stx_mask, which chooses the branch below.
    ASSERT_EQ(statx(AT_FDCWD, Path("f").c_str(), 0, STATX_BTIME, &oStatx), 0);
    if ((oStatx.stx_mask & STATX_BTIME) != 0)
    {
        EXPECT_EQ(oInfo.m_oCreationTime.GetTicks(), ExpectedTicks(oStatx.stx_btime.tv_sec, oStatx.stx_btime.tv_nsec));
    }
    else
    {
        EXPECT_EQ(oInfo.m_oCreationTime, oInfo.m_oLastWriteTime);
    }
}

TEST_F(FileInfoTest, SizeCountsBytesBeyondFourGigabytes)
{
    m_oDir.WriteFile("empty", "");
    m_oDir.WriteFile("small", std::string(12345, 'a'));
    m_oDir.WriteFile("big", "");
    // 5 GiB + 7 is 5368709127 bytes, past what a 32-bit count holds; truncate lengthens the empty
    // file without the test writing any data.
    const int64_t nBig = (5LL << 30) + 7;
    ASSERT_EQ(truncate(Path("big").c_str(), nBig), 0);
    m_oDir.MakeDirectory("dir");
    m_oDir.WriteFile("dir/inside", std::string(100, 'b'));
    // The target "small" is resolved beside the link. The expected 12345 shows the link is
    // followed, since the link's own size would be 5 bytes, the length of "small".
    ASSERT_EQ(symlink("small", Path("link").c_str()), 0);

    const struct
    {
        const char* pszName;
        uint64_t nSize;
    } kCases[] = {
        {"empty", 0}, {"small", 12345}, {"big", static_cast<uint64_t>(nBig)}, {"dir", 0}, {"link", 12345},
    };
    for (const auto& oCase : kCases)
    {
        CLudFileInfo oInfo;
        ASSERT_TRUE(GetFileInfo(Path(oCase.pszName).c_str(), oInfo)) << oCase.pszName;
        EXPECT_EQ(oInfo.m_nSize, oCase.nSize) << oCase.pszName;
    }
}

TEST_F(FileInfoTest, AttributeBitsFollowModeNameAndKind)
{
    m_oDir.WriteFile("plain", "");
    m_oDir.WriteFile("locked", "");
    // 0444 clears every write bit, which is what the read-only case expects.
    ASSERT_EQ(chmod(Path("locked").c_str(), 0444), 0);
    m_oDir.WriteFile(".hidden", "");
    m_oDir.MakeDirectory("dir");
    m_oDir.MakeDirectory(".hdir");
    m_oDir.MakeDirectory("rodir");
    ASSERT_EQ(chmod(Path("rodir").c_str(), 0555), 0);

    const struct
    {
        const char* pszName;
        // The cases expect trailing slashes to be ignored, a leading dot of the last name to mean
        // hidden except for "..", and "dir/.." to be the scratch directory itself.
        uint32_t nAttributes;
    } kCases[] = {
        {"plain", 0},
        {"locked", LUD_FILE_ATTRIBUTE_READONLY},
        {".hidden", LUD_FILE_ATTRIBUTE_HIDDEN},
        {"dir", LUD_FILE_ATTRIBUTE_DIRECTORY},
        {"dir/", LUD_FILE_ATTRIBUTE_DIRECTORY},
        {".hdir/", LUD_FILE_ATTRIBUTE_HIDDEN | LUD_FILE_ATTRIBUTE_DIRECTORY},
        {"rodir", LUD_FILE_ATTRIBUTE_READONLY | LUD_FILE_ATTRIBUTE_DIRECTORY},
        {"dir/..", LUD_FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const auto& oCase : kCases)
    {
        CLudFileInfo oInfo;
        ASSERT_TRUE(GetFileInfo(Path(oCase.pszName).c_str(), oInfo)) << oCase.pszName;
        EXPECT_EQ(oInfo.m_nAttributes, oCase.nAttributes) << oCase.pszName;
    }
    // Gives the directory its write bits back before the scratch directory is removed.
    ASSERT_EQ(chmod(Path("rodir").c_str(), 0755), 0);
}

TEST_F(FileInfoTest, MissingPathGivesFalseAndLeavesTheInfo)
{
    CLudFileInfo oInfo;
    // Preset values show whether a failing call writes into the info.
    oInfo.m_nSize = 77;
    oInfo.m_nAttributes = 0x20;
    EXPECT_FALSE(GetFileInfo(Path("missing").c_str(), oInfo));
    // A trailing slash on a missing name fails as well, as do the empty path and a null pointer
    // below.
    EXPECT_FALSE(GetFileInfo(Path("missing/").c_str(), oInfo));
    EXPECT_FALSE(GetFileInfo("", oInfo));
    EXPECT_FALSE(GetFileInfo(nullptr, oInfo));
    EXPECT_EQ(oInfo.m_nSize, 77u);
    EXPECT_EQ(oInfo.m_nAttributes, 0x20u);
}
