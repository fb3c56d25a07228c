// Tests of the ini document and the option exchange on real files in a
// temporary directory, checking the saved text byte for byte.
#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "file_test_dir.h"
#include "ludinidocument.h"
#include "ludoptionexchange.h"

namespace
{

using Texts = std::vector<std::string>;

// An exchange whose DoExchange runs a test's callback.
class CTestExchange : public CLudOptionExchange
{
public:
    using Callback = std::function<void(CLudIniDocument&)>;
    // The path is used as given, so the temporary file is not placed under the program or working
    // directory.
    CTestExchange(const std::string& strFileName, Callback fnExchange = nullptr)
        : CLudOptionExchange(strFileName.c_str(), LOCATION_AS_GIVEN), m_fnExchange(std::move(fnExchange))
    {
    }
    // Counts each call, so a test can see how often an exchange or a query ran its settings
    // callback.
    void DoExchange(CLudIniDocument& oDocument) override
    {
        ++m_nCalls;
        if (m_fnExchange)
        {
            m_fnExchange(oDocument);
        }
    }
    int m_nCalls = 0;

private:
    Callback m_fnExchange;
};

// Each test works on settings.ini inside a fresh temporary directory held by m_oDir.
class OptionExchangeTest : public ::testing::Test
{
protected:
    // The test stops when the temporary directory could not be made.
    void SetUp() override { ASSERT_TRUE(m_oDir.IsValid()); }

    static void WriteFile(const std::string& strPath, const std::string& strText) { CFileTestDir::Write(strPath, strText); }
    static std::string ReadFile(const std::string& strPath) { return CFileTestDir::Read(strPath); }

    // Lists the directory's entries other than "." and "..", in readdir order, so tests can see
    // that no temporary or partial files remain. A directory that cannot be opened gives an empty
    // list.
    Texts ListDirectory()
    {
        Texts oNames;
        DIR* pDir = ::opendir(m_strDir.c_str());
        if (pDir == nullptr)
        {
            return oNames;
        }
        while (dirent* pEntry = ::readdir(pDir))
        {
            const std::string strName = pEntry->d_name;
            if (strName != "." && strName != "..")
            {
                oNames.push_back(strName);
            }
        }
        ::closedir(pDir);
        return oNames;
    }

    // Loads the file into a write-mode document and saves it unchanged.
    bool LoadAndSave()
    {
        CTestExchange oExchange(m_strFile);
        // Constructing the document in write mode loads the file, and Save then writes the loaded
        // lines back in the document's own format.
        CLudIniDocument oDocument(&oExchange, CLudOptionExchange::MODE_WRITE);
        return oDocument.Save();
    }

    // Must stay declared before m_strDir and m_strFile, which are initialised from it in
    // declaration order.
    CFileTestDir m_oDir;
    const std::string m_strDir = m_oDir.Path();
    const std::string m_strFile = m_oDir.Path("settings.ini");
};

} // namespace

TEST_F(OptionExchangeTest, LoadAndSaveGivesExactText)
{
    struct Case
    {
        const char* what;
        const char* input;
        const char* saved;
    };
    // In the saved format, a header read from a file becomes a blank line, the bracketed name and
    // two spaces. A key line becomes key=value plus a space, or key=value, a space and its
    // comment. Any other line keeps only its comment text. A header or key repeated later is
    // written behind "## COMMENTED ## ".
    const Case kCases[] = {
        {"duplicate key in other case is commented out, comment kept",
         "[Trace]\nDebug = 2 # level\ndebug=3\n",
         "\n[Trace]  \nDebug=2 # level\n## COMMENTED ## debug=3 \n"},
        {"section opened twice: its key moves to the first block",
         "[A]\na=1\n[B]\nb=1\n[A]\nc=1\n",
         "\n[A]  \nc=1 \na=1 \n\n[B]  \nb=1 \n## COMMENTED ## [A]  \n## COMMENTED ## c=1 \n"},
        {"unparsable lines are kept as comments, blank lines dropped",
         "=x\nplain words here\n\n   \n\t# note\nk=v\n",
         "=x\nplain words here\n# note\nk=v \n"},
        {"header without closing bracket names the rest of the line",
         "[Open section\nk=1\n",
         "\n[Open section]  \nk=1 \n"},
        {"header name is not trimmed, text after the bracket is dropped",
         "  [Sp ]junk\nk=1\n",
         "\n[Sp ]  \nk=1 \n"},
        {"hash inside a value starts a comment",
         "Password=ab#c\n",
         "Password=ab #c\n"},
        {"header comment is kept as it is",
         "[Trace] # main\nk=1\n",
         "\n[Trace] # main\nk=1 \n"},
        {"carriage returns belong to the line end",
         "[A]\r\nk = v \r\n# c\r\n",
         "\n[A]  \nk=v \n# c\n"},
        {"repeated header and duplicate key stay as comments",
         "[A]\nk=1\n[A]\nk=2\nm=3\n",
         "\n[A]  \nk=1 \n## COMMENTED ## [A]  \n## COMMENTED ## k=2 \nm=3 \n"},
        {"keys before the first header",
         "top=1\n[S]\nx=2\n",
         "top=1 \n\n[S]  \nx=2 \n"},
        {"header names compare without case",
         "[Trace]\na=1\n[TRACE]\nb=2\n",
         "\n[Trace]  \na=1 \n## COMMENTED ## [TRACE]  \nb=2 \n"},
        {"quoted values keep their quotes",
         "Name = \"a b\"  \n",
         "Name=\"a b\" \n"},
        {"last line without line end",
         "[A]\nk=1",
         "\n[A]  \nk=1 \n"},
        {"empty file", "", ""},
        {"file saved by another tool keeps its bytes",
         "\n[A]  \nk=1 \n\n[B] # note\nb=2 \n## COMMENTED ## [A]  \n",
         "\n[A]  \nk=1 \n\n[B] # note\nb=2 \n## COMMENTED ## [A]  \n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(m_strFile, c.input);
        ASSERT_TRUE(LoadAndSave());
        // The file is compared byte for byte with the expected text.
        EXPECT_EQ(c.saved, ReadFile(m_strFile));
        // A saved file loads and saves to itself.
        ASSERT_TRUE(LoadAndSave());
        // Loading a saved file must give the same bytes again, so repeated saves are stable.
        EXPECT_EQ(c.saved, ReadFile(m_strFile));
    }
}

TEST_F(OptionExchangeTest, HeaderCommentDoesNotGrowOnRepeatedSaves)
{
    // The comment after [Trace] must not gain spaces or blank lines from one save to the next.
    WriteFile(m_strFile, "[Trace] # main\n[Monitor]\nPort=1\n");
    for (int i = 0; i < 3; ++i)
    {
        // In write mode ExchangeValue writes the variable, so Port becomes 0 and does not keep the
        // 1 from the file.
        CTestExchange oExchange(m_strFile, [](CLudIniDocument& oDocument) {
            int32_t nPort = 0;
            ExchangeValue(oDocument, "Monitor", "Port", nPort, 0);
        });
        ASSERT_TRUE(oExchange.Exchange(CLudOptionExchange::MODE_WRITE));
        // A header with a comment keeps the comment and gets no trailing spaces.
        EXPECT_EQ("\n[Trace] # main\n\n[Monitor]  \nPort=0 \n", ReadFile(m_strFile));
    }
}

TEST_F(OptionExchangeTest, HeaderMadeBySetHasOneBlankAndReadHeaderTwo)
{
    struct Case
    {
        const char* what;
        const char* input; // null: no file
        const char* saved;
        const char* reloaded; // the saved file loaded and saved again
    };
    // A header created by SetValue gets one trailing space, one read from a file gets two. That is
    // why the reloaded text differs from the saved text only in the header of a new section. A new
    // key goes to the top of an existing section, and a header with a comment keeps the comment in
    // place of the spaces.
    const Case kCases[] = {
        {"new file", nullptr, "\n[S] \nk=1 \n", "\n[S]  \nk=1 \n"},
        {"new section after a read one", "[A]\na=1\n", "\n[A]  \na=1 \n\n[S] \nk=1 \n",
         "\n[A]  \na=1 \n\n[S]  \nk=1 \n"},
        {"existing section", "[S]\na=1\n", "\n[S]  \nk=1 \na=1 \n", "\n[S]  \nk=1 \na=1 \n"},
        {"existing section with a comment", "[S] # c\n", "\n[S] # c\nk=1 \n", "\n[S] # c\nk=1 \n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ::unlink(m_strFile.c_str());
        // The file was unlinked just before, so a null input leaves the case with no file at all.
        if (c.input != nullptr)
        {
            WriteFile(m_strFile, c.input);
        }
        CTestExchange oExchange(m_strFile);
        // SetValue saves at once, so the file can be read right after it.
        ASSERT_TRUE(oExchange.SetValue("S", "k", "1"));
        EXPECT_EQ(c.saved, ReadFile(m_strFile));
        ASSERT_TRUE(LoadAndSave());
        EXPECT_EQ(c.reloaded, ReadFile(m_strFile));
    }
}

TEST_F(OptionExchangeTest, KeyAfterCommentInReopenedSectionStaysInItsSection)
{
    WriteFile(m_strFile, "[A]\na=1\n[B]\nb=1\n[A]\n# about c\nc=1\n");
    ASSERT_TRUE(LoadAndSave());
    // The comment line stays where it stood, between the commented-out header and key, while c
    // moves into the first [A] block.
    EXPECT_EQ("\n[A]  \nc=1 \na=1 \n\n[B]  \nb=1 \n## COMMENTED ## [A]  \n# about c\n## COMMENTED ## c=1 \n",
              ReadFile(m_strFile));
    CTestExchange oExchange(m_strFile);
    // Lookups follow the move: c belongs to A, and B, the section just before the commented lines,
    // does not get it.
    EXPECT_EQ("1", oExchange.GetValue("A", "c", "missing"));
    EXPECT_EQ("missing", oExchange.GetValue("B", "c", "missing"));
    Texts oKeys;
    oExchange.GetKeys("B", oKeys);
    EXPECT_EQ(Texts{"b"}, oKeys);
}

TEST_F(OptionExchangeTest, CaseSensitiveExchangeKeepsKeysOfOtherCase)
{
    WriteFile(m_strFile, "[Trace]\nDebug = 2\ndebug=3\n[trace]\nx=1\n");
    CTestExchange oExchange(m_strFile);
    // Switched on after construction; the queries that follow match sections and keys with case.
    oExchange.SetCaseSensitive(true);
    EXPECT_TRUE(oExchange.IsCaseSensitive());
    EXPECT_EQ("2", oExchange.GetValue("Trace", "Debug", ""));
    EXPECT_EQ("3", oExchange.GetValue("Trace", "debug", ""));
    // With case counting, neither "Trace" nor "trace" matches "TRACE".
    EXPECT_EQ("", oExchange.GetValue("TRACE", "Debug", ""));
    Texts oSections;
    oExchange.GetSections(oSections);
    EXPECT_EQ((Texts{"Trace", "trace"}), oSections);

    // Without case, "trace" repeats "Trace" and only the first spelling is listed; "DEBUG" then
    // finds the first key, whose value is 2.
    oExchange.SetCaseSensitive(false);
    oExchange.GetSections(oSections);
    EXPECT_EQ(Texts{"Trace"}, oSections);
    EXPECT_EQ("2", oExchange.GetValue("TRACE", "DEBUG", ""));
}

TEST_F(OptionExchangeTest, ReadModeConvertsOrKeepsTheDefault)
{
    // Each key tests one conversion; t4 has an opening quote and no closing one.
    WriteFile(m_strFile,
              "[S]\nb1=yes\nb2=1\nb3=0\nb4=2\ni1=0x10\ni2=15000 other\ni3=-5\ni4=abc\ni5=\n"
              "u1=4000000000\nt1=\"a b\"\nt2=plain\nt3=\"\"\nt4=\"x\n");
    struct Values
    {
        bool b1 = false, b2 = false, b3 = true, b4 = true, bMissing = false;
        int32_t i1 = -1, i2 = -1, i3 = -1, i4 = -1, i5 = -1, iMissing = -1;
        uint32_t u1 = 0;
        std::string t1, t2, t3, t4, tMissing;
    } v;
    // The callback runs once inside Exchange. In read mode each ExchangeValue stores the converted
    // file value, or the given default when the key is missing or the value does not convert.
    CTestExchange oExchange(m_strFile, [&v](CLudIniDocument& oDocument) {
        EXPECT_FALSE(oDocument.IsWriteMode());
        ExchangeValue(oDocument, "S", "b1", v.b1, true);
        ExchangeValue(oDocument, "S", "b2", v.b2, false);
        ExchangeValue(oDocument, "S", "b3", v.b3, true);
        ExchangeValue(oDocument, "S", "b4", v.b4, false);
        ExchangeValue(oDocument, "S", "missing", v.bMissing, true);
        ExchangeValue(oDocument, "S", "i1", v.i1, 7);
        ExchangeValue(oDocument, "S", "i2", v.i2, 7);
        ExchangeValue(oDocument, "S", "i3", v.i3, 7);
        ExchangeValue(oDocument, "S", "i4", v.i4, 7);
        ExchangeValue(oDocument, "S", "i5", v.i5, 7);
        ExchangeValue(oDocument, "Other", "i1", v.iMissing, 7);
        // Section and key match without case, so "s" and "U1" find u1 in [S].
        ExchangeValue(oDocument, "s", "U1", v.u1, 1u);
        ExchangeValue(oDocument, "S", "t1", v.t1, "d");
        ExchangeValue(oDocument, "S", "t2", v.t2, "d");
        ExchangeValue(oDocument, "S", "t3", v.t3, "d");
        ExchangeValue(oDocument, "S", "t4", v.t4, "d");
        ExchangeValue(oDocument, "S", "missing", v.tMissing, "d");
    });
    const std::string strBefore = ReadFile(m_strFile);
    EXPECT_TRUE(oExchange.Exchange(CLudOptionExchange::MODE_READ));
    EXPECT_EQ(1, oExchange.m_nCalls);

    EXPECT_TRUE(v.b1);    // "yes" does not convert: default
    EXPECT_TRUE(v.b2);
    EXPECT_FALSE(v.b3);
    EXPECT_FALSE(v.b4);   // 2 is no bool: default
    EXPECT_TRUE(v.bMissing);
    EXPECT_EQ(0, v.i1);   // "0x10" reads as 0
    // Digits followed by other text read as their leading number.
    EXPECT_EQ(15000, v.i2);
    EXPECT_EQ(-5, v.i3);
    // "abc" has no digits and an empty value has nothing to read, so both get the default 7.
    EXPECT_EQ(7, v.i4);
    EXPECT_EQ(7, v.i5);
    EXPECT_EQ(7, v.iMissing);
    // Above the signed 32-bit range, but it fits uint32_t.
    EXPECT_EQ(4000000000u, v.u1);
    // Surrounding quotes are removed from text values. t3's pair of quotes gives an empty string,
    // and t4's lone quote is kept as text.
    EXPECT_EQ("a b", v.t1);
    EXPECT_EQ("plain", v.t2);
    EXPECT_EQ("", v.t3);
    EXPECT_EQ("\"x", v.t4);
    EXPECT_EQ("d", v.tMissing);
    // Reading never rewrites the file.
    EXPECT_EQ(strBefore, ReadFile(m_strFile));
}

TEST_F(OptionExchangeTest, WriteModeStoresTextsAndReadsThemBack)
{
    int32_t nInt = -7;
    uint32_t nUnsigned = 4000000000u;
    bool bFlag = true;
    std::string strText = "a b";
    char szBuffer[16] = "x y";
    // In write mode each ExchangeValue puts the variable's current value into the document, and
    // Exchange then saves it.
    CTestExchange oWriter(m_strFile, [&](CLudIniDocument& oDocument) {
        EXPECT_TRUE(oDocument.IsWriteMode());
        ExchangeValue(oDocument, "S", "Int", nInt, 0);
        ExchangeValue(oDocument, "S", "Unsigned", nUnsigned, 0u);
        ExchangeValue(oDocument, "S", "Bool", bFlag, false);
        ExchangeValue(oDocument, "S", "Text", strText, "");
        ExchangeValue(oDocument, "S", "Buffer", szBuffer, "");
    });
    ASSERT_TRUE(oWriter.Exchange(CLudOptionExchange::MODE_WRITE));
    // Keys added one after another to a section appear in reverse order.
    EXPECT_EQ("\n[S] \nBuffer=\"x y\" \nText=\"a b\" \nBool=1 \nUnsigned=4000000000 \nInt=-7 \n",
              ReadFile(m_strFile));
    EXPECT_EQ("\"a b\"", strText); // quoted in place
    EXPECT_STREQ("x y", szBuffer); // a buffer is left as it was

    int32_t nIntRead = 0;
    uint32_t nUnsignedRead = 0;
    bool bFlagRead = false;
    std::string strTextRead;
    char szBufferRead[16] = {};
    // The reader uses the same keys and gets the quotes removed again on reading.
    CTestExchange oReader(m_strFile, [&](CLudIniDocument& oDocument) {
        ExchangeValue(oDocument, "S", "Int", nIntRead, 0);
        ExchangeValue(oDocument, "S", "Unsigned", nUnsignedRead, 0u);
        ExchangeValue(oDocument, "S", "Bool", bFlagRead, false);
        ExchangeValue(oDocument, "S", "Text", strTextRead, "");
        ExchangeValue(oDocument, "S", "Buffer", szBufferRead, "");
    });
    ASSERT_TRUE(oReader.Exchange(CLudOptionExchange::MODE_READ));
    EXPECT_EQ(-7, nIntRead);
    EXPECT_EQ(4000000000u, nUnsignedRead);
    EXPECT_TRUE(bFlagRead);
    EXPECT_EQ("a b", strTextRead);
    EXPECT_STREQ("x y", szBufferRead);

    // Writing the quoted value again does not quote it twice; the header is now
    // one read from the file.
    ASSERT_TRUE(oWriter.Exchange(CLudOptionExchange::MODE_WRITE));
    EXPECT_EQ("\"a b\"", strText);
    // Only the header differs from the first save: two trailing spaces instead of one.
    EXPECT_EQ("\n[S]  \nBuffer=\"x y\" \nText=\"a b\" \nBool=1 \nUnsigned=4000000000 \nInt=-7 \n",
              ReadFile(m_strFile));
}

TEST_F(OptionExchangeTest, WriteChangesOnlyTheLinesItSets)
{
    WriteFile(m_strFile,
              "# Settings of the monitor\n[Monitor] # remote\nIPAddress = 0.0.0.0  # any\nunknown line\n"
              "[Trace]\nSaveMsg=1\n");
    int32_t nPort = 15000;
    int32_t nMaxConnections = 5;
    CTestExchange oExchange(m_strFile, [&](CLudIniDocument& oDocument) {
        ExchangeValue(oDocument, "Monitor", "Port", nPort, 0);
        ExchangeValue(oDocument, "Monitor", "MaxConnections", nMaxConnections, 0);
        // Writes nMaxConnections under "trace" and "savemsg", which match [Trace] and SaveMsg
        // without case.
        ExchangeValue(oDocument, "trace", "savemsg", nMaxConnections, 0);
    });
    ASSERT_TRUE(oExchange.Exchange(CLudOptionExchange::MODE_WRITE));
    // Lines that nothing sets keep their text: the leading comment, the header comment and
    // "unknown line" stay, and IPAddress is only reformatted. New keys go to the top of [Monitor]
    // in reverse order. SaveMsg keeps the spelling from the file but takes the new value 5.
    EXPECT_EQ("# Settings of the monitor\n\n[Monitor] # remote\nMaxConnections=5 \nPort=15000 \n"
              "IPAddress=0.0.0.0 # any\nunknown line\n\n[Trace]  \nSaveMsg=5 \n",
              ReadFile(m_strFile));
}

TEST_F(OptionExchangeTest, WriteWithoutChangesLeavesTheFileAlone)
{
    // Any save drops blank lines, so finding them intact, together with the same inode, shows the
    // file was not rewritten.
    const std::string strText = "[A]\n\n\nk=1\n";
    WriteFile(m_strFile, strText);
    struct stat oBefore;
    ASSERT_EQ(0, ::stat(m_strFile.c_str(), &oBefore));
    CTestExchange oExchange(m_strFile);
    EXPECT_TRUE(oExchange.Exchange(CLudOptionExchange::MODE_WRITE));
    struct stat oAfter;
    ASSERT_EQ(0, ::stat(m_strFile.c_str(), &oAfter));
    EXPECT_EQ(oBefore.st_ino, oAfter.st_ino);
    EXPECT_EQ(strText, ReadFile(m_strFile));
}

TEST_F(OptionExchangeTest, MissingFileReadsDefaultsAndWriteCreatesIt)
{
    int32_t nPort = 1;
    CTestExchange oExchange(m_strFile, [&](CLudIniDocument& oDocument) {
        ExchangeValue(oDocument, "Monitor", "Port", nPort, 15000);
    });
    ASSERT_TRUE(oExchange.Exchange(CLudOptionExchange::MODE_READ));
    // The missing key gives the default 15000, which replaces the 1.
    EXPECT_EQ(15000, nPort);
    // Reading a missing file must not create it.
    EXPECT_EQ(Texts{}, ListDirectory());

    nPort = 5001;
    ASSERT_TRUE(oExchange.Exchange(CLudOptionExchange::MODE_WRITE));
    // A new file and a new section: the header gets one trailing space.
    EXPECT_EQ("\n[Monitor] \nPort=5001 \n", ReadFile(m_strFile));
}

TEST_F(OptionExchangeTest, SaveReplacesTheFileWholeAndKeepsItsRights)
{
    WriteFile(m_strFile, "[A]\nk=1\n");
    // 0640 differs from the usual default mode, so the check below shows that the rights were
    // carried over to the new file.
    ASSERT_EQ(0, ::chmod(m_strFile.c_str(), 0640));
    struct stat oBefore;
    ASSERT_EQ(0, ::stat(m_strFile.c_str(), &oBefore));

    CTestExchange oExchange(m_strFile);
    ASSERT_TRUE(oExchange.SetValue("A", "k", "2"));

    struct stat oAfter;
    ASSERT_EQ(0, ::stat(m_strFile.c_str(), &oAfter));
    // A new file took the old one's place: no reader ever sees half of it.
    EXPECT_NE(oBefore.st_ino, oAfter.st_ino);
    // Only permission bits are compared, since st_mode also holds the file type.
    EXPECT_EQ(0640u, oAfter.st_mode & 07777);
    EXPECT_EQ("\n[A]  \nk=2 \n", ReadFile(m_strFile));
    // No temporary file is left behind.
    EXPECT_EQ(Texts{"settings.ini"}, ListDirectory());
}

TEST_F(OptionExchangeTest, FailedSaveIsReportedAndLeavesNothingBehind)
{
    struct Case
    {
        const char* what;
        std::string path;
    };
    // A directory that stands in the way, for the case where the file name names a directory.
    ASSERT_EQ(0, ::mkdir((m_strDir + "/adir").c_str(), 0755));
    const Case kCases[] = {
        {"directory of the file is missing", m_strDir + "/missing/settings.ini"},
        {"file name is a directory", m_strDir + "/adir"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        int32_t nValue = 3;
        CTestExchange oExchange(c.path, [&](CLudIniDocument& oDocument) {
            ExchangeValue(oDocument, "A", "k", nValue, 0);
        });
        EXPECT_FALSE(oExchange.Exchange(CLudOptionExchange::MODE_WRITE));
        EXPECT_FALSE(oExchange.SetValue("A", "j", "1"));
        // Only adir remains, so no temporary file outlived either failure.
        EXPECT_EQ(Texts{"adir"}, ListDirectory());
    }
    struct stat oStat;
    ASSERT_EQ(0, ::stat((m_strDir + "/adir").c_str(), &oStat));
    // The failed save must not have removed or replaced the directory.
    EXPECT_TRUE(S_ISDIR(oStat.st_mode));

    // Without a file name there is nowhere to save.
    CLudOptionExchange oNameless;
    // A default-constructed exchange has no file name.
    EXPECT_EQ("", oNameless.GetFileName());
    // Reading finds nothing and still succeeds; only a save needs a name.
    EXPECT_TRUE(oNameless.Exchange(CLudOptionExchange::MODE_READ));
    EXPECT_FALSE(oNameless.SetValue("A", "k", "1"));
}

TEST_F(OptionExchangeTest, CharBufferIsNeverWrittenPastItsSize)
{
    WriteFile(m_strFile, "[S]\nPath=abcdefghij\nQuoted=\"abc def\"\n");
    struct Case
    {
        const char* key;
        std::size_t size;
        const char* fallback;
        const char* expected;
    };
    // Size counts the terminating zero: "abcdefghij" has 10 characters and needs 11 bytes.
    const Case kCases[] = {
        {"Path", 11, "def", "abcdefghij"},   // fits exactly with its zero
        {"Path", 10, "def", "def"},          // one too long: the default stays
        {"Path", 4, "defaultlong", "def"},   // the default itself is cut to fit
        {"Quoted", 8, "d", "abc def"},       // quotes removed before measuring
        {"Missing", 8, "d", "d"},
        {"Missing", 1, "d", ""},
        {"Missing", 8, nullptr, ""},
    };
    for (const Case& c : kCases)
    {
        char szBuffer[32];
        // Filled with '#', so any byte written at or past the given size shows up below.
        std::memset(szBuffer, '#', sizeof(szBuffer));
        CTestExchange oExchange(m_strFile, [&](CLudIniDocument& oDocument) {
            // The size passed is smaller than the real 32-byte array, so an overrun would land in
            // the checked tail and stay inside the array.
            ExchangeValue(oDocument, "S", c.key, szBuffer, c.size, c.fallback);
        });
        ASSERT_TRUE(oExchange.Exchange(CLudOptionExchange::MODE_READ));
        EXPECT_STREQ(c.expected, szBuffer) << c.key << " size " << c.size;
        // Every byte from c.size on must be untouched; a size of 1 leaves room only for the zero.
        for (std::size_t i = c.size; i < sizeof(szBuffer); ++i)
        {
            EXPECT_EQ('#', szBuffer[i]) << c.key << " size " << c.size << ": byte " << i << " written";
        }
    }
}

TEST_F(OptionExchangeTest, LongLinesAreCutAndReadingGoesOn)
{
    const std::string strLong(1500, 'x');
    WriteFile(m_strFile, "[S]\nk=" + strLong + "\nn=2\n");
    CTestExchange oExchange(m_strFile);
    // The value keeps MAX_LINE_LENGTH - 2 characters, the 2 being those of "k=".
    EXPECT_EQ(std::string(CLudIniDocument::MAX_LINE_LENGTH - 2, 'x'), oExchange.GetValue("S", "k", ""));
    EXPECT_EQ("2", oExchange.GetValue("S", "n", ""));
    Texts oKeys;
    oExchange.GetKeys("S", oKeys);
    // Only k and n are keys, so the cut rest of the long line did not become a line of its own.
    EXPECT_EQ((Texts{"k", "n"}), oKeys);
}

TEST_F(OptionExchangeTest, ValueSectionAndKeyQueries)
{
    WriteFile(m_strFile, "lead=0\n[A]\na=\"q v\"\nb=2\n[B]\nc=3\n# note\n");
    int nCalls = 0;
    std::string strSeen;
    CTestExchange oExchange(m_strFile, [&](CLudIniDocument& oDocument) {
        ++nCalls;
        ExchangeValue(oDocument, "A", "b", strSeen, "");
    });
    // GetValue matches section and key without case and, unlike ExchangeValue into a string,
    // returns the value with its quotes.
    EXPECT_EQ("\"q v\"", oExchange.GetValue("a", "A", "x"));
    EXPECT_EQ("x", oExchange.GetValue("A", "c", "x"));
    // A null default gives an empty result.
    EXPECT_EQ("", oExchange.GetValue("A", "c", nullptr));
    // Section "" addresses the keys before the first header.
    EXPECT_EQ("0", oExchange.GetValue("", "lead", "x"));
    // Every query lets DoExchange read its settings from the file it loaded.
    EXPECT_EQ(4, nCalls);
    // The callback's last read saw b in [A].
    EXPECT_EQ("2", strSeen);

    // "stale" shows that GetSections replaces the list and does not append to it.
    Texts oList{"stale"};
    oExchange.GetSections(oList);
    // The "" section that holds lead is not listed.
    EXPECT_EQ((Texts{"A", "B"}), oList);
    oExchange.GetKeys("a", oList);
    EXPECT_EQ((Texts{"a", "b"}), oList);
    oExchange.GetKeys("", oList);
    EXPECT_EQ(Texts{"lead"}, oList);
    oExchange.GetKeys("None", oList);
    // An unknown section empties the list.
    EXPECT_EQ(Texts{}, oList);

    EXPECT_TRUE(oExchange.SetValue("B", "d", "4"));
    EXPECT_TRUE(oExchange.SetValue("C", "e", "5"));
    // d goes to the top of [B]. [C] is new, so it goes at the end with a one-space header. lead=0
    // is now written as a key line with its trailing space.
    EXPECT_EQ("lead=0 \n\n[A]  \na=\"q v\" \nb=2 \n\n[B]  \nd=4 \nc=3 \n# note\n\n[C] \ne=5 \n",
              ReadFile(m_strFile));
}

TEST_F(OptionExchangeTest, DocumentFindSetAndRemove)
{
    WriteFile(m_strFile, "[A]\na=1\nb=2\n[B]\nc=3\n");
    CTestExchange oExchange(m_strFile);
    CLudIniDocument oDocument(&oExchange, CLudOptionExchange::MODE_READ);
    // Five lines: [A] at 0, a at 1, b at 2, [B] at 3 and c at 4.
    ASSERT_EQ(5u, oDocument.GetLineCount());
    // Find returns the line's index, and a null or empty key finds the header. A miss returns the
    // line count, 5 here. Matching ignores case, so ("A", "B") finds b at 2.
    EXPECT_EQ(0u, oDocument.Find("a", nullptr));
    EXPECT_EQ(0u, oDocument.Find("A", ""));
    EXPECT_EQ(2u, oDocument.Find("A", "B"));
    EXPECT_EQ(3u, oDocument.Find("B", nullptr));
    EXPECT_EQ(5u, oDocument.Find("A", "c"));
    EXPECT_EQ(5u, oDocument.Find("C", nullptr));
    // Finding changes nothing.
    EXPECT_FALSE(oDocument.IsModified());

    std::string strValue = "unchanged";
    EXPECT_FALSE(oDocument.Get("A", "c", strValue));
    // A null key names no value, and Get on a miss leaves the output as it was.
    EXPECT_FALSE(oDocument.Get("A", nullptr, strValue));
    EXPECT_EQ("unchanged", strValue);

    // Remove returns the index the removed line had and, as checked next, does not mark the
    // document modified.
    EXPECT_EQ(1u, oDocument.Remove("A", "a"));
    EXPECT_FALSE(oDocument.IsModified());
    EXPECT_EQ("b", oDocument.GetLine(1).m_strKey);
    // A second removal misses and returns the line count, now 4.
    EXPECT_EQ(4u, oDocument.Remove("A", "a"));
    EXPECT_EQ(2u, oDocument.Remove("B", nullptr)); // the header only
    // c=3 moves up to index 2 and keeps its section B, although its header is gone.
    EXPECT_EQ("c", oDocument.GetLine(2).m_strKey);
    EXPECT_EQ("B", oDocument.GetLine(2).m_strSection);

    // Set on an existing key changes its value and marks the document modified.
    oDocument.Set("A", "b", "20");
    EXPECT_TRUE(oDocument.IsModified());
    ASSERT_TRUE(oDocument.Get("a", "B", strValue));
    EXPECT_EQ("20", strValue);
    // A null key sets nothing, so the count stays 3.
    oDocument.Set("A", nullptr, "ignored");
    EXPECT_EQ(3u, oDocument.GetLineCount());

    CLudIniLine oLine;
    oLine.m_strSection = "S";
    oLine.m_strKey = "k";
    oLine.m_strValue = "v";
    oLine.m_strComment = "# c";
    // A key line with a comment formats as key=value, a space and the comment.
    EXPECT_EQ("k=v # c", oDocument.FormatLine(oLine));
    // CommentOut puts the formatted line, behind the prefix, into the comment and clears section
    // and key, so the line prints as that comment alone.
    oDocument.CommentOut(oLine);
    EXPECT_EQ("## COMMENTED ## k=v # c", oLine.m_strComment);
    EXPECT_EQ("", oLine.m_strSection);
    EXPECT_EQ("", oLine.m_strKey);
    EXPECT_EQ("## COMMENTED ## k=v # c", oDocument.FormatLine(oLine));
    oLine.m_bSection = true;
    oLine.m_strSection = "H";
    oLine.m_strComment.clear();
    // A header without a comment gets one trailing space.
    EXPECT_EQ("[H] ", oDocument.FormatLine(oLine));
    oLine.m_strComment = "# c";
    EXPECT_EQ("[H] # c", oDocument.FormatLine(oLine));

    // A document bound to no exchange holds nothing and saves nowhere.
    CLudIniDocument oEmpty;
    EXPECT_EQ(0u, oEmpty.GetLineCount());
    EXPECT_FALSE(oEmpty.IsWriteMode());
    // Save fails with nowhere to write.
    EXPECT_FALSE(oEmpty.Save());
}

TEST_F(OptionExchangeTest, FileNameAndLocation)
{
    char szExe[PATH_MAX] = {};
    // readlink adds no terminating zero; the zeroed buffer and size - 1 keep the result a C
    // string.
    ASSERT_GT(::readlink("/proc/self/exe", szExe, sizeof(szExe) - 1), 0);
    std::string strProgramDir = szExe;
    // Keeps the trailing '/', so a file name can be appended directly.
    strProgramDir.erase(strProgramDir.rfind('/') + 1);
    char szCwd[PATH_MAX] = {};
    ASSERT_NE(nullptr, ::getcwd(szCwd, sizeof(szCwd)));
    std::string strWorkingDir = szCwd;
    if (strWorkingDir.back() != '/')
    {
        strWorkingDir += '/';
    }
    // The program directory's parent, with its trailing separator.
    std::string strProgramParent = strProgramDir.substr(0, strProgramDir.size() - 1);
    strProgramParent.erase(strProgramParent.rfind('/') + 1);

    struct Case
    {
        const char* name;
        int location;
        std::string expected;
    };
    // Location 0 uses the name as given, 1 puts it under the program's directory and 2 under the
    // working directory. A null or empty name becomes "Konfig.ini".
    const Case kCases[] = {
        {nullptr, 0, "Konfig.ini"},
        {"", 0, "Konfig.ini"},
        {"sub/x.ini", 0, "sub/x.ini"},
        {"/abs/x.ini", 9, "/abs/x.ini"},
        {nullptr, 1, strProgramDir + "Konfig.ini"},
        {"x.ini", 1, strProgramDir + "x.ini"},
        {nullptr, 2, strWorkingDir + "Konfig.ini"},
        {"sub/x.ini", 2, strWorkingDir + "sub/x.ini"},
        // An absolute name stays as given in every mode.
        {"/abs/x.ini", 0, "/abs/x.ini"},
        {"/abs/x.ini", 1, "/abs/x.ini"},
        {"/abs/x.ini", 2, "/abs/x.ini"},
        // Leading "./" and "../" are resolved against the directory.
        {"../x.ini", 1, strProgramParent + "x.ini"},
        {"./sub/x.ini", 1, strProgramDir + "sub/x.ini"},
        {"./x.ini", 2, strWorkingDir + "x.ini"},
    };
    for (const Case& c : kCases)
    {
        CLudOptionExchange oExchange(c.name, c.location);
        EXPECT_EQ(c.expected, oExchange.GetFileName()) << (c.name ? c.name : "(null)") << " " << c.location;
        // Matching ignores case unless it is switched on.
        EXPECT_FALSE(oExchange.IsCaseSensitive());
    }

    // The working directory is taken when the exchange is made.
    ASSERT_EQ(0, ::chdir(m_strDir.c_str()));
    CLudOptionExchange oExchange(nullptr, CLudOptionExchange::LOCATION_WORKING_DIRECTORY);
    const bool bSaved = oExchange.SetValue("A", "k", "1");
    // The working directory is restored before any check, so a failure does not leave later tests
    // running inside the temporary directory.
    ASSERT_EQ(0, ::chdir(szCwd));
    EXPECT_TRUE(bSaved);
    // The default name was resolved against the directory that was current when the exchange was
    // constructed.
    EXPECT_EQ("\n[A] \nk=1 \n", ReadFile(m_strDir + "/Konfig.ini"));
}
