// The data file on real files: what switching logging on again appends to a
// file that is already there, and one file written by two writers at once
// (two threads, two processes), as two connections or two programs do.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "datafile.h"
#include "file_test_dir.h"
#include "filesizelimit.h"

namespace
{
struct SFailure
{
    std::string strName;
    std::string strReason;
};

class DataFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_oDir.IsValid()); }

    // Logging on, the lines, logging off.
    void Log(const std::string& strName, const std::vector<std::string>& vLines)
    {
        std::string strError;
        ASSERT_TRUE(m_oFile.Open(strName, strError)) << strError;
        for (const std::string& strLine : vLines)
        {
            m_oFile.WriteLine(strLine.data(), strLine.size());
        }
        m_oFile.Close();
    }

    CFileTestDir m_oDir;
    std::vector<SFailure> m_vFailures;
    CDataFile m_oFile{[this](const std::string& strName, const std::string& strReason) {
        m_vFailures.push_back({strName, strReason});
    }};
};

// Lines per writer in the tests of two writers; every LONG_EVERY-th line is
// longer than the file's buffer.
constexpr uint32_t WRITER_LINES = 100000;
constexpr uint32_t LONG_EVERY = 40000;
constexpr size_t LONG_LINE = 150000;
static_assert(LONG_LINE > CDataFile::BUFFER_SIZE, "a long line does not fit the buffer");

// Line n of a writer: its tag, n, and a tail whose length varies, so that
// the line ends fall anywhere in a buffer.
std::string WriterLine(char cTag, uint32_t n)
{
    const size_t nTail = n % LONG_EVERY == LONG_EVERY - 1 ? LONG_LINE : n % 61;
    return std::string(1, cTag) + ' ' + std::to_string(n) + ' ' + std::string(nTail, 'x');
}

// Appends the writer's lines to strName through a data file of its own;
// true when nothing failed.
bool WriteLines(const std::string& strName, char cTag)
{
    std::atomic<int> nFailures{0};
    CDataFile oFile([&](const std::string&, const std::string&) { ++nFailures; });
    std::string strError;
    if (!oFile.Open(strName, strError))
    {
        return false;
    }
    for (uint32_t n = 0; n < WRITER_LINES; ++n)
    {
        const std::string strLine = WriterLine(cTag, n);
        oFile.WriteLine(strLine.data(), strLine.size());
    }
    oFile.Close();
    return nFailures == 0;
}

// Every line of the file must be a whole line of one of the writers, and
// each writer's lines must all be there, in order (a torn line also leaves
// a gap in its writer's numbers).
void ExpectWholeLinesOf(const std::string& strName, const std::string& strTags)
{
    std::map<char, uint32_t> oNext;
    std::map<char, uint32_t> oWhole;
    size_t nTorn = 0;
    size_t nGaps = 0;
    std::string strFirstTorn;
    std::ifstream oFile(strName);
    for (std::string strLine; std::getline(oFile, strLine);)
    {
        const char cTag = strLine.size() > 2 ? strLine[0] : '\0';
        const uint32_t n = cTag != '\0' ? static_cast<uint32_t>(std::strtoul(strLine.c_str() + 2, nullptr, 10)) : 0;
        if (strTags.find(cTag) == std::string::npos || strLine != WriterLine(cTag, n))
        {
            if (nTorn++ == 0)
            {
                strFirstTorn = strLine.substr(0, 80);
            }
            continue;
        }
        nGaps += n != oNext[cTag] ? 1 : 0;
        oNext[cTag] = n + 1;
        ++oWhole[cTag];
    }
    EXPECT_EQ(nTorn, 0u) << "first: \"" << strFirstTorn << "\"";
    EXPECT_EQ(nGaps, 0u);
    for (const char cTag : strTags)
    {
        EXPECT_EQ(oWhole[cTag], WRITER_LINES) << cTag;
    }
}
}  // namespace

TEST_F(DataFile, AppendedLinesStartOnALineOfTheirOwn)
{
    struct Case
    {
        const char* pszBefore;
        const char* pszAfter;
    };
    // Logging is switched on twice: the second time finds the file ended.
    const Case kCases[] = {
        {"", "A\nB\n"},
        {"old\n", "old\nA\nB\n"},
        {"14", "14\nA\nB\n"},
        {"old\n14", "old\n14\nA\nB\n"},
    };
    for (const Case& c : kCases)
    {
        const std::string strName = m_oDir.Path("data.dat");
        CFileTestDir::Write(strName, c.pszBefore);
        Log(strName, {"A"});
        Log(strName, {"B"});
        EXPECT_EQ(CFileTestDir::Read(strName), c.pszAfter) << "before: \"" << c.pszBefore << "\"";
    }
    EXPECT_TRUE(m_vFailures.empty());
}

TEST_F(DataFile, LineTornBySizeLimitIsEndedWhenLoggingStartsAgain)
{
    const std::string strName = m_oDir.Path("data.dat");
    const std::string strLine(29, 'x');  // 30 bytes with its line end: the limit tears the fourth
    {
        CFileSizeLimit oLimit(100);
        ASSERT_TRUE(oLimit.IsSet());
        Log(strName, std::vector<std::string>(10, strLine));
    }
    ASSERT_EQ(m_vFailures.size(), 1u);
    EXPECT_EQ(m_vFailures[0].strReason, std::strerror(EFBIG));
    const std::string strTorn = CFileTestDir::Read(strName);
    ASSERT_EQ(strTorn.size(), 100u);
    ASSERT_NE(strTorn.back(), '\n');

    Log(strName, {"14.12.2026 23:10:05.545"});
    EXPECT_EQ(CFileTestDir::Read(strName), strTorn + "\n14.12.2026 23:10:05.545\n");
    EXPECT_EQ(m_vFailures.size(), 1u);
}

TEST_F(DataFile, TwoWritersOfOneFileAppendOnlyWholeLines)
{
    const std::string strName = m_oDir.Path("data.dat");
    std::thread oOther([&] { EXPECT_TRUE(WriteLines(strName, 'B')); });
    EXPECT_TRUE(WriteLines(strName, 'A'));
    oOther.join();
    ExpectWholeLinesOf(strName, "AB");
}

TEST_F(DataFile, TwoProgramsAppendingToOneFileWriteOnlyWholeLines)
{
    const std::string strName = m_oDir.Path("data.dat");
    // Both start writing when the parent closes the gate.
    int ahGate[2];
    ASSERT_EQ(pipe(ahGate), 0);
    const pid_t nChild = fork();
    ASSERT_GE(nChild, 0);
    if (nChild == 0)
    {
        close(ahGate[1]);
        char c;
        const bool bStarted = read(ahGate[0], &c, 1) == 0;
        _exit(bStarted && WriteLines(strName, 'C') ? 0 : 1);
    }
    close(ahGate[0]);
    close(ahGate[1]);
    EXPECT_TRUE(WriteLines(strName, 'P'));
    int nStatus = 0;
    ASSERT_EQ(waitpid(nChild, &nStatus, 0), nChild);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
    ExpectWholeLinesOf(strName, "CP");
}
