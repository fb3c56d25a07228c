// Application frame in process: names, command line text, options, the
// global application pointer and version texts.
#include <gtest/gtest.h>

#include "capturetraceserver.h"
#include "ludapplication.h"
#include "ludversioninfo.h"

namespace
{
// Application whose hooks count their calls and record what the option reads found, so a test can
// see which steps Run took.
class CTestApplication : public CLudBaseApplication
{
public:
    explicit CTestApplication(const char* pszName, bool bInit = true)
        : CLudBaseApplication(nullptr, pszName, nullptr), m_bInit(bInit)
    {
    }

    void EvaluateOptions(CLudOptionParser& oParser) override
    {
        // Counted on every pass over the options; a single Run in the first test gives two.
        ++m_nPasses;
        ReadOption(oParser, "port", true, m_nPort, 4999);
        ReadOption(oParser, "admin", false, m_bAdmin, false);
        // Free arguments are collected only in the read pass; a null name makes GetOption return
        // the next free argument, until it reports that none is left.
        if (oParser.IsReadMode())
        {
            std::string strArgument;
            while (oParser.GetOption(nullptr, true, strArgument))
            {
                m_oFree.push_back(strArgument);
            }
        }
    }
    // Returning false makes Run skip Main but still call ExitInstance, whose result Run then
    // returns.
    bool InitInstance() override { return m_bInit; }
    bool ExitInstance() override
    {
        ++m_nExits;
        return m_bExitResult;
    }
    void Main() override { ++m_nMains; }

    bool m_bInit;
    bool m_bExitResult = true;
    int m_nPasses = 0;
    int m_nMains = 0;
    int m_nExits = 0;
    int m_nPort = 0;
    bool m_bAdmin = false;
    std::vector<std::string> m_oFree;
};

// Keeps only the text of each captured line, for comparing with expected strings.
std::vector<std::string> Texts(const std::vector<CCaptureTraceServer::SLine>& oLines)
{
    std::vector<std::string> oTexts;
    for (const auto& oLine : oLines)
    {
        oTexts.push_back(oLine.m_strText);
    }
    return oTexts;
}
}  // namespace

TEST(LudApplication, RunParsesOptionsInTwoPassesAndCallsMain)
{
    CTestApplication oApplication("Tool");
    // The count 5 leaves out the closing null; "-port 5001" and "-admin" are taken by the reads,
    // while the program path stays a free argument, as m_oFree shows.
    const char* apszArgv[] = {"/opt/x/Tool", "-port", "5001", "file", "-admin", nullptr};
    EXPECT_TRUE(oApplication.Run(5, apszArgv));
    EXPECT_EQ(oApplication.m_nPasses, 2);
    EXPECT_EQ(oApplication.m_nPort, 5001);
    EXPECT_TRUE(oApplication.m_bAdmin);
    EXPECT_EQ(oApplication.m_oFree, (std::vector<std::string>{"/opt/x/Tool", "file"}));
    EXPECT_EQ(oApplication.m_nMains, 1);
    EXPECT_EQ(oApplication.m_nExits, 1);
    // The text joins the words after the program path, each one followed by a space.
    EXPECT_EQ(oApplication.GetCommandLineText(), "-port 5001 file -admin ");
    EXPECT_EQ(oApplication.GetName(), "Tool");
}

TEST(LudApplication, NullNameComesFromTheProgramFile)
{
    // With a null name, the name comes from argv[0] without its directory and extension; with only
    // that word, the command line text is empty.
    CTestApplication oApplication(nullptr);
    const char* apszArgv[] = {"/some/dir/Tool.exe", nullptr};
    oApplication.Run(1, apszArgv);
    EXPECT_EQ(oApplication.GetName(), "Tool");
    EXPECT_EQ(oApplication.GetCommandLineText(), "");
}

TEST(LudApplication, FailedInitSkipsMainAndReturnsExitResult)
{
    CCaptureTraceServer oServer;
    // Mask 0x3F passes every level, so the start and end traces of Run are captured.
    oServer.SetMask(0x3F);
    CPublishedServer oPublished(oServer);
    {
        CTestApplication oApplication("App", false);
        oApplication.m_bExitResult = false;
        const char* apszArgv[] = {"App", nullptr};
        EXPECT_FALSE(oApplication.Run(1, apszArgv));
        EXPECT_EQ(oApplication.m_nMains, 0);
        EXPECT_EQ(oApplication.m_nExits, 1);
    }
    const auto oTexts = Texts(oServer.WaitForLines(3));
    ASSERT_EQ(oTexts.size(), 3u);
    // rfind at position 0 is a prefix test, because the line number that follows is not fixed.
    EXPECT_EQ(oTexts[0].rfind("App Kommandozeilenargumente: \tFile ludapplication.cpp Line ", 0), 0u) << oTexts[0];
    EXPECT_EQ(oTexts[1], "Anwendung App wird gestartet.");
    EXPECT_EQ(oTexts[2], "Anwendung App wird beendet.");
}

TEST(LudApplication, ExistingTraceServerIsUsedNotReplaced)
{
    CCaptureTraceServer oServer;
    CPublishedServer oPublished(oServer);
    {
        CTestApplication oApplication("App");
        // Each GetTraceServer here is paired with a Release.
        CLudTraceServer* poServer = GetTraceServer();
        EXPECT_EQ(poServer, &oServer);
        poServer->Release();
    }
    CLudTraceServer* poServer = GetTraceServer();
    EXPECT_EQ(poServer, &oServer);
    poServer->Release();
}

TEST(LudApplication, OwnTraceServerIsPublishedAndStopped)
{
    // Starts with no server published; the application publishes its own while it lives, and none
    // is left once it is destroyed.
    ASSERT_EQ(GetTraceServer(), nullptr);
    {
        CTestApplication oApplication("App");
        CLudTraceServer* poServer = GetTraceServer();
        ASSERT_NE(poServer, nullptr);
        poServer->Release();
    }
    EXPECT_EQ(GetTraceServer(), nullptr);
}

TEST(LudApplication, FirstApplicationOwnsTheGlobalPointerSecondClearsIt)
{
    EXPECT_EQ(GetApplication(), nullptr);
    CTestApplication oFirst("First");
    EXPECT_EQ(GetApplication(), &oFirst);
    {
        CTestApplication oSecond("Second");
        // The second application does not take the global pointer, but destroying it clears the
        // pointer even though the first one still lives.
        EXPECT_EQ(GetApplication(), &oFirst);
    }
    EXPECT_EQ(GetApplication(), nullptr);
}

TEST(LudVersionInfo, SetVersionFromText)
{
    struct Case
    {
        const char* pszText;
        int32_t nMajor, nMinor, nBuild;
    };
    const Case kCases[] = {
        {"2.5", 2, 5, 0}, {"3-1-4", 3, 1, 4}, {nullptr, 1, 0, 0}, {"", 1, 0, 0},
        {"7", 7, 0, 0},   {"1.x.3", 1, 0, 0}, {"10.20.30", 10, 20, 30},
    };
    for (const Case& c : kCases)
    {
        CLudVersionInfo oInfo("N", 9, 9, 9);
        oInfo.SetVersion(c.pszText);
        EXPECT_EQ(oInfo.GetVersionText(), std::to_string(c.nMajor) + "." + std::to_string(c.nMinor) + "." +
                                              std::to_string(c.nBuild))
            << (c.pszText != nullptr ? c.pszText : "null");
    }
}

TEST(LudVersionInfo, TextsAndDefaults)
{
    const CLudVersionInfo oPlain("Tool", 1, 2, 3);
    EXPECT_EQ(oPlain.GetProductName(), "Tool");
    EXPECT_EQ(oPlain.GetCompany(), "");
    EXPECT_EQ(oPlain.GetCopyrightText(), "Copyright (C) ");
    EXPECT_EQ(oPlain.GetProductAndVersion(), "Tool, Version 1.2.3");
    const CLudVersionInfo oFull("Basekit", "1.0.16", "Ludrafen GmbH", nullptr, "www.x.example", "(c) 2026");
    EXPECT_EQ(oFull.GetProductAndVersion(), "Basekit, Version 1.0.16");
    EXPECT_EQ(oFull.GetCopyrightText(), "(c) 2026 Ludrafen GmbH (www.x.example)");
    const CLudVersionInfo& oBasekit = GetBasekitVersionInfo();
    EXPECT_EQ(oBasekit.GetName(), "Basekit");
    EXPECT_EQ(oBasekit.GetVersionText(), "1.0.16");
    EXPECT_EQ(oBasekit.GetCompany(), "Ludrafen GmbH");
    EXPECT_EQ(oBasekit.GetProductName(), "Ludrafen Basekit");
}
