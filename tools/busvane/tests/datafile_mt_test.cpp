// The data file on real files: what switching logging on again appends to a
// file that is already there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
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
