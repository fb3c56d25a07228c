// Trace.ini: level keys, outputs, monitor settings and per-class options.
#include <gtest/gtest.h>

#include <fstream>

#include "capturetraceserver.h"
#include "file_test_dir.h"
#include "ludscrambler.h"
#include "ludtraceconfig.h"

namespace
{
// Write rewrites Trace.ini in the fixture's directory, so a test can change the file between two
// reads of it, as ClassOptions does.
class CTraceIni : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp stops here if no directory could be made, because the paths set below would then
        // point nowhere.
        ASSERT_TRUE(m_oDir.IsValid());
        m_strDir = m_oDir.Path();
        m_strFile = m_oDir.Path("Trace.ini");
    }
    void Write(const std::string& strText) { m_oDir.WriteFile("Trace.ini", strText); }

    CFileTestDir m_oDir;
    std::string m_strDir;
    std::string m_strFile;
};
}  // namespace

TEST_F(CTraceIni, LevelKeysGiveMask)
{
    struct Case
    {
        const char* pszIni;
        int32_t nMask;
    };
    // Worked cases: an empty file gives ERROR alone (0x01). Debug=2 sets only the DEBUG2 bit
    // (0x10), and Error=0 clears the ERROR default. Debug=5 and Warning=yes add no bit. Section
    // and key names match in any case, so debug=3 gives DEBUG3 (0x20).
    const Case kCases[] = {
        {"", 0x01},
        {"[Trace]\nDebug=2\nError=0\n", 0x10},
        {"[Trace]\nInfo=1\n", 0x04},
        {"[Trace]\nDebug=5\n", 0x01},
        {"[Trace]\nDebug=1\nError=1\nWarning=1\nInfo=1\n", 0x0F},
        {"[trace]\ndebug=3\n", 0x20},
        {"[Trace]\nWarning=yes\n", 0x01},
    };
    for (const Case& c : kCases)
    {
        Write(c.pszIni);
        CCaptureTraceServer oServer;
        // All six bits are set before loading, so each expected mask shows that loading replaces
        // the mask instead of adding to it.
        oServer.SetMask(0x3F);
        oServer.LoadConfig(m_strFile);
        EXPECT_EQ(oServer.GetMask(), c.nMask) << c.pszIni;
    }
}

TEST_F(CTraceIni, ChannelMaskFollowsLoadedLevels)
{
    Write("[Trace]\nDebug=2\n");
    CCaptureTraceServer oServer;
    oServer.LoadConfig(m_strFile);
    oServer.SetSaveMsg(true);  // the missing SaveMsg key turned it off
    // Publishing makes the new channel take its mask from this server.
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CX", "x");
    oChannel.Trace(CLudTrace::DEBUG2, "deep");
    // The loaded DEBUG2 level fills every lower bit as well (0x10 becomes 0x1F), so the DEBUG2
    // line passes the channel.
    EXPECT_EQ(oChannel.GetMask(), 0x1F);
    EXPECT_EQ(oServer.WaitForLines(1).size(), 1u);
}

TEST_F(CTraceIni, MissingFileGivesDefaultsEverywhere)
{
    CCaptureTraceServer oServer;
    // Console output is turned on first, so the expectation below shows that a missing file resets
    // it to its default of off.
    oServer.SetConsoleOutput(true);
    oServer.LoadConfig(m_strDir + "/none.ini");
    CLudTraceSettings oSettings;
    oServer.GetSettings(oSettings);
    EXPECT_EQ(oServer.GetMask(), 1);
    EXPECT_FALSE(oSettings.m_bConsoleOutput);
    EXPECT_FALSE(oSettings.m_bSaveMsg);
    EXPECT_FALSE(oSettings.m_bMonitorOn);
    EXPECT_EQ(oSettings.m_strIPAddress, "0.0.0.0");
    EXPECT_EQ(oSettings.m_nPort, 15000);
    EXPECT_EQ(oSettings.m_nMaxConnections, 0u);
    std::string strUser, strPassword;
    oServer.GetCredentials(strUser, strPassword);
    EXPECT_EQ(strUser, "qorvidemt");
    // Kept scrambled, as a monitor client sends it.
    EXPECT_EQ(strPassword, CLudScrambler::Scramble("qorvidemt"));
}

TEST_F(CTraceIni, OutputAndMonitorKeys)
{
    // Quoted values lose their quotes but keep their inner spaces, as the password "s e c" shows.
    Write("[Trace]\nConsoleOutput=1\nSaveMsg=1\nMonitorOn=0\n[Monitor]\nIPAddress=\"127.0.0.5\"\nPort=15001\n"
          "MaxConnections=2\nReserveConnections=1\nUser=alice\nPassword=\"s e c\"\n");
    CCaptureTraceServer oServer;
    // SaveMsg is turned off first, so only the key in the file can turn it on.
    oServer.SetSaveMsg(false);
    oServer.LoadConfig(m_strFile);
    CLudTraceSettings oSettings;
    oServer.GetSettings(oSettings);
    EXPECT_TRUE(oSettings.m_bConsoleOutput);
    EXPECT_TRUE(oSettings.m_bSaveMsg);
    EXPECT_FALSE(oSettings.m_bMonitorOn);
    EXPECT_EQ(oSettings.m_strIPAddress, "127.0.0.5");
    EXPECT_EQ(oSettings.m_nPort, 15001);
    EXPECT_EQ(oSettings.m_nMaxConnections, 2u);
    EXPECT_EQ(oSettings.m_nReserveConnections, 1u);
    std::string strUser, strPassword;
    oServer.GetCredentials(strUser, strPassword);
    EXPECT_EQ(strUser, "alice");
    EXPECT_EQ(strPassword, CLudScrambler::Scramble("s e c"));
}

TEST_F(CTraceIni, WriteModeStoresLevelsButNoPassword)
{
    CCaptureTraceServer oServer;
    oServer.SetMask(0x1F);
    oServer.SetCredentials("bob", "secret");
    CLudTraceConfig oConfig(&oServer, m_strFile);
    // Write mode takes the server's levels and settings into the file.
    ASSERT_TRUE(oConfig.Exchange(CLudOptionExchange::MODE_WRITE));
    std::ifstream oIn(m_strFile);
    std::stringstream oText;
    oText << oIn.rdbuf();
    EXPECT_NE(oText.str().find("Debug=2"), std::string::npos) << oText.str();
    EXPECT_NE(oText.str().find("Error=1"), std::string::npos);
    EXPECT_NE(oText.str().find("User=bob"), std::string::npos);
    // This only checks that the plain password text is absent from the file.
    EXPECT_EQ(oText.str().find("secret"), std::string::npos);
    CCaptureTraceServer oReader;
    oReader.LoadConfig(m_strFile);
    // The mask 0x1F was written as Debug=2 plus Error, Warning and Info. Read back, Debug=2
    // restores only the DEBUG2 bit, so DEBUG (0x08) is lost and the result is 0x17.
    EXPECT_EQ(oReader.GetMask(), 0x10 | 0x01 | 0x02 | 0x04);
}

TEST_F(CTraceIni, ClassOptions)
{
    // A section named "Trace-" followed by a class name holds that class's options.
    Write("[Trace-CLudTCPIPBase]\nDumpData=1\nVerbose=yes\nTwo=2\n");
    CCaptureTraceServer oServer;
    oServer.LoadConfig(m_strFile);
    struct Case
    {
        const char* pszKey;
        const char* pszClass;
        bool bSet;
    };
    // Only the value 1 counts as set; "yes" and "2" do not. Key lookup ignores case, and an option
    // of one class is not seen by another class.
    const Case kCases[] = {
        {"DumpData", "CLudTCPIPBase", true}, {"dumpdata", "CLudTCPIPBase", true},
        {"Verbose", "CLudTCPIPBase", false}, {"Two", "CLudTCPIPBase", false},
        {"Missing", "CLudTCPIPBase", false}, {"DumpData", "CLudEvent", false},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(oServer.IsClassOptionSet(c.pszKey, c.pszClass), c.bSet) << c.pszKey << " " << c.pszClass;
    }
    CPublishedServer oPublished(oServer);
    CLudTrace oChannel("CLudTCPIPBase", "tcp");
    EXPECT_TRUE(oChannel.IsOptionSet("DumpData"));
    // After the option lookup the channel no longer holds a reference on the server.
    EXPECT_EQ(oServer.GetRefCount(), 0);
    // Read afresh on every call.
    Write("[Trace-CLudTCPIPBase]\nDumpData=0\n");
    EXPECT_FALSE(oChannel.IsOptionSet("DumpData"));
}
