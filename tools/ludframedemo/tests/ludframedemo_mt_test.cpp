// The application frame end to end: the demo program runs in a temporary
// directory with its own Trace.ini; signals go to the child, not the runner.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demoscratch.h"
#include "filesizelimit.h"
#include "ludlocaltime.h"

namespace
{
// Each test gets its own scratch copy of the demo program, so the Trace.ini written here and the
// trace files the run creates belong to that test alone.
class CDemoDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test spawns a program that
        // was not copied or made executable.
        ASSERT_TRUE(m_oScratch.IsValid());
        m_strDir = m_oScratch.Dir();
        m_strProgram = m_oScratch.Program();
        // This Trace.ini switches on all four levels and SaveMsg, which sends the lines to the
        // daily file; tests that need other settings overwrite it before they spawn.
        WriteFile("Trace.ini", "[Trace]\nDebug=1\nError=1\nInfo=1\nWarning=1\nSaveMsg=1\n");
    }

    void WriteFile(const std::string& strName, const std::string& strText) { m_oScratch.WriteFile(strName, strText); }
    std::string ReadFile(const std::string& strName) { return m_oScratch.ReadFile(strName); }

    // Every daily trace file of the directory, in date order: whatever day
    // the run fell on (or both, across midnight), its lines are all here.
    std::string TraceText()
    {
        std::vector<std::string> oNames;
        for (const auto& oEntry : std::filesystem::directory_iterator(m_strDir))
        {
            const std::string strName = oEntry.path().filename().string();
            if (strName.compare(0, 5, "Trace") == 0 && strName.size() > 4 &&
                strName.compare(strName.size() - 4, 4, ".log") == 0)
            {
                oNames.push_back(strName);
            }
        }
        // The date in the name is fixed-width year, month and day digits, so sorting the names as
        // text puts the files in date order.
        std::sort(oNames.begin(), oNames.end());
        std::string strText;
        for (const std::string& strName : oNames)
        {
            strText += ReadFile(strName);
        }
        return strText;
    }

    pid_t Spawn(const std::vector<std::string>& oArguments, const std::string& strStdout)
    {
        return m_oScratch.Spawn(m_strProgram, oArguments, strStdout);
    }

    static int WaitExit(pid_t nPid) { return CDemoScratch::WaitExit(nPid); }

    bool WaitForOutput(const std::string& strName, const std::string& strText)
    {
        return m_oScratch.WaitForOutput(strName, strText);
    }

    CDemoScratch m_oScratch{LUDFRAMEDEMO_PATH};
    std::string m_strDir;
    std::string m_strProgram;
};

// Counts overlapping matches, because each search restarts one character after the last match:
// "aa" occurs twice in "aaa".
size_t Count(const std::string& strText, const std::string& strWhat)
{
    size_t nCount = 0;
    for (size_t nPos = strText.find(strWhat); nPos != std::string::npos; nPos = strText.find(strWhat, nPos + 1))
    {
        ++nCount;
    }
    return nCount;
}
}  // namespace

TEST_F(CDemoDirectory, RunWritesStartAndEndLinesToTheDailyFile)
{
    const pid_t nPid = Spawn({"-trace", "hello", "free1", "free2"}, "out.txt");
    ASSERT_GT(nPid, 0);
    EXPECT_EQ(WaitExit(nPid), 0);
    const std::string strTrace = TraceText();
    // A saved trace line carries tab-separated fields; the test matches the level, the class path
    // and the text, up to the line end.
    EXPECT_NE(strTrace.find("\tINFO\t/CLudBaseApplication\tAnwendung ludframedemo wird gestartet.\n"),
              std::string::npos)
        << strTrace;
    EXPECT_NE(strTrace.find("\tINFO\t/CLudBaseApplication\tAnwendung ludframedemo wird beendet.\n"),
              std::string::npos);
    EXPECT_NE(strTrace.find("\tERROR\t/CLudBaseApplication\thello\n"), std::string::npos);
    // The frame traces the whole command line, each argument followed by a blank, before the tab
    // that starts the next field.
    EXPECT_NE(strTrace.find("ludframedemo Kommandozeilenargumente: -trace hello free1 free2 \tFile "),
              std::string::npos);
    // Start must come before end in the concatenated text, which holds because the files are
    // joined in date order.
    EXPECT_LT(strTrace.find("wird gestartet."), strTrace.find("wird beendet."));
    // The program path is the first free argument; -trace and its value are not free.
    EXPECT_EQ(ReadFile("out.txt"), "ludframedemo arguments: [" + m_strProgram + "][free1][free2]\n");
}

TEST_F(CDemoDirectory, ConsoleOutputWritesBlankSeparatedLinesToStandardError)
{
    // ConsoleOutput sends lines to standard error with blanks between the fields; without SaveMsg,
    // no file is written.
    WriteFile("Trace.ini", "[Trace]\nError=1\nInfo=1\nConsoleOutput=1\n");
    const pid_t nPid = Spawn({"-trace", "console-text"}, "out.txt");
    ASSERT_GT(nPid, 0);
    EXPECT_EQ(WaitExit(nPid), 0);
    const std::string strConsole = ReadFile("out.txt.err");
    EXPECT_NE(strConsole.find(" ERROR /CLudBaseApplication console-text\n"), std::string::npos) << strConsole;
    EXPECT_NE(strConsole.find(" INFO /CLudBaseApplication Anwendung ludframedemo wird beendet.\n"),
              std::string::npos);
    EXPECT_EQ(TraceText(), "");  // SaveMsg is off
}

TEST_F(CDemoDirectory, NoTraceIniWritesNoFile)
{
    // With no Trace.ini at all, the program still exits 0 and writes no trace file, even for an
    // ERROR line.
    ASSERT_EQ(unlink((m_strDir + "Trace.ini").c_str()), 0);
    const pid_t nPid = Spawn({"-trace", "lost"}, "out.txt");
    ASSERT_GT(nPid, 0);
    EXPECT_EQ(WaitExit(nPid), 0);
    EXPECT_EQ(TraceText(), "");
}

// With -noinit, InitInstance returns false, yet Run still returns true, so the exit code is 0.
TEST_F(CDemoDirectory, FailedInitInstanceStillWritesStartButSkipsMain)
{
    const pid_t nPid = Spawn({"-noinit", "-trace", "from main"}, "out.txt");
    ASSERT_GT(nPid, 0);
    EXPECT_EQ(WaitExit(nPid), 0);
    const std::string strTrace = TraceText();
    // The start message is written once, while neither Main's trace line nor its standard output
    // appears.
    EXPECT_EQ(Count(strTrace, "wird gestartet."), 1u);
    EXPECT_EQ(strTrace.find("\tfrom main\n"), std::string::npos) << strTrace;
    EXPECT_EQ(ReadFile("out.txt"), "");
}

TEST_F(CDemoDirectory, SignalsEndTheProcessWithTheirExitCodes)
{
    struct Case
    {
        int nSignal;
        int nExitCode;
    };
    // Both SIGINT and SIGTERM are expected to end the waiting program with exit code 0.
    const Case kCases[] = {{SIGINT, 0}, {SIGTERM, 0}};
    for (const Case& c : kCases)
    {
        // Old trace files are removed so that each case counts only the lines of its own run; the
        // single quotes keep the directory path one shell word.
        const std::string strClean = "rm -f '" + m_strDir + "'Trace*.log";
        ASSERT_EQ(system(strClean.c_str()), 0);
        const std::string strOut = "out" + std::to_string(c.nSignal) + ".txt";
        const pid_t nPid = Spawn({"-wait"}, strOut);
        ASSERT_GT(nPid, 0);
        // Waiting for this line lets the signal arrive once Main is inside its pause loop, after
        // start-up has finished.
        ASSERT_TRUE(WaitForOutput(strOut, "waiting for a signal"));
        ASSERT_EQ(kill(nPid, c.nSignal), 0);
        EXPECT_EQ(WaitExit(nPid), c.nExitCode) << c.nSignal;
        const std::string strTrace = TraceText();
        const std::string strWarning = "\tWARNING\tGlobal/-\tSignal-Handler: Signal " + std::to_string(c.nSignal) +
                                       " aufgetreten. Die Anwendung wird beendet.\n";
        // The handler writes its warning exactly once, under the global class path.
        EXPECT_EQ(Count(strTrace, strWarning), 1u) << strTrace;
        // The signal path stops the trace server but does not destroy the application.
        EXPECT_EQ(Count(strTrace, "wird beendet."), 1u);  // only the warning's own text
        // The warning itself contains "wird beendet.", so a count of one shows that the
        // application's own end line was not written.
        EXPECT_EQ(strTrace.find("Anwendung ludframedemo wird beendet."), std::string::npos);
    }
}

TEST_F(CDemoDirectory, AbortEndsWithExitCodeThree)
{
    const pid_t nPid = Spawn({"-abort"}, "out.txt");
    ASSERT_GT(nPid, 0);
    // SIGABRT ends the program with exit code 3 instead of the -1000 minus signal value that
    // WaitExit reports for death by signal.
    EXPECT_EQ(WaitExit(nPid), 3);
}

TEST_F(CDemoDirectory, TraceFileOverTheFileSizeLimitIsReportedOnceAndTheProgramRunsOn)
{
    // Today's trace file is already past the limit that the program starts under.
    const CLudLocalTime oNow = CLudLocalTime::Now();
    // 32 bytes hold "Trace", eight date digits, ".log" and the terminating zero with room to
    // spare.
    char szName[32];
    std::snprintf(szName, sizeof(szName), "Trace%04d%02d%02d.log", oNow.GetYear(), oNow.GetMonth(), oNow.GetDay());
    // The earlier content is 8192 bytes, twice the 4096-byte limit, so any further write to the
    // file exceeds it.
    constexpr rlim_t LIMIT = 4096;
    const std::string strEarlier(2 * LIMIT, 'x');
    WriteFile(szName, strEarlier);
    pid_t nPid = -1;
    {
        // The child inherits the file size limit in force when it is spawned; the block keeps the
        // limit's object scoped to the spawn.
        CFileSizeLimit oLimit(LIMIT);
        ASSERT_TRUE(oLimit.IsSet());
        nPid = Spawn({"-trace", "past the limit"}, "out.txt");
    }
    ASSERT_GT(nPid, 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; exit code 0
    // shows the program survives.
    EXPECT_EQ(WaitExit(nPid), 0);  // not -1000 - SIGXFSZ
    EXPECT_EQ(ReadFile("out.txt"), "ludframedemo arguments: [" + m_strProgram + "]\n");
    // Exactly one report goes to standard error, naming the file and the EFBIG error text.
    EXPECT_EQ(ReadFile("out.txt.err"), "Trace file " + m_strDir + szName + " cannot be written: " +
                                           std::strerror(EFBIG) + "; trace lines are lost until it can be.\n");
    // The file keeps only its earlier bytes: no line was appended.
    EXPECT_EQ(ReadFile(szName), strEarlier);
}
