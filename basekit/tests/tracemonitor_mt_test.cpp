// The remote trace monitor over loopback, driven by the monitor client: the
// login, the requests, the levels per channel and per class with the lines
// that follow them, slow and leaving clients, and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capturetraceserver.h"
#include "file_test_dir.h"
#include "hexbytes.h"
#include "ludapplication.h"
#include "ludmonitorclient.h"
#include "ludscrambler.h"
#include "ludstring.h"
#include "ludtraceconnection.h"
#include "ludtraceservercontainer.h"
#include "ludtracesettings.h"
#include "ludtracesite.h"
#include "tcpiptestpeer.h"

using SLine = CLudMonitorClient::SLine;

namespace
{
// The trailing underscore keeps these local copies apart from the CLudTrace names; their bits are
// ERROR 0x01, WARNING 0x02, INFO 0x04, DEBUG 0x08, DEBUG2 0x10 and DEBUG3 0x20.
constexpr int32_t ERROR_ = CLudTrace::ERROR;
constexpr int32_t WARNING_ = CLudTrace::WARNING;
constexpr int32_t INFO_ = CLudTrace::INFO;
constexpr int32_t DEBUG_ = CLudTrace::DEBUG;
constexpr int32_t DEBUG2_ = CLudTrace::DEBUG2;
constexpr int32_t DEBUG3_ = CLudTrace::DEBUG3;
// Used as an acknowledgement wait long enough that no test ever reaches it.
constexpr uint32_t ONE_HOUR_MS = 3600u * 1000u;

// Addresses of this file: 127.0.14.20 to 127.0.14.79, one per test.
std::string Address(int n)
{
    // Test n gets 127.0.14.(20+n); for example, test 41 gets 127.0.14.61. Each test therefore
    // listens on its own loopback address.
    return "127.0.14." + std::to_string(20 + n);
}

uint16_t FreePort(const std::string& strAddress)
{
    uint16_t nPort = 0;
    // Binding to port 0 lets the system choose a port, which Bound writes back into nPort.
    CRawSocket oProbe = CRawSocket::Bound(strAddress, nPort);
    // 0 stands for no port, and StartServerAt asserts against it.
    return oProbe.IsOpen() ? nPort : 0;
}

CCaptureTraceServer::STimings Timings(uint32_t nAckWaitMs = 1000, uint32_t nMaxPending = 10000)
{
    // The fast timings are the base. Only the acknowledgement wait and the bound on lines queued
    // per client are overridden.
    CCaptureTraceServer::STimings oTimings = CCaptureTraceServer::FastTimings();
    oTimings.m_nMonitorAckWaitMs = nAckWaitMs;
    oTimings.m_nMonitorMaxPending = nMaxPending;
    return oTimings;
}

class CTraceMonitor : public ::testing::Test
{
protected:
    // Stopping here also unpublishes the server when an assertion ended the test early.
    void TearDown() override { StopServer(); }

    // A published trace server (ERROR and WARNING for every channel) with its monitor on.
    void StartServer(int nAddress, uint32_t nMax = 2, uint32_t nReserve = 1,
                     const CCaptureTraceServer::STimings& oTimings = Timings(), const std::string& strPassword = "secret",
                     uint16_t nPort = 0)
    {
        StartServerAt(Address(nAddress), nMax, nReserve, oTimings, strPassword, nPort);
    }

    void StartServerAt(const std::string& strAddress, uint32_t nMax = 2, uint32_t nReserve = 1,
                       const CCaptureTraceServer::STimings& oTimings = Timings(),
                       const std::string& strPassword = "secret", uint16_t nPort = 0)
    {
        m_strAddress = strAddress;
        // A port of 0 means any free port on the address. The built-in-password test passes its
        // own port instead.
        m_nPort = nPort != 0 ? nPort : FreePort(m_strAddress);
        ASSERT_NE(m_nPort, 0);
        m_poServer = std::make_unique<CCaptureTraceServer>(oTimings);
        // ERROR|WARNING is the program's own mask. Channel masks fall back to it once no client
        // asks for more.
        m_poServer->SetMask(ERROR_ | WARNING_);
        CLudTraceSettings oSettings;
        oSettings.m_bMonitorOn = true;
        oSettings.m_bSaveMsg = true;
        oSettings.m_strIPAddress = m_strAddress;
        oSettings.m_nPort = m_nPort;
        oSettings.m_nMaxConnections = nMax;
        oSettings.m_nReserveConnections = nReserve;
        oSettings.m_strUser = "alice";
        oSettings.m_strPassword = strPassword;
        m_poServer->ApplySettings(oSettings);
        // The monitor is created only when the server is published; TraceIniTurnsTheMonitorOn
        // shows it absent after loading alone.
        SetTraceServer(m_poServer.get());
        ASSERT_NE(m_poServer->GetMonitor(), nullptr);
    }

    void StopServer()
    {
        if (m_poServer != nullptr)
        {
            // The server is unpublished before it is destroyed, so no channel can reach it while
            // it is torn down.
            SetTraceServer(nullptr);
            m_poServer.reset();
        }
    }

    // This dereferences the monitor without a check, so it is only valid while the monitor is on.
    CLudTraceServerContainer& Monitor() { return *m_poServer->GetMonitor(); }

    std::unique_ptr<CLudMonitorClient> Connected()
    {
        auto poClient = std::make_unique<CLudMonitorClient>();
        // EXPECT rather than ASSERT, so the caller still gets the client object when the
        // connection fails.
        EXPECT_TRUE(poClient->Connect(m_strAddress, m_nPort));
        return poClient;
    }

    std::unique_ptr<CLudMonitorClient> LoggedIn()
    {
        auto poClient = Connected();
        int32_t nResult = -1;
        EXPECT_TRUE(poClient->Login("alice", "secret", nResult));
        // Result 0 means the login succeeded; LoginResultsTellWhichPartWasWrong lists the other
        // codes.
        EXPECT_EQ(nResult, 0);
        return poClient;
    }

    // A client that gets every line of the levels of "*" once it is monitoring.
    std::unique_ptr<CLudMonitorClient> Watching(int32_t nAllClasses)
    {
        auto poClient = LoggedIn();
        int32_t nResult = -1;
        // The "*" class level applies to every class without a level of its own.
        EXPECT_TRUE(poClient->SetClassLevel("*", nAllClasses, nResult));
        EXPECT_EQ(nResult, 0);
        EXPECT_TRUE(poClient->StartMonitoring());
        return poClient;
    }

    // Waits until the writer has written the entry with the text (and so
    // forwarded every entry before it; the entry itself is forwarded just after).
    bool WaitWritten(const std::string& strText)
    {
        return WaitUntil([&] {
            for (const auto& oLine : m_poServer->Lines())
            {
                if (oLine.m_strText == strText)
                {
                    return true;
                }
            }
            return false;
        });
    }

    bool WasTraced(const std::string& strPart)
    {
        for (const auto& oLine : m_poServer->Lines())
        {
            if (oLine.m_strText.find(strPart) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    // Every line of the channel (0: of any channel) up to (and with) the one that ends with strLast.
    static std::vector<SLine> LinesUntil(CLudMonitorClient& oClient, int32_t nChannel, const std::string& strLast)
    {
        std::vector<SLine> oLines;
        SLine oLine;
        while (oClient.WaitLine(oLine))
        {
            if (nChannel != 0 && oLine.m_nChannel != nChannel)
            {
                continue;
            }
            oLines.push_back(oLine);
            if (oLine.m_strText.size() >= strLast.size() &&
                oLine.m_strText.compare(oLine.m_strText.size() - strLast.size(), strLast.size(), strLast) == 0)
            {
                break;
            }
        }
        return oLines;
    }

    static std::vector<std::string> Tails(const std::vector<SLine>& oLines)
    {
        std::vector<std::string> oTails;
        for (const SLine& oLine : oLines)
        {
            // Without the time stamp: "<level> <class> <text>".
            oTails.push_back(oLine.m_strText.substr(std::min<size_t>(24, oLine.m_strText.size())));
        }
        return oTails;
    }

    static int32_t Registered(CLudTrace& oChannel)
    {
        CLudTraceServer* poServer = oChannel.GetServer();
        if (poServer != nullptr)
        {
            // GetServer hands back a counted reference, which is given back here at once; only the
            // channel's id is kept.
            poServer->Release();
        }
        return oChannel.GetId();
    }

    std::unique_ptr<CCaptureTraceServer> m_poServer;
    std::string m_strAddress;
    uint16_t m_nPort = 0;
};

// Sends a raw frame and tells whether the connection is then closed.
CLudMonitorTelegram Telegram(uint32_t nCommand)
{
    // The telegram holds the command and no fields, which is what the missing-field and
    // unknown-command cases need.
    CLudMonitorTelegram oTelegram;
    oTelegram.Build(nCommand);
    return oTelegram;
}
}  // namespace

TEST_F(CTraceMonitor, LoginResultsTellWhichPartWasWrong)
{
    StartServer(1);
    struct Case
    {
        const char* pszUser;
        const char* pszPassword;
        int32_t nResult;
    };
    // The result is a bit set: 1 for a wrong user and 2 for a wrong password. Both names are
    // compared case-sensitively, so a capitalised user gives 1.
    const Case kCases[] = {
        {"alice", "secret", 0}, {"bob", "secret", 1}, {"alice", "Secret", 2}, {"bob", "wrong", 3}, {"Alice", "secret", 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.pszUser) + "/" + c.pszPassword);
        auto poClient = Connected();
        int32_t nResult = -1;
        ASSERT_TRUE(poClient->Login(c.pszUser, c.pszPassword, nResult));
        EXPECT_EQ(nResult, c.nResult);
        // A wrong login leaves the connection open for the next try.
        ASSERT_TRUE(poClient->Login("alice", "secret", nResult));
        EXPECT_EQ(nResult, 0);
    }
    // The password travels scrambled: the plain text sent as it is does not log in.
    auto poClient = Connected();
    CLudMonitorTelegram oPlain;
    // BuildLogin is given the plain password here, while Login sends it scrambled; the server
    // compares against the scrambled form and so answers 2.
    oPlain.BuildLogin("alice", "secret");
    CLudMonitorTelegram oReply;
    ASSERT_TRUE(poClient->Request(oPlain, CLudMonitorTelegram::REPLY_LOGIN, oReply));
    int32_t nResult = -1;
    EXPECT_TRUE(oReply.ReadInt32(nResult));
    EXPECT_EQ(nResult, 2);
}

TEST_F(CTraceMonitor, RequestsBeforeLoginAreIgnored)
{
    StartServer(2);
    CLudTrace oChannel("CMonA", "a");
    const int32_t nId = Registered(oChannel);
    auto poClient = Connected();
    // Six requests that each need a login: information, channel list, channel levels, class level,
    // start, and channel name.
    std::vector<CLudMonitorTelegram> oRequests(6);
    oRequests[0].Build(CLudMonitorTelegram::REQ_APP_INFO);
    oRequests[1].Build(CLudMonitorTelegram::REQ_CHANNEL_LIST);
    oRequests[2].Build(CLudMonitorTelegram::REQ_CHANNEL_LEVELS, CLudMonitorTelegram::CIntPairs{{nId, DEBUG3_}});
    oRequests[3].Build(CLudMonitorTelegram::REQ_CLASS_LEVEL, "*", 0x3F);
    oRequests[4].Build(CLudMonitorTelegram::REQ_START_MONITORING);
    oRequests[5].Build(CLudMonitorTelegram::REQ_CHANNEL_NAME, nId);
    for (const CLudMonitorTelegram& oRequest : oRequests)
    {
        ASSERT_TRUE(poClient->SendTelegram(oRequest));
    }
    // The first answer is the login's: nothing before it was answered.
    int32_t nResult = -1;
    ASSERT_TRUE(poClient->Login("alice", "secret", nResult));
    EXPECT_EQ(nResult, 0);
    // Nor did the requests change anything.
    EXPECT_EQ(m_poServer->GetChannelMask(nId), ERROR_ | WARNING_);
    // Slot 0 holds the only connection in this test.
    CLudTraceConnection* poConnection = Monitor().GetTraceConnection(0);
    ASSERT_NE(poConnection, nullptr);
    EXPECT_FALSE(poConnection->IsMonitoring());
    EXPECT_EQ(poConnection->GetChannelLevel(nId), 0);
    // {"*", 0} is the class-level state of a connection that has changed nothing.
    EXPECT_EQ(poConnection->GetClassLevels(), (std::map<std::string, int32_t>{{"*", 0}}));
    // After the login they are answered.
    std::string strInfo;
    EXPECT_TRUE(poClient->GetAppInfo(strInfo));
}

TEST_F(CTraceMonitor, ThreeFailedLoginsCloseTheConnection)
{
    StartServer(3);
    auto poPatient = Connected();
    int32_t nResult = -1;
    // Two failures followed by a success leave this connection open; only the guesser below
    // reaches three failures.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(poPatient->Login("alice", "guess", nResult));
        EXPECT_EQ(nResult, 2);
    }
    ASSERT_TRUE(poPatient->Login("alice", "secret", nResult));
    EXPECT_EQ(nResult, 0);
    EXPECT_TRUE(poPatient->IsOpen());

    auto poGuesser = Connected();
    // The bits of each expected code choose the wrong part: 2 is the wrong password, 1 the wrong
    // user and 3 both. The third failure closes the connection.
    const int32_t kResults[] = {2, 1, 3};
    for (int32_t nExpected : kResults)
    {
        ASSERT_TRUE(poGuesser->Login(nExpected & 1 ? "mallory" : "alice", nExpected & 2 ? "guess" : "secret", nResult));
        EXPECT_EQ(nResult, nExpected);
    }
    EXPECT_TRUE(poGuesser->WaitClosed());
    EXPECT_TRUE(WaitUntil([&] { return WasTraced("fehlgeschlagen, Ergebnis 2; Fehlversuche von"); }));
    // The other client is still served.
    std::string strInfo;
    EXPECT_TRUE(poPatient->GetAppInfo(strInfo));
}

TEST_F(CTraceMonitor, ApplicationInfoNamesTheApplicationAndItsStart)
{
    StartServer(4);
    auto poClient = LoggedIn();
    std::string strInfo;
    ASSERT_TRUE(poClient->GetAppInfo(strInfo));
    // This is the text given while no application object exists.
    EXPECT_EQ(strInfo, "unknown Application");

    class CMonitoredApplication : public CLudApplication
    {
    public:
        // Constructing the application makes it the one GetApplication returns, as the assertion
        // below checks.
        CMonitoredApplication() : CLudApplication(nullptr, "MonTest", nullptr) {}
        void Main() override {}
    };
    CMonitoredApplication oApplication;
    ASSERT_EQ(GetApplication(), &oApplication);
    ASSERT_TRUE(poClient->GetAppInfo(strInfo));
    EXPECT_EQ(strInfo, "MonTest started at " + ToString(oApplication.GetStartTime()));
    // The example stamp only fixes the length: the application name, " started at ", and a
    // 23-character time.
    EXPECT_EQ(strInfo.size(), std::string("MonTest started at 13.12.2026 14:05:09.123").size());
}

TEST_F(CTraceMonitor, ApplicationInfoWhileTheApplicationStartsAndTheCommandLineNamesIt)
{
    // The monitor serves clients from the trace server's start, while the
    // application is still being built and its command line names it.
    StartServerAt("127.0.16.1");
    auto poClient = LoggedIn();
    class CUnnamedApplication : public CLudApplication
    {
    public:
        CUnnamedApplication() : CLudApplication(nullptr, nullptr, nullptr) {}
        void Main() override {}
    };
    std::vector<std::string> oInfos;
    std::atomic<bool> bAsking{false};
    // The asker keeps requesting until the answer names the program or a request fails. bAsking is
    // set only after a first answer arrives.
    std::thread oAsker([&] {
        WaitUntil([&] {
            std::string strInfo;
            if (!poClient->GetAppInfo(strInfo))
            {
                return true;
            }
            bAsking.store(true);
            oInfos.push_back(strInfo);
            return strInfo.rfind("monprogram started at ", 0) == 0;
        });
    });
    // The application is built only after the first answer, so the first info must be the one
    // given with no application.
    const bool bAsked = WaitUntil([&] { return bAsking.load(); });
    {
        CUnnamedApplication oApplication;
        const char* const apszArguments[] = {"/opt/tools/monprogram", nullptr};
        // The name comes from the last part of the program path in the command line.
        oApplication.SetCommandLine(1, apszArguments);
        // Joining inside the block keeps the application alive while the asker is still
        // requesting.
        oAsker.join();
    }
    ASSERT_TRUE(bAsked);
    ASSERT_FALSE(oInfos.empty());
    EXPECT_EQ(oInfos.front(), "unknown Application");
    EXPECT_EQ(oInfos.back().rfind("monprogram started at ", 0), 0u) << oInfos.back();
    // Before the name: the application without one, never a half-built one.
    for (const std::string& strInfo : oInfos)
    {
        // " started at " with nothing in front is the application before the command line named
        // it.
        EXPECT_TRUE(strInfo == "unknown Application" || strInfo.rfind(" started at ", 0) == 0 ||
                    strInfo.rfind("monprogram started at ", 0) == 0)
            << strInfo;
    }
}

TEST_F(CTraceMonitor, ChannelListAndChannelNames)
{
    StartServer(5);
    CLudTrace oFirst("CMonA", "first");
    CLudTrace oSecond("CMonB", "second");
    const int32_t nFirst = Registered(oFirst);
    const int32_t nSecond = Registered(oSecond);
    auto poClient = LoggedIn();
    // Channels of connection threads may register meanwhile: the list holds
    // every channel registered before and after it was asked for, and no other.
    CLudMonitorTelegram::CIntTextPairs oBefore;
    m_poServer->GetChannelList(oBefore);
    CLudMonitorTelegram::CIntTextPairs oChannels;
    ASSERT_TRUE(poClient->GetChannelList(oChannels));
    CLudMonitorTelegram::CIntTextPairs oAfter;
    m_poServer->GetChannelList(oAfter);
    using CPairs = CLudMonitorTelegram::CIntTextPairs;
    const auto Has = [](const CPairs& oList, const CPairs::value_type& oChannel) {
        return std::find(oList.begin(), oList.end(), oChannel) != oList.end();
    };
    // A channel present both before and after the request must be in the reply. A channel in the
    // reply must appear in at least one of the two snapshots.
    for (const auto& oChannel : oBefore)
    {
        EXPECT_TRUE(!Has(oAfter, oChannel) || Has(oChannels, oChannel)) << oChannel.first << " " << oChannel.second;
    }
    for (const auto& oChannel : oChannels)
    {
        EXPECT_TRUE(Has(oBefore, oChannel) || Has(oAfter, oChannel)) << oChannel.first << " " << oChannel.second;
    }
    EXPECT_NE(std::find(oChannels.begin(), oChannels.end(), std::make_pair(nFirst, std::string("first/CMonA"))),
              oChannels.end());
    EXPECT_NE(std::find(oChannels.begin(), oChannels.end(), std::make_pair(nSecond, std::string("second/CMonB"))),
              oChannels.end());
    for (size_t i = 1; i < oChannels.size(); ++i)
    {
        // Ids in the list rise strictly, so no id appears twice.
        EXPECT_LT(oChannels[i - 1].first, oChannels[i].first);
    }

    struct Case
    {
        int32_t nId;
        std::string strName;
    };
    // For unknown ids, negative ones included, the reply echoes the id and sets the name to empty,
    // overwriting "unchanged".
    const Case kCases[] = {{nFirst, "first/CMonA"}, {nSecond, "second/CMonB"}, {99999, ""}, {-1, ""}};
    for (const Case& c : kCases)
    {
        int32_t nReplyId = 0;
        std::string strName = "unchanged";
        ASSERT_TRUE(poClient->GetChannelName(c.nId, nReplyId, strName));
        EXPECT_EQ(nReplyId, c.nId);
        EXPECT_EQ(strName, c.strName);
    }
}

TEST_F(CTraceMonitor, ChannelLevelForwardsEveryLevelUpToItOnceMonitoring)
{
    StartServer(6);
    CLudTrace oChannel("CMonA", "a");
    CLudTrace oOther("CMonA", "other");
    const int32_t nId = Registered(oChannel);
    Registered(oOther);
    auto poClient = LoggedIn();
    int32_t nResult = -1;
    ASSERT_TRUE(poClient->SetChannelLevels({{nId, DEBUG2_}}, nResult));
    EXPECT_EQ(nResult, 0);
    // The channel now makes the texts that only the client wants.
    EXPECT_EQ(m_poServer->GetChannelMask(nId), 0x1F);
    // The other channel of the same class keeps the program's mask, since the level was set per
    // channel.
    EXPECT_EQ(oOther.GetMask(), ERROR_ | WARNING_);

    oChannel.Trace(ERROR_, "before monitoring");
    oOther.Trace(ERROR_, "sync");
    // Once "sync" is written, the line before it has been handled. Because monitoring had not
    // started, it is never forwarded.
    ASSERT_TRUE(WaitWritten("sync"));
    ASSERT_TRUE(poClient->StartMonitoring());
    const int32_t kLevels[] = {ERROR_, WARNING_, INFO_, DEBUG_, DEBUG2_, DEBUG3_};
    for (int32_t nLevel : kLevels)
    {
        oChannel.Trace(nLevel, "level " + std::to_string(nLevel));
        oOther.Trace(nLevel, "other " + std::to_string(nLevel));
    }
    oChannel.Trace(ERROR_, "last");
    // Lines of any channel: the client asked for no other.
    const std::vector<SLine> oLines = LinesUntil(*poClient, 0, " last");
    // DEBUG3 is above the asked level and is not forwarded. The other channel's lines are not
    // forwarded either.
    EXPECT_EQ(Tails(oLines), (std::vector<std::string>{"ERROR CMonA level 1", "WARNING CMonA level 2",
                                                        "INFO CMonA level 4", "DEBUG CMonA level 8",
                                                        "DEBUG2 CMonA level 16", "ERROR CMonA last"}));
    ASSERT_EQ(oLines.size(), 6u);
    EXPECT_EQ(oLines[0].m_nLevel, ERROR_);
    EXPECT_EQ(oLines[4].m_nLevel, DEBUG2_);
    EXPECT_EQ(oLines[4].m_nChannel, nId);
    // The time stamp in front has the trace file's form.
    EXPECT_EQ(oLines[0].m_strText[2], '.');
    EXPECT_EQ(oLines[0].m_strText[10], ' ');
    EXPECT_EQ(oLines[0].m_strText[19], '.');
}

TEST_F(CTraceMonitor, ClassLevelsForwardExactlyTheirBitsAndStarCoversTheOtherClasses)
{
    StartServer(7);
    CLudTrace oA("CMonA", "a");
    CLudTrace oB("CMonB", "b");
    const int32_t nA = Registered(oA);
    const int32_t nB = Registered(oB);
    auto poClient = LoggedIn();
    int32_t nResult = -1;
    ASSERT_TRUE(poClient->SetClassLevel("CMonB", DEBUG_, nResult));
    EXPECT_EQ(nResult, 0);
    ASSERT_TRUE(poClient->SetClassLevel("*", ERROR_, nResult));
    EXPECT_EQ(nResult, 0);
    // Channels that registered before the requests follow them too.
    EXPECT_EQ(m_poServer->GetChannelMask(nB), 0x0F);
    EXPECT_EQ(m_poServer->GetChannelMask(nA), ERROR_ | WARNING_);
    // A channel of the class that registers later gets the level at once.
    CLudTrace oLateB("CMonB", "late");
    const int32_t nLateB = Registered(oLateB);
    EXPECT_EQ(oLateB.GetMask(), 0x0F);

    ASSERT_TRUE(poClient->StartMonitoring());
    const int32_t kLevels[] = {ERROR_, WARNING_, INFO_, DEBUG_, DEBUG2_};
    for (int32_t nLevel : kLevels)
    {
        oA.Trace(nLevel, "a" + std::to_string(nLevel));
        oB.Trace(nLevel, "b" + std::to_string(nLevel));
        oLateB.Trace(nLevel, "late" + std::to_string(nLevel));
    }
    oA.Trace(ERROR_, "end");
    std::vector<std::string> oSeen;
    SLine oLine;
    while (poClient->WaitLine(oLine))
    {
        if (oLine.m_nChannel == nA || oLine.m_nChannel == nB || oLine.m_nChannel == nLateB)
        {
            oSeen.push_back(oLine.m_strText.substr(24));
        }
        if (oLine.m_strText.find(" end") != std::string::npos)
        {
            break;
        }
    }
    // Forwarding takes exactly the asked bit per class. CMonB sends only its DEBUG lines even
    // though its mask also passes ERROR, WARNING and INFO, and CMonA sends only ERROR through "*".
    EXPECT_EQ(oSeen, (std::vector<std::string>{"ERROR CMonA a1", "DEBUG CMonB b8", "DEBUG CMonB late8", "ERROR CMonA end"}));
}

TEST_F(CTraceMonitor, EmptyChannelLevelListIsAnsweredWithOne)
{
    StartServer(8);
    CLudTrace oChannel("CMonA", "a");
    const int32_t nId = Registered(oChannel);
    const int32_t nGeneration = m_poServer->GetGeneration();
    auto poClient = LoggedIn();
    int32_t nResult = -1;
    ASSERT_TRUE(poClient->SetChannelLevels({}, nResult));
    // Result 1 answers an empty list. The unchanged generation shows that no mask was recomputed.
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(m_poServer->GetGeneration(), nGeneration);
    EXPECT_EQ(m_poServer->GetChannelMask(nId), ERROR_ | WARNING_);
    // A count larger than the pairs sent keeps the complete pairs.
    CLudMonitorTelegram oShort;
    oShort.Build(CLudMonitorTelegram::REQ_CHANNEL_LEVELS, CLudMonitorTelegram::CIntPairs{{nId, INFO_}});
    CLudMonitorTelegram oLying;
    oLying.AppendInt32(CLudMonitorTelegram::REQ_CHANNEL_LEVELS);
    oLying.AppendInt32(1000);
    // Skipping 8 bytes drops the command and count, the two int32 fields built by Build, and keeps
    // the one complete pair.
    oLying.AppendBytes(oShort.GetPayload().substr(8));
    oLying.AppendInt32(nId);  // half a pair
    CLudMonitorTelegram oReply;
    ASSERT_TRUE(poClient->Request(oLying, CLudMonitorTelegram::REPLY_CHANNEL_LEVELS, oReply));
    ASSERT_TRUE(oReply.ReadInt32(nResult));
    // With a count of 1000 and one and a half pairs present, the complete pair is applied: INFO
    // fills down to 0x07.
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(m_poServer->GetChannelMask(nId), 0x07);
}

TEST_F(CTraceMonitor, RequestsInOneBlockAndSplitAcrossBlocksAreAllRead)
{
    StartServer(9);
    CLudTrace oChannel("CMonA", "a");
    const int32_t nId = Registered(oChannel);
    auto poClient = LoggedIn();
    CLudMonitorTelegram oInfo = Telegram(CLudMonitorTelegram::REQ_APP_INFO);
    CLudMonitorTelegram oName;
    oName.Build(CLudMonitorTelegram::REQ_CHANNEL_NAME, nId);
    // Two frames in one send are both read, and each is answered in order.
    ASSERT_TRUE(poClient->SendBytes(oInfo.Serialize() + oName.Serialize()));
    CLudMonitorTelegram oReply;
    ASSERT_TRUE(poClient->ReadReply(oReply));
    EXPECT_EQ(oReply.GetCommand(), CLudMonitorTelegram::REPLY_APP_INFO);
    ASSERT_TRUE(poClient->ReadReply(oReply));
    EXPECT_EQ(oReply.GetCommand(), CLudMonitorTelegram::REPLY_CHANNEL_NAME);

    // One byte per block, each pushed out on its own.
    const std::string strFrame = oName.Serialize();
    for (char c : strFrame)
    {
        ASSERT_TRUE(poClient->SendBytes(std::string(1, c)));
        // Yielding after each byte gives the server a chance to receive it as a block of its own.
        std::this_thread::yield();
    }
    ASSERT_TRUE(poClient->ReadReply(oReply));
    EXPECT_EQ(oReply.GetCommand(), CLudMonitorTelegram::REPLY_CHANNEL_NAME);
    int32_t nReplyId = 0;
    std::string strName;
    EXPECT_TRUE(oReply.ReadInt32(nReplyId) && oReply.ReadString(strName));
    EXPECT_EQ(strName, "a/CMonA");

    // Unknown commands and telegrams with missing fields get no reply.
    CLudMonitorTelegram oUnknown = Telegram(0x01000A00);
    CLudMonitorTelegram oNoId = Telegram(CLudMonitorTelegram::REQ_CHANNEL_NAME);
    // The application-info reply coming first shows that the two earlier frames were skipped
    // without breaking the framing of the third.
    ASSERT_TRUE(poClient->SendBytes(oUnknown.Serialize() + oNoId.Serialize() + oInfo.Serialize()));
    ASSERT_TRUE(poClient->ReadReply(oReply));
    EXPECT_EQ(oReply.GetCommand(), CLudMonitorTelegram::REPLY_APP_INFO);
}

TEST_F(CTraceMonitor, BrokenFramingEndsTheClientsConnectionWithAWarning)
{
    // Three client slots, so a new client can log in for each case while the witness stays
    // connected.
    StartServer(10, 3, 1);
    auto poWitness = LoggedIn();
    struct Case
    {
        const char* pszName;
        std::string strBytes;
        const char* pszWarning;
    };
    // Each case breaks the framing in the way its name says. The expected warning text carries the
    // detail the server reports.
    const Case kCases[] = {
        {"negative length", hexbytes::Bytes("65 66 66 65 FE FF FF FF"), "(falsche Länge, Länge=-2)"},
        {"length above 1 MiB", hexbytes::Bytes("65 66 66 65 01 00 10 00"), "(falsche Länge, Länge=1048577)"},
        {"wrong end marker", hexbytes::Bytes("65 66 66 65 04 00 00 00 00 04 00 01 66 65 65 00"), "(falsche Endmarke)"},
        {"wrong start marker", std::string("GET / HTTP/1.0\r\n\r\n"), "(falsche Startmarke)"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        auto poClient = LoggedIn();
        ASSERT_TRUE(poClient->SendBytes(c.strBytes));
        EXPECT_TRUE(poClient->WaitClosed());
        EXPECT_TRUE(WaitUntil([&] { return WasTraced(std::string("Ungültiger Monitor-Rahmen ") + c.pszWarning); }));
    }
    std::string strInfo;
    // The witness is still served after every broken client was closed.
    EXPECT_TRUE(poWitness->GetAppInfo(strInfo));
}

TEST_F(CTraceMonitor, ClientThatNeverAcknowledgesDoesNotSlowTheOthers)
{
    // Waiting for an acknowledgement would take an hour.
    StartServer(11, 2, 1, Timings(ONE_HOUR_MS));
    CLudTrace oChannel("CMonA", "a");
    const int32_t nId = Registered(oChannel);
    auto poSilent = LoggedIn();
    // With automatic acknowledgement off, this client never confirms a line.
    poSilent->SetAutoAcknowledge(false);
    int32_t nResult = -1;
    ASSERT_TRUE(poSilent->SetClassLevel("*", ERROR_, nResult));
    ASSERT_TRUE(poSilent->StartMonitoring());
    auto poReader = Watching(ERROR_);
    constexpr int kLines = 200;
    for (int i = 0; i < kLines; ++i)
    {
        oChannel.Trace(ERROR_, "line " + std::to_string(i));
    }
    const std::vector<SLine> oRead = LinesUntil(*poReader, nId, " line " + std::to_string(kLines - 1));
    // The reader receives all 200 lines in order, while the silent client's lines wait for an
    // acknowledgement that never comes.
    ASSERT_EQ(oRead.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i)
    {
        EXPECT_EQ(oRead[i].m_strText.substr(24), "ERROR CMonA line " + std::to_string(i));
    }
    // The silent client got its first line and the rest waits for its acknowledgement.
    SLine oLine;
    ASSERT_TRUE(poSilent->WaitLine(oLine));
    EXPECT_EQ(oLine.m_strText.substr(24), "ERROR CMonA line 0");
    CLudTraceConnection* poSilentConnection = Monitor().GetTraceConnection(0);
    // 199 lines stay queued for the silent client; the default bound of 10000 lets none of them
    // drop.
    EXPECT_TRUE(WaitUntil([&] { return poSilentConnection->GetPendingLines() == kLines - 1; }));
    EXPECT_EQ(poSilentConnection->GetDroppedLines(), 0u);
    // Its acknowledgement lets the next line go.
    ASSERT_TRUE(poSilent->Acknowledge());
    ASSERT_TRUE(poSilent->WaitLine(oLine));
    EXPECT_EQ(oLine.m_strText.substr(24), "ERROR CMonA line 1");
}

TEST_F(CTraceMonitor, AfterAMissedAcknowledgementLinesGoWithoutWaiting)
{
    // A 100 ms acknowledgement wait is quickly missed.
    StartServer(12, 2, 1, Timings(100));
    CLudTrace oChannel("CMonA", "a");
    const int32_t nId = Registered(oChannel);
    auto poSilent = LoggedIn();
    poSilent->SetAutoAcknowledge(false);
    int32_t nResult = -1;
    ASSERT_TRUE(poSilent->SetClassLevel("*", ERROR_, nResult));
    ASSERT_TRUE(poSilent->StartMonitoring());
    CLudTraceConnection* poConnection = Monitor().GetTraceConnection(0);
    constexpr int kLines = 30;
    for (int i = 0; i < kLines; ++i)
    {
        oChannel.Trace(ERROR_, "line " + std::to_string(i));
    }
    EXPECT_EQ(LinesUntil(*poSilent, nId, " line " + std::to_string(kLines - 1)).size(), static_cast<size_t>(kLines));
    // Only the first line was waited for.
    EXPECT_EQ(poConnection->GetMissedAcks(), 1u);
    // An acknowledgement makes the sender wait again, and miss again. The
    // reply to a later request shows that the server has taken the
    // acknowledgement.
    ASSERT_TRUE(poSilent->Acknowledge());
    std::string strInfo;
    ASSERT_TRUE(poSilent->GetAppInfo(strInfo));
    oChannel.Trace(ERROR_, "again 1");
    oChannel.Trace(ERROR_, "again 2");
    EXPECT_EQ(LinesUntil(*poSilent, nId, " again 2").size(), 2u);
    // The acknowledgement re-arms the wait. The "again 1" line waits and misses once more, raising
    // the count to 2.
    EXPECT_TRUE(WaitUntil([&] { return poConnection->GetMissedAcks() == 2u; }));
}

TEST_F(CTraceMonitor, ClientThatReadsNothingMoreIsClosedOnceASendTimesOut)
{
    // Missed acknowledgements let the lines go without waiting.
    StartServer(41, 2, 1, Timings(100));
    CLudTrace oChannel("CMonA", "a");
    const int32_t nId = Registered(oChannel);
    auto poSilent = Watching(ERROR_);
    poSilent->SetAutoAcknowledge(false);
    CLudTraceConnection* poSilentConnection = Monitor().GetTraceConnection(0);
    // 500 ms on this connection's send time-out keeps the test short.
    poSilentConnection->SetSendTimeout(500);
    auto poReader = Watching(ERROR_);
    // A few lines of 900 KB fill both sockets of the client that reads nothing.
    const std::string strLong(900u * 1024u, 'l');
    constexpr int kLines = 10;
    for (int i = 0; i < kLines; ++i)
    {
        oChannel.Trace(ERROR_, strLong);
    }
    // Its sender gives up and ends the connection; the other client goes on.
    EXPECT_TRUE(WaitUntil([&] { return WasTraced("Send-Timeout, TCP/IP-Address=" + Address(41)); }));
    EXPECT_TRUE(WaitUntil([&] { return poSilentConnection->GetState() != CLudTCPIPBase::STATE_CONNECTED; }));
    oChannel.Trace(ERROR_, "after");
    // The reader receives the ten long lines and "after", 11 in all.
    EXPECT_EQ(LinesUntil(*poReader, nId, " after").size(), kLines + 1u);
    EXPECT_TRUE(poSilent->WaitClosed());
}

// A client that stops reading is dropped once a send to it times out. Until
// then, and after, nothing else waits for it: the other client's lines and
// the lines the writer writes (those of the trace file) go on, a new client
// logs in at once, and ending the program is not held. The time-out is shortened to 4 s; every wait of
// the others is checked to stay below half of it.
TEST_F(CTraceMonitor, ClientThatStopsReadingHoldsUpNeitherTheOthersNorTheWriterNorTheEnd)
{
    constexpr uint32_t kTimeoutMs = 4000;
    // 2 s is the largest delay allowed for the reader, the writer, a new login and the stop.
    constexpr auto kMostDelay = std::chrono::milliseconds(kTimeoutMs / 2);
    using CClock = std::chrono::steady_clock;
    const auto Ms = [](CClock::duration o) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(o).count();
    };
    CLudTrace oChannel("CMonA", "a");
    // Lines of 900 KB fill the sockets of a client that reads nothing; only
    // that client asks for them (it asks for every class).
    CLudTrace oFiller("CMonFill", "fill");
    // Only the silent client asks for CMonFill, through its "*" level. The reader asks for CMonA
    // alone.
    const std::string strLong(900u * 1024u, 'l');
    constexpr int kLongLines = 10;
    const auto StopReading = [&](CLudMonitorClient& oSilent) {
        oSilent.SetAutoAcknowledge(false);
        // Slot 0 is the silent client's connection, because it connected first.
        CLudTraceConnection* poConnection = Monitor().GetTraceConnection(0);
        poConnection->SetSendTimeout(kTimeoutMs);
        for (int i = 0; i < kLongLines; ++i)
        {
            oFiller.Trace(ERROR_, strLong);
        }
        return poConnection;
    };

    // Lines traced while the silent client's send waits and after it is dropped.
    StartServer(42, 2, 1, Timings(100));
    const int32_t nId = Registered(oChannel);
    auto poSilent = Watching(ERROR_);
    auto poReader = LoggedIn();
    int32_t nResult = -1;
    ASSERT_TRUE(poReader->SetClassLevel("CMonA", ERROR_, nResult));
    ASSERT_TRUE(poReader->StartMonitoring());
    CLudTraceConnection* poSilentConnection = StopReading(*poSilent);
    // The writer's own work on the long lines is no wait for the client: the
    // lines are timed from when it has written the one after them.
    oFiller.Trace(ERROR_, "filled");
    // Timing starts after the writer has worked through the long lines.
    ASSERT_EQ(m_poServer->WaitForText("filled").m_strText, "filled");
    std::vector<CClock::time_point> oTraced;
    // The reserved capacity caps the ticks at 20000. The loop ends there if the drop never
    // happens.
    oTraced.reserve(20000);
    std::atomic<bool> bDropped{false};
    CClock::time_point tDropped;
    // A new client logs in as soon as the silent one is dropped (in its place).
    std::future<std::pair<CClock::duration, std::unique_ptr<CLudMonitorClient>>> oNewLogin;
    std::thread oTracer([&] {
        CClock::time_point tEnd = CClock::time_point::max();
        for (int i = 0; CClock::now() < tEnd && oTraced.size() < oTraced.capacity(); ++i)
        {
            // The first time the silent connection is seen dropped, the end is set to 5 s after
            // the drop and a new login is started in parallel.
            if (tEnd == CClock::time_point::max() && poSilentConnection->GetState() != CLudTCPIPBase::STATE_CONNECTED)
            {
                // The old stall lasted up to a whole time-out after the drop.
                tDropped = CClock::now();
                bDropped.store(true);
                tEnd = tDropped + std::chrono::milliseconds(kTimeoutMs + 1000);
                oNewLogin = std::async(std::launch::async, [&] {
                    const auto tStart = CClock::now();
                    std::unique_ptr<CLudMonitorClient> poNew = LoggedIn();
                    return std::make_pair(CClock::now() - tStart, std::move(poNew));
                });
            }
            oTraced.push_back(CClock::now());
            oChannel.Trace(ERROR_, "tick " + std::to_string(i));
            // 2 ms between ticks is a steady flow; it gives at most about 2500 ticks after the
            // drop.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        oChannel.Trace(ERROR_, "end");
    });
    std::vector<std::pair<int, CClock::time_point>> oRead;
    SLine oLine;
    while (poReader->WaitLine(oLine))
    {
        if (oLine.m_nChannel != nId)
        {
            continue;
        }
        const size_t nTick = oLine.m_strText.rfind(" tick ");
        if (nTick != std::string::npos)
        {
            // " tick " is 6 characters long, so the number starts right after it.
            oRead.emplace_back(std::stoi(oLine.m_strText.substr(nTick + 6)), CClock::now());
        }
        else if (oLine.m_strText.size() >= 4 && oLine.m_strText.compare(oLine.m_strText.size() - 4, 4, " end") == 0)
        {
            break;
        }
    }
    oTracer.join();
    ASSERT_TRUE(bDropped.load()) << "the client that reads nothing was not dropped";
    EXPECT_TRUE(WasTraced("Send-Timeout, TCP/IP-Address=" + Address(42)));
    EXPECT_TRUE(poSilent->WaitClosed());
    // Every line reached the reading client soon after it was traced, before the drop and after it.
    ASSERT_EQ(oRead.size(), oTraced.size());
    CClock::duration oMostRead{};
    CClock::duration oMostReadAfterDrop{};
    for (size_t i = 0; i < oRead.size(); ++i)
    {
        // Each tick is read in the order traced, with none missing.
        ASSERT_EQ(oRead[i].first, static_cast<int>(i));
        const CClock::duration oDelay = oRead[i].second - oTraced[i];
        oMostRead = std::max(oMostRead, oDelay);
        if (oTraced[i] >= tDropped)
        {
            oMostReadAfterDrop = std::max(oMostReadAfterDrop, oDelay);
        }
    }
    EXPECT_LT(Ms(oMostRead), Ms(kMostDelay)) << "the reading client waited " << Ms(oMostRead) << " ms for a line ("
                                     << Ms(oMostReadAfterDrop) << " ms after the drop)";
    // So did the writer.
    CClock::duration oMostWritten{};
    size_t nWritten = 0;
    for (const CCaptureTraceServer::SLine& oWritten : m_poServer->Lines())
    {
        // Lines written by the server hold the bare text, with no time or class in front.
        if (oWritten.m_nSourceId == nId && oWritten.m_strText.compare(0, 5, "tick ") == 0)
        {
            const size_t nTick = std::stoul(oWritten.m_strText.substr(5));
            ASSERT_LT(nTick, oTraced.size());
            oMostWritten = std::max(oMostWritten, oWritten.m_tWritten - oTraced[nTick]);
            ++nWritten;
        }
    }
    EXPECT_EQ(nWritten, oTraced.size());
    EXPECT_LT(Ms(oMostWritten), Ms(kMostDelay)) << "the writer waited " << Ms(oMostWritten) << " ms to write a line";
    // And the new client.
    ASSERT_TRUE(oNewLogin.valid());
    // get() also waits for the login started at the drop to finish.
    const auto oLogin = oNewLogin.get();
    EXPECT_LT(Ms(oLogin.first), Ms(kMostDelay)) << "a new client took " << Ms(oLogin.first) << " ms to log in";
    poReader.reset();
    poSilent.reset();
    StopServer();

    // The program ends as soon as the client is dropped.
    StartServer(43, 2, 1, Timings(100));
    poSilent = Watching(ERROR_);
    poSilentConnection = StopReading(*poSilent);
    // The stop is timed only after the drop, as the comment above the test says.
    ASSERT_TRUE(WaitUntil([&] { return poSilentConnection->GetState() != CLudTCPIPBase::STATE_CONNECTED; }));
    const auto tStop = CClock::now();
    StopServer();
    const CClock::duration oStop = CClock::now() - tStop;
    EXPECT_LT(Ms(oStop), Ms(kMostDelay)) << "ending took " << Ms(oStop) << " ms";
}

TEST_F(CTraceMonitor, LinesBeyondTheBoundAreDroppedForThatClientAndCounted)
{
    // One hour of acknowledgement wait and a bound of 5 queued lines.
    StartServer(13, 2, 1, Timings(ONE_HOUR_MS, 5));
    CLudTrace oChannel("CMonA", "a");
    CLudTrace oSync("CSync", "sync");
    const int32_t nId = Registered(oChannel);
    auto poSilent = LoggedIn();
    poSilent->SetAutoAcknowledge(false);
    int32_t nResult = -1;
    ASSERT_TRUE(poSilent->SetClassLevel("*", ERROR_, nResult));
    ASSERT_TRUE(poSilent->StartMonitoring());
    CLudTraceConnection* poConnection = Monitor().GetTraceConnection(0);
    // The first line is sent and waits for its acknowledgement; of the next 19, 5 fit the queue.
    oChannel.Trace(ERROR_, "line 0");
    SLine oLine;
    ASSERT_TRUE(poSilent->WaitLine(oLine));
    constexpr int kLines = 20;
    for (int i = 1; i < kLines; ++i)
    {
        oChannel.Trace(ERROR_, "line " + std::to_string(i));
    }
    oSync.Trace(WARNING_, "sync");
    ASSERT_TRUE(WaitWritten("sync"));
    EXPECT_EQ(poConnection->GetPendingLines(), 5u);
    const uint64_t nDropped = poConnection->GetDroppedLines();
    EXPECT_EQ(nDropped, 14u);
    EXPECT_FALSE(WasTraced("verworfen"));

    // The client catches up; the next line that fits reports how many were lost.
    poSilent->SetAutoAcknowledge(true);
    ASSERT_TRUE(poSilent->Acknowledge());
    EXPECT_EQ(Tails(LinesUntil(*poSilent, nId, " line 5")),
              (std::vector<std::string>{"ERROR CMonA line 1", "ERROR CMonA line 2", "ERROR CMonA line 3",
                                        "ERROR CMonA line 4", "ERROR CMonA line 5"}));
    EXPECT_EQ(poConnection->GetPendingLines(), 0u);
    oChannel.Trace(ERROR_, "after");
    EXPECT_EQ(LinesUntil(*poSilent, nId, " after").back().m_strText.substr(24), "ERROR CMonA after");
    EXPECT_TRUE(WaitUntil([&] {
        return WasTraced(std::to_string(nDropped) + " Trace-Zeilen für den Monitor-Client verworfen");
    }));
    // The warning carrying the count is traced once a line fits again, and the dropped count then
    // starts over at 0.
    EXPECT_EQ(poConnection->GetDroppedLines(), 0u);
}

TEST_F(CTraceMonitor, ClientThatLeavesWhileLinesFlowTakesItsLevelsAlong)
{
    StartServer(14, 3, 1);
    CLudTrace oX("CMonX", "x");
    CLudTrace oY("CMonY", "y");
    const int32_t nX = Registered(oX);
    const int32_t nY = Registered(oY);
    auto poLeaving = LoggedIn();
    int32_t nResult = -1;
    ASSERT_TRUE(poLeaving->SetChannelLevels({{nX, DEBUG3_}}, nResult));
    ASSERT_TRUE(poLeaving->SetClassLevel("CMonY", DEBUG_, nResult));
    ASSERT_TRUE(poLeaving->StartMonitoring());
    auto poStaying = Watching(ERROR_);
    // Channel DEBUG3 gives 0x3F. Class DEBUG gives 0x0F.
    EXPECT_EQ(m_poServer->GetChannelMask(nX), 0x3F);
    EXPECT_EQ(m_poServer->GetChannelMask(nY), 0x0F);

    std::atomic<bool> bStop{false};
    std::atomic<int> nTraced{0};
    std::thread oTracer([&] {
        while (!bStop.load())
        {
            const int n = nTraced.fetch_add(1);
            oX.Trace(DEBUG3_, "deep " + std::to_string(n));
            oX.Trace(ERROR_, "flow " + std::to_string(n));
            oY.Trace(DEBUG_, "why " + std::to_string(n));
            // A steady flow, not a flood that only fills memory.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    SLine oLine;
    // The leaving client closes only after lines have started to flow to it.
    ASSERT_TRUE(poLeaving->WaitLine(oLine));
    poLeaving->Close();
    // The channels fall back to what the program and the remaining client ask for.
    EXPECT_TRUE(WaitUntil([&] { return m_poServer->GetChannelMask(nX) == (ERROR_ | WARNING_); }));
    EXPECT_TRUE(WaitUntil([&] { return m_poServer->GetChannelMask(nY) == (ERROR_ | WARNING_); }));
    // The other client goes on receiving.
    const int nMark = nTraced.load() + 10;
    bool bSeenLater = false;
    while (!bSeenLater && poStaying->WaitLine(oLine))
    {
        const size_t nPos = oLine.m_strText.find(" flow ");
        bSeenLater = nPos != std::string::npos && std::stoi(oLine.m_strText.substr(nPos + 6)) > nMark;
    }
    bStop.store(true);
    oTracer.join();
    EXPECT_TRUE(bSeenLater);
    // The slot's connection is no longer logged in once its client has left.
    EXPECT_EQ(Monitor().GetTraceConnection(0)->IsLoggedIn(), false);
}

TEST_F(CTraceMonitor, NextClientOfTheSameConnectionStartsAfresh)
{
    StartServer(15, 1, 1);
    auto poFirst = Watching(0x3F);
    CLudTraceConnection* poConnection = Monitor().GetTraceConnection(0);
    ASSERT_TRUE(poConnection->IsLoggedIn());
    poFirst->Close();
    // The single slot listens again only after the first client's connection ended.
    ASSERT_TRUE(WaitUntil([&] { return Monitor().GetSlotState(0) == CLudServerContainer::SLOT_LISTENING; }));
    auto poSecond = Connected();
    // The request sent before the login is ignored, so the first reply read is the login's.
    ASSERT_TRUE(poSecond->SendTelegram(Telegram(CLudMonitorTelegram::REQ_APP_INFO)));
    int32_t nResult = -1;
    ASSERT_TRUE(poSecond->Login("alice", "secret", nResult));
    EXPECT_EQ(nResult, 0);
    // The same connection object, without the first client's monitoring and levels.
    EXPECT_EQ(Monitor().GetTraceConnection(0), poConnection);
    EXPECT_FALSE(poConnection->IsMonitoring());
    EXPECT_EQ(poConnection->GetClassLevels(), (std::map<std::string, int32_t>{{"*", 0}}));
}

TEST_F(CTraceMonitor, ClientBeyondTheMaximumWaitsUntilOneLeaves)
{
    StartServer(16, 2, 1);
    // Two slots for clients, and a spare one that listens only while a
    // client without login could make room for a new one.
    EXPECT_EQ(Monitor().GetSlotCount(), 3u);
    auto poFirst = LoggedIn();
    ASSERT_TRUE(WaitUntil([&] { return Monitor().GetSlotState(1) == CLudServerContainer::SLOT_LISTENING; }));
    EXPECT_EQ(Monitor().GetTraceConnection(0)->GetName(), "poNewCon0");
    EXPECT_EQ(Monitor().GetTraceConnection(1)->GetName(), "poNewCon1");
    auto poSecond = LoggedIn();
    // With both clients logged in, the reserve slot does not listen.
    EXPECT_NE(Monitor().GetSlotState(2), CLudServerContainer::SLOT_LISTENING);
    auto poThird = Connected();
    CLudMonitorTelegram oLogin;
    oLogin.BuildLogin("alice", CLudScrambler::Scramble("secret"));
    ASSERT_TRUE(poThird->SendTelegram(oLogin));
    // The others are served meanwhile; the third has no answer.
    std::string strInfo;
    ASSERT_TRUE(poSecond->GetAppInfo(strInfo));
    CLudMonitorTelegram oReply;
    // A wait of 0 finds no reply, because no slot serves the third client yet.
    EXPECT_FALSE(poThird->ReadReply(oReply, 0));
    EXPECT_EQ(Monitor().GetSlotState(0), CLudServerContainer::SLOT_CONNECTED);
    EXPECT_EQ(Monitor().GetSlotState(1), CLudServerContainer::SLOT_CONNECTED);
    poFirst->Close();
    // Closing the first client frees a slot, and the third client's waiting login is then
    // answered.
    ASSERT_TRUE(poThird->ReadReply(oReply));
    EXPECT_EQ(oReply.GetCommand(), CLudMonitorTelegram::REPLY_LOGIN);
}

TEST_F(CTraceMonitor, ShutdownWithClientsConnectedReturns)
{
    StartServer(17, 2, 1, Timings(ONE_HOUR_MS));
    CLudTrace oChannel("CMonA", "a");
    auto poSilent = Watching(ERROR_);
    poSilent->SetAutoAcknowledge(false);
    auto poReader = LoggedIn();
    for (int i = 0; i < 50; ++i)
    {
        oChannel.Trace(ERROR_, "line " + std::to_string(i));
    }
    SLine oLine;
    ASSERT_TRUE(poSilent->WaitLine(oLine));
    // The stop runs on its own thread so the 60 s limit can catch a hang. The silent client waits
    // an hour for an acknowledgement and must not hold the stop.
    std::future<void> oStopped = std::async(std::launch::async, [this] { StopServer(); });
    ASSERT_EQ(oStopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(poSilent->WaitClosed());
    EXPECT_TRUE(poReader->WaitClosed());
}

TEST_F(CTraceMonitor, BuiltInPasswordKeepsTheMonitorOnThisMachine)
{
    const std::string strLoopback = "127.0.0.1";
    const uint16_t nPort = FreePort(strLoopback);
    ASSERT_NE(nPort, 0);
    StartServer(18, 1, 1, Timings(), g_oTraceDefaults.m_strPassword, nPort);
    EXPECT_EQ(m_poServer->GetMonitorAddress(), strLoopback);
    EXPECT_EQ(Monitor().GetIPAddress(), strLoopback);
    EXPECT_TRUE(WaitUntil([&] { return WasTraced("das Passwort ist noch der Standardwert"); }));
    // Not on the configured address ...
    CLudMonitorClient oElsewhere;
    // With the built-in password, nothing listens on the configured address.
    EXPECT_FALSE(oElsewhere.Connect(m_strAddress, m_nPort));
    // ... but on this machine, with the built-in login.
    CLudMonitorClient oClient;
    ASSERT_TRUE(oClient.Connect(strLoopback, nPort));
    int32_t nResult = -1;
    ASSERT_TRUE(oClient.Login("alice", g_oTraceDefaults.m_strPassword, nResult));
    EXPECT_EQ(nResult, 0);
}

TEST_F(CTraceMonitor, TraceIniTurnsTheMonitorOn)
{
    CFileTestDir oDir;
    ASSERT_TRUE(oDir.IsValid());
    const std::string strAddress = Address(20);
    const uint16_t nPort = FreePort(strAddress);
    {
        std::ofstream oIni(oDir.Path("Trace.ini"));
        oIni << "[Trace]\nError=1\nMonitorOn=1\n[Monitor]\nIPAddress=" << strAddress << "\nPort=" << nPort
             << "\nMaxConnections=2\nReserveConnections=1\nUser=eng\nPassword=\"can bus\"\n";
    }
    m_poServer = std::make_unique<CCaptureTraceServer>(Timings());
    m_poServer->LoadConfig(oDir.Path("Trace.ini"));
    // Loading the file alone does not start the monitor; publishing does.
    EXPECT_EQ(m_poServer->GetMonitor(), nullptr);
    SetTraceServer(m_poServer.get());
    ASSERT_NE(m_poServer->GetMonitor(), nullptr);
    std::string strUser;
    std::string strPassword;
    m_poServer->GetCredentials(strUser, strPassword);
    // The quoted password keeps its space and is stored scrambled.
    EXPECT_EQ(strPassword, CLudScrambler::Scramble("can bus"));
    CLudMonitorClient oClient;
    ASSERT_TRUE(oClient.Connect(strAddress, nPort));
    int32_t nResult = -1;
    ASSERT_TRUE(oClient.Login("eng", "can bus", nResult));
    EXPECT_EQ(nResult, 0);
}

TEST_F(CTraceMonitor, MonitorOffClosesClientsAndDropsTheirLevels)
{
    StartServer(21);
    CLudTrace oChannel("CMonA", "a");
    const int32_t nId = Registered(oChannel);
    auto poClient = LoggedIn();
    int32_t nResult = -1;
    ASSERT_TRUE(poClient->SetChannelLevels({{nId, DEBUG3_}}, nResult));
    EXPECT_EQ(m_poServer->GetChannelMask(nId), 0x3F);
    m_poServer->SetMonitorOn(false);
    EXPECT_EQ(m_poServer->GetMonitor(), nullptr);
    EXPECT_TRUE(poClient->WaitClosed());
    // Turning the monitor off drops the client's DEBUG3 level, and the channel returns to
    // ERROR|WARNING.
    EXPECT_EQ(m_poServer->GetChannelMask(nId), ERROR_ | WARNING_);
    oChannel.Trace(ERROR_, "still written");
    // Lines are still written after the monitor is off.
    EXPECT_TRUE(WaitWritten("still written"));
}

TEST_F(CTraceMonitor, NoLineFollowsTheStopReply)
{
    StartServer(22);
    CLudTrace oChannel("CMonA", "a");
    const int32_t nId = Registered(oChannel);
    auto poClient = Watching(ERROR_);
    oChannel.Trace(ERROR_, "one");
    EXPECT_EQ(LinesUntil(*poClient, nId, " one").size(), 1u);
    ASSERT_TRUE(poClient->StopMonitoring());
    oChannel.Trace(ERROR_, "while stopped");
    // Written after the line above was forwarded (or not); not itself forwarded.
    oChannel.Trace(WARNING_, "sync");
    // Once "sync" is written, the stopped-time line has been handled and not forwarded. After the
    // restart, only "two" arrives.
    ASSERT_TRUE(WaitWritten("sync"));
    ASSERT_TRUE(poClient->StartMonitoring());
    oChannel.Trace(ERROR_, "two");
    EXPECT_EQ(Tails(LinesUntil(*poClient, nId, " two")), (std::vector<std::string>{"ERROR CMonA two"}));
}

TEST_F(CTraceMonitor, LevelByClassNameAddsToTheFirstChannelOfTheClass)
{
    StartServer(23);
    // No request reaches it; a connection of its own calls it here.
    class CByName : public CLudTraceConnection
    {
    public:
        // The connection stands outside any container, with 99 as its slot number.
        explicit CByName(CLudTraceServer* poServer) : CLudTraceConnection(nullptr, 99, poServer) {}
        using CLudTraceConnection::SetLevelByName;
    };
    CLudTrace oFirst("CMonA", "first");
    CLudTrace oSecond("CMonA", "second");
    const int32_t nFirst = Registered(oFirst);
    const int32_t nSecond = Registered(oSecond);
    CByName oConnection(m_poServer.get());
    oConnection.SetLevelByName("CMonA", DEBUG_);
    EXPECT_EQ(oConnection.GetChannelLevel(nFirst), DEBUG_);
    oConnection.SetLevelByName("CMonA", INFO_);
    // A second call adds bits to the first channel of the class instead of replacing its level.
    EXPECT_EQ(oConnection.GetChannelLevel(nFirst), DEBUG_ | INFO_);
    // Only the first channel of the class is changed.
    EXPECT_EQ(oConnection.GetChannelLevel(nSecond), 0);
    oConnection.SetLevelByName("CNoSuchClass", DEBUG3_);
    // An unknown class changes nothing; id -1 shows that no level was recorded for a missing
    // channel.
    EXPECT_EQ(oConnection.GetChannelLevel(-1), 0);
}
