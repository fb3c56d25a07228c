// Tests of the file object and the free file functions on real files in a
// scratch directory.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "file_test_dir.h"
#include "filesizelimit.h"
#include "ludfile.h"

namespace
{
// Each test works in its own scratch directory from CFileTestDir; SetUp stops the test if that
// could not be made.
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_oDir.IsValid()); }

    std::string Path(const char* pszName) const { return m_oDir.Path(pszName); }

    CFileTestDir m_oDir;
};

bool IsDescriptorOpen(int nHandle)
{
    // F_GETFD fails on a descriptor that is not open, so -1 means closed.
    return fcntl(nHandle, F_GETFD) != -1;
}

int CountOpenDescriptors()
{
    int nCount = 0;
    // Counts entries of /proc/self/fd: the listing's own descriptor and the "." and ".." entries
    // add a constant, so callers compare counts only with each other; -1 when /proc cannot be
    // opened.
    DIR* poDirectory = opendir("/proc/self/fd");
    if (poDirectory == nullptr)
    {
        return -1;
    }
    while (readdir(poDirectory) != nullptr)
    {
        ++nCount;
    }
    closedir(poDirectory);
    return nCount;
}

std::string ReadAll(CLudFile& oFile)
{
    // Sizes the buffer by GetLength, rewinds, reads once and trims to what Read returned, leaving
    // the position after the bytes read.
    std::string strContent(static_cast<size_t>(oFile.GetLength()), '\0');
    oFile.SeekToBegin();
    strContent.resize(oFile.Read(strContent.data(), strContent.size()));
    return strContent;
}
}  // namespace

TEST_F(FileTest, WrittenBytesReadBackAfterSeekToBegin)
{
    const std::string strPath = Path("data.bin");
    CLudFile oFile(strPath.c_str(), CLudFile::MODE_READ_WRITE | CLudFile::MODE_CREATE);
    ASSERT_TRUE(oFile.IsOpen()) << oFile.GetLastError();

    // The explicit length keeps the bytes after the embedded NUL.
    const std::string strData("ab\0cd\xff", 6);
    ASSERT_TRUE(oFile.Write(strData.data(), strData.size()));
    // Write advances the position by the six bytes, and SeekToBegin returns the new position.
    EXPECT_EQ(oFile.GetPosition(), 6);
    EXPECT_EQ(oFile.SeekToBegin(), 0);

    char acBuffer[16] = {};
    // A buffer larger than the file gets only the six bytes there are.
    EXPECT_EQ(oFile.Read(acBuffer, sizeof(acBuffer)), 6u);
    EXPECT_EQ(std::string(acBuffer, 6), strData);
    EXPECT_TRUE(oFile.Flush());
    EXPECT_TRUE(oFile.Close());
    // Read back through the fixture after Close, the file holds exactly the bytes written.
    EXPECT_EQ(m_oDir.ReadFile("data.bin"), strData);
}

TEST_F(FileTest, OpenFlagsDecideCreationAndTruncation)
{
    struct Case
    {
        const char* pszLabel;
        uint32_t nFlags;
        bool bExisting;
        bool bOpens;
        uint32_t nError;
        const char* pszContentAfter;  // null: the file must not exist
    };
    // Without MODE_CREATE a missing file fails with ENOENT, MODE_NO_TRUNCATE alone creating
    // nothing; with it a missing file is made and an existing one emptied unless MODE_NO_TRUNCATE
    // is added; share bits do not stop a read.
    const Case kCases[] = {
        {"read existing", CLudFile::MODE_READ, true, true, 0, "old"},
        {"read missing", CLudFile::MODE_READ, false, false, ENOENT, nullptr},
        {"write existing keeps", CLudFile::MODE_WRITE, true, true, 0, "old"},
        {"write missing", CLudFile::MODE_WRITE, false, false, ENOENT, nullptr},
        {"no-truncate alone creates nothing", CLudFile::MODE_WRITE | CLudFile::MODE_NO_TRUNCATE, false, false,
         ENOENT, nullptr},
        {"create truncates", CLudFile::MODE_WRITE | CLudFile::MODE_CREATE, true, true, 0, ""},
        {"create makes", CLudFile::MODE_WRITE | CLudFile::MODE_CREATE, false, true, 0, ""},
        {"create keeps with no-truncate",
         CLudFile::MODE_READ_WRITE | CLudFile::MODE_CREATE | CLudFile::MODE_NO_TRUNCATE, true, true, 0, "old"},
        {"create makes with no-truncate", CLudFile::MODE_WRITE | CLudFile::MODE_CREATE | CLudFile::MODE_NO_TRUNCATE,
         false, true, 0, ""},
        {"read with share bits", CLudFile::MODE_READ | CLudFile::SHARE_DENY_WRITE, true, true, 0, "old"},
    };
    int nIndex = 0;
    for (const Case& oCase : kCases)
    {
        SCOPED_TRACE(oCase.pszLabel);
        // Each case gets its own file f0, f1 and so on, so no case sees a file an earlier one
        // left.
        const std::string strName = "f" + std::to_string(nIndex++);
        if (oCase.bExisting)
        {
            m_oDir.WriteFile(strName, "old");
        }
        CLudFile oFile;
        EXPECT_EQ(oFile.Open(m_oDir.Path(strName).c_str(), oCase.nFlags), oCase.bOpens);
        EXPECT_EQ(oFile.IsOpen(), oCase.bOpens);
        // The last error is the errno value as a uint32_t and is 0 after a successful Open.
        EXPECT_EQ(oFile.GetLastError(), oCase.nError);
        oFile.Close();
        if (oCase.pszContentAfter == nullptr)
        {
            EXPECT_FALSE(FileExists(m_oDir.Path(strName).c_str()));
        }
        else
        {
            EXPECT_EQ(m_oDir.ReadFile(strName), oCase.pszContentAfter);
        }
    }
}

TEST_F(FileTest, AccessModeLimitsReadAndWrite)
{
    m_oDir.WriteFile("ro", "12345");
    CLudFile oReader(Path("ro").c_str(), CLudFile::MODE_READ);
    ASSERT_TRUE(oReader.IsOpen());
    // Writing through a read-only handle fails with EBADF and leaves the file unchanged.
    EXPECT_FALSE(oReader.Write("x", 1));
    EXPECT_EQ(oReader.GetLastError(), static_cast<uint32_t>(EBADF));
    EXPECT_EQ(m_oDir.ReadFile("ro"), "12345");

    CLudFile oWriter(Path("ro").c_str(), CLudFile::MODE_WRITE);
    ASSERT_TRUE(oWriter.IsOpen());
    char acBuffer[8];
    // Read reports a failure as 0 bytes, like the end of a file; only GetLastError tells the two
    // apart.
    EXPECT_EQ(oWriter.Read(acBuffer, sizeof(acBuffer)), 0u);
    EXPECT_EQ(oWriter.GetLastError(), static_cast<uint32_t>(EBADF));
}

TEST_F(FileTest, NoInheritBitSetsCloseOnExec)
{
    m_oDir.WriteFile("f", "x");
    for (const bool bNoInherit : {false, true})
    {
        SCOPED_TRACE(bNoInherit);
        const uint32_t nFlags = CLudFile::MODE_READ | (bNoInherit ? CLudFile::MODE_NO_INHERIT : 0u);
        CLudFile oFile(Path("f").c_str(), nFlags);
        ASSERT_TRUE(oFile.IsOpen());
        // F_GETFD reads the descriptor flags; FD_CLOEXEC must be set exactly when MODE_NO_INHERIT
        // was given.
        const int nDescriptorFlags = fcntl(oFile.GetHandle(), F_GETFD);
        ASSERT_NE(nDescriptorFlags, -1);
        EXPECT_EQ((nDescriptorFlags & FD_CLOEXEC) != 0, bNoInherit);
    }
}

TEST_F(FileTest, AccessValueThreeIsACallerErrorAndGivesNoAccess)
{
    m_oDir.WriteFile("f", "content");
    CLudFile oFile;
    bool bOpened = false;
    // In debug builds Open must abort with an assertion message containing "false"; in NDEBUG
    // builds EXPECT_DEBUG_DEATH just runs the statement, so bOpened holds Open's result.
    EXPECT_DEBUG_DEATH(bOpened = oFile.Open(Path("f").c_str(), 3), "false");
#ifdef NDEBUG
    // Without the debug check the file opens, but can be neither read nor written.
    ASSERT_TRUE(bOpened);
    // The handle allows neither direction, so Read returns 0 with an error set and Write fails,
    // leaving the content as it was.
    char acBuffer[4];
    EXPECT_EQ(oFile.Read(acBuffer, sizeof(acBuffer)), 0u);
    EXPECT_NE(oFile.GetLastError(), 0u);
    EXPECT_FALSE(oFile.Write("x", 1));
    EXPECT_EQ(m_oDir.ReadFile("f"), "content");
#else
    (void)bOpened;
#endif
}

TEST_F(FileTest, ShareValueAboveDenyNoneIsACallerError)
{
    m_oDir.WriteFile("f", "content");
    CLudFile oFile;
    bool bOpened = false;
    // The extra bits form a share value the debug check rejects; in NDEBUG builds the file still
    // opens and reads normally.
    EXPECT_DEBUG_DEATH(bOpened = oFile.Open(Path("f").c_str(), CLudFile::MODE_READ | 0x50), "false");
#ifdef NDEBUG
    ASSERT_TRUE(bOpened);
    EXPECT_EQ(ReadAll(oFile), "content");
#else
    (void)bOpened;
#endif
}

TEST_F(FileTest, OperationsWithoutAFileFailWithBadHandle)
{
    CLudFile oFile;
    char acBuffer[4] = {};
    const uint32_t nBad = static_cast<uint32_t>(EBADF);
    // ERROR_NO_HANDLE is EBADF, so both names test for the same value.
    EXPECT_EQ(CLudFile::ERROR_NO_HANDLE, nBad);

    // Close with nothing open returns false but sets no error, unlike the other operations.
    EXPECT_FALSE(oFile.Close());
    EXPECT_EQ(oFile.GetLastError(), 0u);

    EXPECT_EQ(oFile.Read(acBuffer, sizeof(acBuffer)), 0u);
    EXPECT_EQ(oFile.GetLastError(), nBad);

    // Each operation runs on a fresh object, so the EBADF seen is its own and not one left by an
    // earlier call; each lambda returns true when the call reported failure.
    const struct
    {
        const char* pszLabel;
        bool (*pfnFails)(CLudFile&);
    } kOperations[] = {
        {"Write", [](CLudFile& o) { return !o.Write("x", 1); }},
        {"Seek", [](CLudFile& o) { return o.Seek(5, CLudFile::ORIGIN_BEGIN) == 0; }},
        {"GetLength", [](CLudFile& o) { return o.GetLength() == 0; }},
        {"GetPosition", [](CLudFile& o) { return o.GetPosition() == 0; }},
        {"SetLength", [](CLudFile& o) { return !o.SetLength(10); }},
        {"Flush", [](CLudFile& o) { return !o.Flush(); }},
    };
    // Without a handle, Seek, GetLength and GetPosition report failure as 0, whereas a rejected
    // Seek on an open file returns -1.
    for (const auto& oOperation : kOperations)
    {
        CLudFile oEmpty;
        EXPECT_TRUE(oOperation.pfnFails(oEmpty)) << oOperation.pszLabel;
        EXPECT_EQ(oEmpty.GetLastError(), nBad) << oOperation.pszLabel;
    }
}

TEST_F(FileTest, EmptyRequestsTransferNothingAndKeepTheError)
{
    CLudFile oFile(Path("f").c_str(), CLudFile::MODE_READ_WRITE | CLudFile::MODE_CREATE);
    ASSERT_TRUE(oFile.IsOpen());
    char acBuffer[4];
    // A zero size or a null buffer moves no bytes: Read gives 0, Write returns false, and neither
    // counts as an error.
    EXPECT_EQ(oFile.Read(acBuffer, 0), 0u);
    EXPECT_EQ(oFile.Read(nullptr, 4), 0u);
    EXPECT_FALSE(oFile.Write("x", 0));
    EXPECT_FALSE(oFile.Write(nullptr, 1));
    EXPECT_EQ(oFile.GetLastError(), 0u);
    // No write went through, so the new file is still empty.
    EXPECT_EQ(oFile.GetLength(), 0);
}

TEST_F(FileTest, SeekOriginsAndFailures)
{
    m_oDir.WriteFile("f", "0123456789");
    CLudFile oFile(Path("f").c_str(), CLudFile::MODE_READ);
    ASSERT_TRUE(oFile.IsOpen());

    // Each row seeks, then reads one byte, and that read moves the position on by one, which the
    // next row's relative seek builds on.
    const struct
    {
        int64_t nDistance;
        uint32_t nOrigin;
        int64_t nExpected;
        char cAtPosition;  // the byte read there, or 0 past the end
    } kCases[] = {
        {3, CLudFile::ORIGIN_BEGIN, 3, '3'},
        // Reading one byte moved the position to 4.
        {2, CLudFile::ORIGIN_CURRENT, 6, '6'},
        {-4, CLudFile::ORIGIN_END, 6, '6'},
        {0, CLudFile::ORIGIN_END, 10, 0},
        {5, 7, 5, '5'},  // an unknown origin counts as the beginning
        {20, CLudFile::ORIGIN_BEGIN, 20, 0},
    };
    // Rows run in order: after row one the read leaves position 4, so CURRENT plus 2 gives 6; END
    // minus 4 on the 10 bytes also gives 6; 20 lies past the end and is accepted, but the read
    // there finds nothing.
    for (const auto& oCase : kCases)
    {
        SCOPED_TRACE(oCase.nExpected);
        EXPECT_EQ(oFile.Seek(oCase.nDistance, oCase.nOrigin), oCase.nExpected);
        char c = 0;
        EXPECT_EQ(oFile.Read(&c, 1), oCase.cAtPosition != 0 ? 1u : 0u);
        EXPECT_EQ(c, oCase.cAtPosition);
    }

    // A seek before the start is refused with EINVAL and returns -1.
    EXPECT_EQ(oFile.Seek(-1, CLudFile::ORIGIN_BEGIN), -1);
    EXPECT_EQ(oFile.GetLastError(), static_cast<uint32_t>(EINVAL));
    // SeekToEnd returns the new position, which is the length, 10.
    EXPECT_EQ(oFile.SeekToEnd(), 10);
}

TEST_F(FileTest, GetLengthKeepsThePosition)
{
    m_oDir.WriteFile("f", "0123456789");
    CLudFile oFile(Path("f").c_str(), CLudFile::MODE_READ);
    ASSERT_TRUE(oFile.IsOpen());
    ASSERT_EQ(oFile.Seek(4, CLudFile::ORIGIN_BEGIN), 4);
    // GetLength reports the size without moving the position left by the seek.
    EXPECT_EQ(oFile.GetLength(), 10);
    EXPECT_EQ(oFile.GetPosition(), 4);
}

TEST_F(FileTest, ReadNearTheEndReturnsWhatIsThere)
{
    m_oDir.WriteFile("f", "0123456789");
    CLudFile oFile(Path("f").c_str(), CLudFile::MODE_READ);
    ASSERT_TRUE(oFile.IsOpen());
    oFile.Seek(6, CLudFile::ORIGIN_BEGIN);
    char acBuffer[100];
    // Asking for 100 bytes at position 6 of 10 returns the 4 that remain.
    EXPECT_EQ(oFile.Read(acBuffer, sizeof(acBuffer)), 4u);
    EXPECT_EQ(std::string(acBuffer, 4), "6789");
    // At the end Read returns 0 and sets no error, which is how end of file differs from a
    // failure.
    EXPECT_EQ(oFile.Read(acBuffer, sizeof(acBuffer)), 0u);
    EXPECT_EQ(oFile.GetLastError(), 0u);
}

TEST_F(FileTest, SetLengthGrowsShrinksAndMovesThePosition)
{
    CLudFile oFile(Path("f").c_str(), CLudFile::MODE_READ_WRITE | CLudFile::MODE_CREATE);
    ASSERT_TRUE(oFile.Write("0123456789", 10));

    ASSERT_TRUE(oFile.SetLength(100));
    EXPECT_EQ(oFile.GetLength(), 100);
    // After growing to 100, the position is reported at the new end.
    EXPECT_EQ(oFile.GetPosition(), 100);

    ASSERT_TRUE(oFile.SetLength(4));
    EXPECT_EQ(oFile.GetLength(), 4);
    // Shrinking drops the tail; ReadAll rewinds, so the position after the shrink is not checked
    // here.
    EXPECT_EQ(ReadAll(oFile), "0123");

    // A negative length is refused with EINVAL and the length stays 4.
    EXPECT_FALSE(oFile.SetLength(-1));
    EXPECT_EQ(oFile.GetLastError(), static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(oFile.GetLength(), 4);
}

TEST_F(FileTest, PositionsBeyondFourGigabytesWork)
{
    // 5 GiB plus 3 is 5368709123, beyond what 32 bits hold, so the seek and the length check
    // 64-bit offsets; the bytes skipped are never written.
    const int64_t nFar = 5LL * 1024 * 1024 * 1024 + 3;
    CLudFile oFile(Path("sparse").c_str(), CLudFile::MODE_READ_WRITE | CLudFile::MODE_CREATE);
    ASSERT_TRUE(oFile.IsOpen());
    ASSERT_EQ(oFile.Seek(nFar, CLudFile::ORIGIN_BEGIN), nFar);
    ASSERT_TRUE(oFile.Write("z", 1));
    EXPECT_EQ(oFile.GetLength(), nFar + 1);
    // One byte back from the end lands on the single byte written.
    EXPECT_EQ(oFile.Seek(-1, CLudFile::ORIGIN_END), nFar);
    char c = 0;
    EXPECT_EQ(oFile.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'z');
}

TEST_F(FileTest, ReadFromAPipeReturnsWhatIsAvailableWithoutBlocking)
{
    int anPipe[2];
    ASSERT_EQ(pipe(anPipe), 0);
    // The bytes are in the pipe before the read and the write end stays open, so Read returns the
    // 5 available rather than waiting for all 64 or seeing end of file.
    ASSERT_EQ(write(anPipe[1], "hello", 5), 5);
    {
        // The wrapping object leaves the descriptor open, so both ends are closed by hand after
        // its scope.
        CLudFile oReader(anPipe[0]);
        char acBuffer[64];
        EXPECT_EQ(oReader.Read(acBuffer, sizeof(acBuffer)), 5u);
        EXPECT_EQ(std::string(acBuffer, 5), "hello");
    }
    close(anPipe[0]);
    close(anPipe[1]);
}

TEST_F(FileTest, WrappedHandleIsLeftOpenByTheDestructor)
{
    m_oDir.WriteFile("f", "abc");
    const int nHandle = open(Path("f").c_str(), O_RDONLY);
    ASSERT_GE(nHandle, 0);
    {
        CLudFile oFile(nHandle);
        EXPECT_TRUE(oFile.IsOpen());
        EXPECT_EQ(ReadAll(oFile), "abc");
    }
    // The destructor of a wrapping object does not close the descriptor it was given.
    EXPECT_TRUE(IsDescriptorOpen(nHandle));

    // An explicit Close still closes a wrapped handle.
    CLudFile oFile(nHandle);
    EXPECT_TRUE(oFile.Close());
    EXPECT_FALSE(IsDescriptorOpen(nHandle));
    EXPECT_FALSE(oFile.IsOpen());
}

TEST_F(FileTest, DestructorClosesAnOpenedFile)
{
    // Only differences matter, since the count includes descriptors held by the listing itself and
    // by the test runner.
    const int nBefore = CountOpenDescriptors();
    {
        CLudFile oFile(Path("f").c_str(), CLudFile::MODE_WRITE | CLudFile::MODE_CREATE);
        ASSERT_TRUE(oFile.IsOpen());
        EXPECT_EQ(CountOpenDescriptors(), nBefore + 1);
    }
    EXPECT_EQ(CountOpenDescriptors(), nBefore);
}

TEST_F(FileTest, OpenAgainReleasesTheFirstFile)
{
    m_oDir.WriteFile("a", "first");
    m_oDir.WriteFile("b", "second");
    const int nBefore = CountOpenDescriptors();
    CLudFile oFile(Path("a").c_str(), CLudFile::MODE_READ);
    // Opening again closes the first file, so the count rises by one, not two.
    ASSERT_TRUE(oFile.Open(Path("b").c_str(), CLudFile::MODE_READ));
    EXPECT_EQ(CountOpenDescriptors(), nBefore + 1);
    EXPECT_EQ(ReadAll(oFile), "second");

    // A failed Open leaves no file open either.
    EXPECT_FALSE(oFile.Open(Path("missing").c_str(), CLudFile::MODE_READ));
    EXPECT_FALSE(oFile.IsOpen());
    // The count is back to its start: the file from the earlier Open was released too.
    EXPECT_EQ(CountOpenDescriptors(), nBefore);
}

TEST_F(FileTest, CloseReportsWhetherAFileWasClosed)
{
    CLudFile oFile(Path("f").c_str(), CLudFile::MODE_WRITE | CLudFile::MODE_CREATE);
    ASSERT_TRUE(oFile.IsOpen());
    const int nHandle = oFile.GetHandle();
    EXPECT_TRUE(oFile.Close());
    EXPECT_FALSE(IsDescriptorOpen(nHandle));
    EXPECT_FALSE(oFile.Close());
    // After Close the handle is INVALID_HANDLE, and a second Close returns false.
    EXPECT_EQ(oFile.GetHandle(), CLudFile::INVALID_HANDLE);
}

TEST_F(FileTest, FileNameIsOnlySetExplicitlyAndSplits)
{
    CLudFile oFile(Path("f").c_str(), CLudFile::MODE_WRITE | CLudFile::MODE_CREATE);
    // Open does not record the path it opened; the name stays empty until SetFileName.
    EXPECT_EQ(oFile.GetFileName(), "");

    oFile.SetFileName("/var/log/busvane/Trace20240101.can.log");
    EXPECT_EQ(oFile.GetFileName(), "/var/log/busvane/Trace20240101.can.log");
    // GetName is the part after the last slash and GetDirectory the part up to and including it.
    EXPECT_EQ(oFile.GetName(), "Trace20240101.can.log");
    EXPECT_EQ(oFile.GetDirectory(), "/var/log/busvane/");

    oFile.Open(Path("g").c_str(), CLudFile::MODE_WRITE | CLudFile::MODE_CREATE);
    // A later Open keeps the name set before.
    EXPECT_EQ(oFile.GetFileName(), "/var/log/busvane/Trace20240101.can.log");
}

TEST_F(FileTest, RenameMovesAFileAndNeverReplacesATarget)
{
    m_oDir.WriteFile("old", "payload");
    ASSERT_TRUE(RenameFile(Path("old").c_str(), Path("new").c_str()));
    EXPECT_FALSE(FileExists(Path("old").c_str()));
    EXPECT_EQ(m_oDir.ReadFile("new"), "payload");

    m_oDir.WriteFile("other", "keep me");
    // An existing target is never replaced: the call fails with errno EEXIST and both files keep
    // their content.
    EXPECT_FALSE(RenameFile(Path("new").c_str(), Path("other").c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(m_oDir.ReadFile("new"), "payload");
    EXPECT_EQ(m_oDir.ReadFile("other"), "keep me");

    EXPECT_FALSE(RenameFile(Path("missing").c_str(), Path("x").c_str()));
    EXPECT_FALSE(FileExists(Path("x").c_str()));
    // A missing source or a null path fails, and no target appears.
    EXPECT_FALSE(RenameFile(nullptr, Path("x").c_str()));
}

TEST_F(FileTest, RenameMovesADirectoryWithItsContent)
{
    m_oDir.MakeDirectory("d1/sub");
    m_oDir.WriteFile("d1/sub/f", "x");
    // Directories move with everything below them.
    ASSERT_TRUE(RenameFile(Path("d1").c_str(), Path("d2").c_str()));
    EXPECT_EQ(m_oDir.ReadFile("d2/sub/f"), "x");
    EXPECT_FALSE(FileExists(Path("d1").c_str()));
}

TEST_F(FileTest, RemoveDeletesFilesOnly)
{
    m_oDir.WriteFile("f", "x");
    m_oDir.MakeDirectory("d");
    EXPECT_TRUE(RemoveFile(Path("f").c_str()));
    EXPECT_FALSE(FileExists(Path("f").c_str()));
    EXPECT_FALSE(RemoveFile(Path("f").c_str()));
    // A directory is not removed, and RemoveFile reports false.
    EXPECT_FALSE(RemoveFile(Path("d").c_str()));
    EXPECT_TRUE(FileExists(Path("d").c_str()));
    EXPECT_FALSE(RemoveFile(nullptr));
}

TEST_F(FileTest, ExistsForFilesAndDirectories)
{
    m_oDir.WriteFile("f", "");
    m_oDir.MakeDirectory("d");
    const struct
    {
        std::string strPath;
        bool bExists;
    } kCases[] = {
        {Path("f"), true},
        {Path("d"), true},
        {Path("d/"), true},
        {Path("missing"), false},
        {Path("f/below"), false},
        {"", false},
    };
    for (const auto& oCase : kCases)
    {
        // A directory counts with or without a trailing slash; a path through a plain file, a
        // missing path and an empty string do not.
        EXPECT_EQ(FileExists(oCase.strPath.c_str()), oCase.bExists) << oCase.strPath;
    }
    EXPECT_FALSE(FileExists(nullptr));
}

TEST_F(FileTest, EndsWithoutLineBreakOnlyForAFileWithATornLastLine)
{
    struct Case
    {
        const char* pszName;
        const char* pszContent;  // null: not written
        bool bTorn;
    };
    // A file counts as torn when it is not empty and its last byte is not a line break; an empty
    // or missing file does not.
    const Case kCases[] = {
        {"torn", "14", true},
        {"torn after lines", "a\nb\n14", true},
        {"ended", "a\n", false},
        {"empty", "", false},
        {"missing", nullptr, false},
    };
    for (const Case& c : kCases)
    {
        if (c.pszContent != nullptr)
        {
            m_oDir.WriteFile(c.pszName, c.pszContent);
        }
        EXPECT_EQ(FileEndsWithoutLineBreak(Path(c.pszName).c_str()), c.bTorn) << c.pszName;
    }
    m_oDir.MakeDirectory("dir");
    EXPECT_FALSE(FileEndsWithoutLineBreak(Path("dir").c_str()));
    // A directory, a device file and a null path all give false.
    EXPECT_FALSE(FileEndsWithoutLineBreak("/dev/full"));
    EXPECT_FALSE(FileEndsWithoutLineBreak(nullptr));
}

TEST_F(FileTest, AppendWholeWritesThePartsAtTheEndAndKeepsWhatFitsUnderASizeLimit)
{
    struct Case
    {
        const char* pszBefore;
        rlim_t nLimit;  // 0: none
        int nError;
        const char* pszAfter;
    };
    // The parts "ab", "" and "cd\n".
    const Case kCases[] = {
        {"", 0, 0, "abcd\n"},
        {"x\n", 0, 0, "x\nabcd\n"},
        {"x\n", 5, EFBIG, "x\nabc"},
        {"x\n", 2, EFBIG, "x\n"},
    };
    // Past the limit a write fails with EFBIG instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : kCases)
    {
        // Each case rewrites the file with its starting content before the append.
        m_oDir.WriteFile("appended", c.pszBefore);
        // O_APPEND makes every write land at the current end of the file.
        const int hFile = open(Path("appended").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(hFile, 0);
        char acFirst[] = "ab";
        char acLast[] = "cd\n";
        // The middle part has length 0 and adds nothing, so the parts total the five bytes
        // "abcd\n"; with the limit 5 and two bytes already there, only "abc" fits, and with limit
        // 2 nothing does.
        iovec aoParts[3] = {{acFirst, 2}, {acLast, 0}, {acLast, 3}};
        {
            // The limit object lives only in this block, around the single AppendWhole call; a 0
            // in the table becomes RLIM_INFINITY.
            CFileSizeLimit oLimit(c.nLimit != 0 ? c.nLimit : RLIM_INFINITY);
            // AppendWhole returns 0 on success and otherwise an errno value.
            EXPECT_EQ(AppendWhole(hFile, aoParts, 3), c.nError) << c.pszBefore << " " << c.nLimit;
        }
        close(hFile);
        EXPECT_EQ(m_oDir.ReadFile("appended"), c.pszAfter) << c.pszBefore << " " << c.nLimit;
    }
    const int hFull = open("/dev/full", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(hFull, 0);
    char acLine[] = "line\n";
    iovec oPart = {acLine, 5};
    // Writes to /dev/full always fail with ENOSPC, which AppendWhole passes back.
    EXPECT_EQ(AppendWhole(hFull, &oPart, 1), ENOSPC);
    close(hFull);
}
