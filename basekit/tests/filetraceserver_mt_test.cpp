// Daily trace files: names, line format, day changes, appending, failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "file_test_dir.h"
#include "ludfiletraceserver.h"
#include "ludtraceserveraccess.h"

namespace
{
// Every trace test writes into its own scratch directory.
class CTraceFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oDir.IsValid());
        // The trailing "/" is needed because the server's file names are this prefix followed by
        // the file's own name, as the GetFileName expectations show.
        m_strDir = m_oDir.Path() + "/";
    }
    std::string Read(const std::string& strName) { return m_oDir.ReadFile(strName); }
    // Shortens the writer's wait and the shutdown poll to 20 ms and 1 ms so tests finish quickly.
    static SLudTraceTimings Fast()
    {
        SLudTraceTimings oTimings;
        oTimings.m_nWriterWaitMs = 20;
        oTimings.m_nShutdownPollMs = 1;
        return oTimings;
    }
    static CLudTraceMessage Entry(int nDay, int nMonth, int nYear, int nHour, int nMinute, int nSecond, int nMs,
                                  int32_t nLevel, const char* pszText)
    {
        CLudTraceMessage oEntry(nLevel, 1, pszText);
        // The time is fixed in zone 1 (day, month, year, hour, minute, second, ms, zone), so the
        // file chosen depends on the entry's date and not on the clock.
        oEntry.SetTime(CLudLocalTime(nDay, nMonth, nYear, nHour, nMinute, nSecond, nMs, 1));
        return oEntry;
    }

    CFileTestDir m_oDir;
    std::string m_strDir;
};
}  // namespace

TEST_F(CTraceFiles, LineFormatAndFileName)
{
    CLudFileTraceServer oServer(m_strDir.c_str(), ".can.log", Fast());
    // The expectations tie level 0x01 to ERROR, 0x02 to WARNING and 0x04 to INFO. A line is date,
    // level, source and text separated by tabs; the file name is "Trace", then yyyymmdd, then the
    // extension.
    oServer.Write(Entry(13, 12, 2026, 14, 5, 9, 123, 0x01, "abc"), "Dev1/CLudTCPIPBase");
    // Only the date of the time given decides the name.
    EXPECT_EQ(oServer.GetFileName(CLudTime(13, 12, 2026, 0, 0, 0, 0, 0, 0)), m_strDir + "Trace20261213.can.log");
    EXPECT_EQ(Read("Trace20261213.can.log"), "13.12.2026 14:05:09.123\tERROR\tDev1/CLudTCPIPBase\tabc\n");
}

TEST_F(CTraceFiles, NullExtensionAndNullSource)
{
    CLudFileTraceServer oServer(m_strDir.c_str(), nullptr, Fast());
    // A null source is written as "Unknown " with a trailing space, and an empty std::string
    // source as an empty field; a null extension gives ".log".
    oServer.Write(Entry(1, 2, 2025, 0, 0, 0, 0, 0x04, "x"), static_cast<const char*>(nullptr));
    oServer.Write(Entry(1, 2, 2025, 0, 0, 0, 1, 0x04, "y"), std::string());
    EXPECT_EQ(Read("Trace20250201.log"),
              "01.02.2025 00:00:00.000\tINFO\tUnknown \tx\n01.02.2025 00:00:00.001\tINFO\t\ty\n");
}

TEST_F(CTraceFiles, EntriesGoToTheFileOfTheirOwnDay)
{
    CLudFileTraceServer oServer(m_strDir.c_str(), ".log", Fast());
    oServer.Write(Entry(31, 12, 2026, 23, 59, 59, 999, 0x01, "old year"), "a/B");
    oServer.Write(Entry(1, 1, 2027, 0, 0, 0, 0, 0x01, "new year"), "a/B");
    // An entry for the old day after one for the new day goes back to the old file and lands after
    // "old year".
    oServer.Write(Entry(31, 12, 2026, 23, 59, 59, 999, 0x01, "late"), "a/B");
    EXPECT_EQ(Read("Trace20261231.log"),
              "31.12.2026 23:59:59.999\tERROR\ta/B\told year\n31.12.2026 23:59:59.999\tERROR\ta/B\tlate\n");
    EXPECT_EQ(Read("Trace20270101.log"), "01.01.2027 00:00:00.000\tERROR\ta/B\tnew year\n");
}

TEST_F(CTraceFiles, ExistingFileIsAppendedToOnALineOfItsOwn)
{
    struct Case
    {
        const char* pszBefore;
        const char* pszAfter;
    };
    // A last line torn off (a full disk, a size limit) is ended first; the
    // second line finds the file ended.
    const std::string strLines = "01.03.2026 08:00:00.000\tWARNING\tn/C\tlater\n"
                                 "01.03.2026 08:00:00.001\tWARNING\tn/C\tand later\n";
    // A file that ends on a line end is left as it is; one that ends mid-line gets a line end
    // before the new lines.
    const Case kCases[] = {
        {"earlier line\n", "earlier line\n"},
        {"earlier line\n01.03.2026 07:5", "earlier line\n01.03.2026 07:5\n"},
    };
    for (const Case& c : kCases)
    {
        {
            // The stream is scoped so the file is closed before the server opens it; each case
            // overwrites the file.
            std::ofstream oOut(m_strDir + "Trace20260301.log");
            oOut << c.pszBefore;
        }
        // A new server per case opens the prepared file afresh.
        CLudFileTraceServer oServer(m_strDir.c_str(), ".log", Fast());
        oServer.Write(Entry(1, 3, 2026, 8, 0, 0, 0, 0x02, "later"), "n/C");
        oServer.Write(Entry(1, 3, 2026, 8, 0, 0, 1, 0x02, "and later"), "n/C");
        EXPECT_EQ(Read("Trace20260301.log"), c.pszAfter + strLines) << c.pszBefore;
    }
}

TEST_F(CTraceFiles, FileThatCannotBeOpenedIsReportedOnceAndRetried)
{
    // The subdirectory does not exist yet, so opening the day's file fails with ENOENT.
    const std::string strSub = m_strDir + "later/";
    CLudFileTraceServer oServer(strSub.c_str(), ".log", Fast());
    ::testing::internal::CaptureStderr();
    // Write reports success even though the line is lost, and the two failures produce a single
    // report.
    EXPECT_TRUE(oServer.Write(Entry(2, 3, 2026, 8, 0, 0, 0, 0x01, "lost"), "n/C"));
    EXPECT_TRUE(oServer.Write(Entry(2, 3, 2026, 8, 0, 0, 1, 0x01, "lost too"), "n/C"));
    const std::string strReport = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(strReport, "Trace file " + strSub + "Trace20260302.log cannot be opened: " + std::strerror(ENOENT) +
                             "; trace lines are lost until it can be.\n");

    // Once the directory exists, the next write retries the open and succeeds without a new
    // report.
    ASSERT_EQ(mkdir(strSub.c_str(), 0755), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(oServer.Write(Entry(2, 3, 2026, 8, 0, 0, 2, 0x01, "kept"), "n/C"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Read("later/Trace20260302.log"), "02.03.2026 08:00:00.002\tERROR\tn/C\tkept\n");
}

TEST_F(CTraceFiles, FileThatCannotBeWrittenIsReportedOnceAndRetried)
{
    // The day's file is a full device: it opens, and every write fails.
    const std::string strFile = m_strDir + "Trace20260302.log";
    // On Linux, /dev/full opens, and every write to it fails with ENOSPC.
    ASSERT_EQ(symlink("/dev/full", strFile.c_str()), 0);
    CLudFileTraceServer oServer(m_strDir.c_str(), ".log", Fast());
    ::testing::internal::CaptureStderr();
    // Three failed writes, one report.
    for (int n = 0; n < 3; ++n)
    {
        EXPECT_TRUE(oServer.Write(Entry(2, 3, 2026, 8, 0, 0, n, 0x01, "lost"), "n/C"));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Trace file " + strFile + " cannot be written: " +
                                                            std::strerror(ENOSPC) +
                                                            "; trace lines are lost until it can be.\n");

    // Room again: the next line opens the file anew and is written.
    ASSERT_EQ(unlink(strFile.c_str()), 0);
    ::testing::internal::CaptureStderr();
    // unlink removed only the symlink, so this open creates a regular file in its place.
    EXPECT_TRUE(oServer.Write(Entry(2, 3, 2026, 8, 0, 1, 0, 0x01, "kept"), "n/C"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Read("Trace20260302.log"), "02.03.2026 08:00:01.000\tERROR\tn/C\tkept\n");
}

TEST_F(CTraceFiles, ChannelTracesReachTheFileOfTheirDayThroughTheWriter)
{
    // The server is registered globally, so channel traces reach it through the writer rather than
    // by a direct Write.
    auto poServer = std::make_unique<CLudFileTraceServer>(m_strDir.c_str(), ".log", Fast());
    poServer->SetSaveMsg(true);
    SetTraceServer(poServer.get());
    {
        // The expected source "Dev1/CLudTCPIPBase" shows the device and the class joined by "/".
        CLudTrace oChannel("CLudTCPIPBase", "Dev1");
        oChannel.Trace(CLudTrace::ERROR, "through the writer");
    }
    poServer->Shutdown();  // writes the last batch
    // The one file written is named for the day the line carries, whatever
    // the day is now.
    std::vector<std::string> oFiles;
    // Every file in the directory is listed, so a second day's file would show up.
    for (const auto& oEntry : std::filesystem::directory_iterator(m_strDir))
    {
        oFiles.push_back(oEntry.path().filename().string());
    }
    ASSERT_EQ(oFiles.size(), 1u);
    const std::string strText = Read(oFiles[0]);
    EXPECT_NE(strText.find("\tERROR\tDev1/CLudTCPIPBase\tthrough the writer\n"), std::string::npos) << strText;
    ASSERT_GE(strText.size(), 10u);
    // The line starts with dd.mm.yyyy, so "13.12.2026" gives 13, 12 and 2026.
    const int nDay = std::stoi(strText.substr(0, 2));
    const int nMonth = std::stoi(strText.substr(3, 2));
    const int nYear = std::stoi(strText.substr(6, 4));
    // The server's own name for that date must be the file found, which holds even when midnight
    // passes during the test.
    EXPECT_EQ(m_strDir + oFiles[0], poServer->GetFileName(CLudTime(nDay, nMonth, nYear, 0, 0, 0, 0, 0, 0)));
}

TEST_F(CTraceFiles, TwoProgramsTracingIntoOneFileWriteOnlyWholeLines)
{
    // Programs started from one directory share the day's file; two servers
    // on two threads stand for them here. Texts of every length, up to more
    // than a stream writes out in one piece with its line end.
    constexpr int ENTRIES = 2000;
    // The x run is n % 7 * 500 long, cycling through 0 to 3000. For example, n = 13 gives "A 13 "
    // followed by 3000 x's.
    const auto Text = [](char cTag, int n) {
        return std::string(1, cTag) + ' ' + std::to_string(n) + ' ' + std::string(n % 7 * 500, 'x');
    };
    const auto Trace = [&](char cTag) {
        // Each thread has its own server and so its own handle on the same file.
        CLudFileTraceServer oServer(m_strDir.c_str(), ".log", Fast());
        for (int n = 0; n < ENTRIES; ++n)
        {
            oServer.Write(Entry(4, 3, 2026, 9, 0, 0, 0, 0x04, Text(cTag, n).c_str()), "n/C");
        }
    };
    // B traces on a second thread while A traces on this one.
    std::thread oOther(Trace, 'B');
    Trace('A');
    oOther.join();

    // Every line is a whole entry of one of them, each one's in order.
    const std::string strHead = "04.03.2026 09:00:00.000\tINFO\tn/C\t";
    std::map<char, int> oNext;
    int nTorn = 0;
    int nGaps = 0;
    std::istringstream oLines(Read("Trace20260304.log"));
    for (std::string strLine; std::getline(oLines, strLine);)
    {
        // The tag sits right after the head, and the number starts two characters later, past the
        // tag and a space.
        const size_t nTag = strHead.size();
        // A line too short to hold the tag, a space and a digit gets tag '\0' and counts as torn.
        const char cTag = strLine.size() > nTag + 2 ? strLine[nTag] : '\0';
        const int n = cTag != '\0' ? std::atoi(strLine.c_str() + nTag + 2) : 0;
        // The line is compared with the exact text rebuilt from its tag and number, so a cut or
        // mixed line fails.
        if ((cTag != 'A' && cTag != 'B') || strLine != strHead + Text(cTag, n))
        {
            ++nTorn;
            continue;
        }
        // oNext starts at 0 for each tag; a number other than the next expected one counts as a
        // gap.
        nGaps += n != oNext[cTag] ? 1 : 0;
        oNext[cTag] = n + 1;
    }
    EXPECT_EQ(nTorn, 0);
    EXPECT_EQ(nGaps, 0);
    // Both reaching 2000 shows no line of either writer was lost.
    EXPECT_EQ(oNext['A'], ENTRIES);
    EXPECT_EQ(oNext['B'], ENTRIES);
}
