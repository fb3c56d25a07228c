// Who gets into the remote trace monitor, over loopback with the monitor
// client: connections that never log in, clients that keep reconnecting,
// guessers, the lines they cause, and empty credentials.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capturetraceserver.h"
#include "ludmonitorclient.h"
#include "ludmonitorloginguard.h"
#include "ludtrace.h"
#include "ludtraceservercontainer.h"
#include "ludtracesettings.h"
#include "rawsocket.h"
#include "waituntil.h"

namespace
{
constexpr uint32_t ONE_HOUR_MS = 3600u * 1000u;

// Servers of this file listen on 127.0.24.1 to 127.0.24.19; clients that
// must come from an address of their own connect from 127.0.24.100 and up.
std::string ServerAddress(int n)
{
    return "127.0.24." + std::to_string(n);
}

std::string ClientAddress(int n)
{
    return "127.0.24." + std::to_string(100 + n);
}

CCaptureTraceServer::STimings Timings()
{
    return CCaptureTraceServer::FastTimings();
}

class CMonitorAccess : public ::testing::Test
{
protected:
    void TearDown() override { StopServer(); }

    // A published trace server with its monitor on, for two clients (or as many as given).
    void StartServer(const std::string& strAddress, uint16_t nPort, const CCaptureTraceServer::STimings& oTimings,
                     const std::string& strUser = "alice", const std::string& strPassword = "secret",
                     uint32_t nMaxConnections = 2)
    {
        m_strAddress = strAddress;
        m_nPort = nPort;
        m_poServer = std::make_unique<CCaptureTraceServer>(oTimings);
        m_poServer->SetMask(CLudTrace::ERROR | CLudTrace::WARNING | CLudTrace::INFO);
        CLudTraceSettings oSettings;
        oSettings.m_bMonitorOn = true;
        oSettings.m_bSaveMsg = true;
        oSettings.m_strIPAddress = strAddress;
        oSettings.m_nPort = nPort;
        oSettings.m_nMaxConnections = nMaxConnections;
        oSettings.m_nReserveConnections = 1;
        oSettings.m_strUser = strUser;
        oSettings.m_strPassword = strPassword;
        m_poServer->ApplySettings(oSettings);
        SetTraceServer(m_poServer.get());
        ASSERT_NE(m_poServer->GetMonitor(), nullptr);
    }

    void StartServer(int nAddress, const CCaptureTraceServer::STimings& oTimings, uint32_t nMaxConnections = 2)
    {
        const std::string strAddress = ServerAddress(nAddress);
        uint16_t nPort = 0;
        ASSERT_TRUE(CRawSocket::Bound(strAddress, nPort).IsOpen());
        StartServer(strAddress, nPort, oTimings, "alice", "secret", nMaxConnections);
    }

    void StopServer()
    {
        if (m_poServer != nullptr)
        {
            SetTraceServer(nullptr);
            m_poServer.reset();
        }
    }

    CLudTraceServerContainer& Monitor() { return *m_poServer->GetMonitor(); }

    // nFrom < 0: from whatever address the system picks.
    std::unique_ptr<CLudMonitorClient> Client(int nFrom = -1)
    {
        auto poClient = std::make_unique<CLudMonitorClient>();
        EXPECT_TRUE(poClient->Connect(m_strAddress, m_nPort, CLudMonitorClient::WAIT_MS,
                                      nFrom < 0 ? std::string() : ClientAddress(nFrom)));
        return poClient;
    }

    // The login's result, or -1 when the connection was closed without one.
    static int32_t LoginResult(CLudMonitorClient& oClient, const std::string& strPassword)
    {
        int32_t nResult = -1;
        return oClient.Login("alice", strPassword, nResult) ? nResult : -1;
    }

    // Written lines that contain the text, of all traced before the call.
    size_t CountLines(const std::string& strPart)
    {
        // Lines are written in order: once the mark is, so is every line before it.
        const std::string strMark = "mark " + std::to_string(++m_nMarks);
        CLudTrace oMarker("CMonitorAccessTest", "marker");
        oMarker.Trace(CLudTrace::ERROR, strMark);
        EXPECT_EQ(m_poServer->WaitForText(strMark).m_strText, strMark);
        size_t nCount = 0;
        for (const auto& oLine : m_poServer->Lines())
        {
            nCount += oLine.m_strText.find(strPart) != std::string::npos ? 1 : 0;
        }
        return nCount;
    }

    // Waits until as many lines with the text were written (traced after the client saw their cause).
    bool WaitLines(const std::string& strPart, size_t nCount)
    {
        return WaitUntil([&] { return CountLines(strPart) >= nCount; });
    }

    // The lines written since the last call (all traced before this one), without the marks.
    std::vector<CCaptureTraceServer::SLine> TakeLines()
    {
        CountLines(std::string());
        const std::vector<CCaptureTraceServer::SLine> oAll = m_poServer->Lines();
        std::vector<CCaptureTraceServer::SLine> oNew;
        for (size_t i = m_nTaken; i < oAll.size(); ++i)
        {
            if (oAll[i].m_strText.compare(0, 5, "mark ") != 0)
            {
                oNew.push_back(oAll[i]);
            }
        }
        m_nTaken = oAll.size();
        return oNew;
    }

    // Until the server has seen every client but nLeft go (a client that has
    // not logged in holds its address's place until then).
    bool WaitClientsLeft(size_t nLeft = 0)
    {
        return WaitUntil([&] {
            size_t nConnected = 0;
            for (size_t i = 0; i < Monitor().GetSlotCount(); ++i)
            {
                nConnected += Monitor().GetSlotState(i) == CLudServerContainer::SLOT_CONNECTED ? 1 : 0;
            }
            return nConnected == nLeft;
        });
    }

    bool IsLockedOut(int nFrom)
    {
        return Monitor().GetLoginGuard().IsLockedOut(ClientAddress(nFrom), CLudMonitorLoginGuard::NowMs());
    }

    std::unique_ptr<CCaptureTraceServer> m_poServer;
    std::string m_strAddress;
    uint16_t m_nPort = 0;
    int m_nMarks = 0;
    size_t m_nTaken = 0;
};
}  // namespace

TEST_F(CMonitorAccess, ConnectionsWithoutLoginAreClosedAndFreeTheirSlots)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    oTimings.m_nMonitorLoginWaitMs = 1000;
    StartServer(1, oTimings);
    // Both slots taken: one client says nothing, one only fails its login.
    auto poSilent = Client(1);
    auto poFailed = Client(2);
    EXPECT_EQ(LoginResult(*poFailed, "guess"), 2);
    ASSERT_TRUE(WaitUntil([&] {
        return Monitor().GetSlotState(0) == CLudServerContainer::SLOT_CONNECTED &&
               Monitor().GetSlotState(1) == CLudServerContainer::SLOT_CONNECTED;
    }));
    // The owner is served at once: the one of them that came first makes room for it.
    auto poOwner = Client(3);
    EXPECT_EQ(LoginResult(*poOwner, "secret"), 0);
    EXPECT_TRUE(poSilent->WaitClosed());
    const std::string strGaveWay = "hat sich nicht angemeldet und macht einer neuen Verbindung Platz";
    EXPECT_TRUE(WaitLines(strGaveWay, 1));
    EXPECT_EQ(CountLines("Monitor-Client " + ClientAddress(1) + ":"), 1u);
    // The other is closed once its login wait is over.
    EXPECT_TRUE(poFailed->WaitClosed());
    const std::string strClosed = "hat sich nicht innerhalb von 1000 ms angemeldet, die Verbindung wird beendet";
    EXPECT_TRUE(WaitLines(strClosed, 1));

    // A client that logged in stays: a later silent one goes after the same
    // wait, which is then over for the owner too.
    auto poLate = Client(4);
    EXPECT_TRUE(poLate->WaitClosed());
    std::string strInfo;
    EXPECT_TRUE(poOwner->GetAppInfo(strInfo));
    EXPECT_TRUE(WaitLines(strClosed, 2));
    // One line for each connection closed for its wait, one for the one that made room.
    EXPECT_EQ(CountLines(strClosed), 2u);
    EXPECT_EQ(CountLines(strGaveWay), 1u);
}

TEST_F(CMonitorAccess, FailedLoginsFromOneAddressShutItOutAcrossConnections)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    oTimings.m_nMonitorLockoutMs = ONE_HOUR_MS;
    StartServer(2, oTimings);
    // One guess per connection, each answered.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        auto poGuesser = Client(1);
        EXPECT_EQ(LoginResult(*poGuesser, "guess" + std::to_string(i)), 2);
        if (i == 2)
        {
            EXPECT_TRUE(poGuesser->WaitClosed());
        }
        // The next comes once this one is gone: two at once would be one too many.
        poGuesser->Close();
        EXPECT_TRUE(WaitClientsLeft());
    }
    // From then on that address gets no answer, not even to the right password.
    auto poShutOut = Client(1);
    EXPECT_EQ(LoginResult(*poShutOut, "secret"), -1);
    EXPECT_TRUE(poShutOut->WaitClosed());
    // Another address is served as before.
    auto poOther = Client(2);
    EXPECT_EQ(LoginResult(*poOther, "secret"), 0);
}

TEST_F(CMonitorAccess, SuccessfulLoginClearsTheAddressCountAndALockoutEnds)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    oTimings.m_nMonitorLockoutMs = 200;
    StartServer(3, oTimings);
    {
        auto poClient = Client(1);
        EXPECT_EQ(LoginResult(*poClient, "typo"), 2);
        EXPECT_EQ(LoginResult(*poClient, "typo"), 2);
        EXPECT_EQ(LoginResult(*poClient, "secret"), 0);
    }
    // Two more failures are the first two again: still answered.
    auto poClient = Client(1);
    EXPECT_EQ(LoginResult(*poClient, "typo"), 2);
    EXPECT_EQ(LoginResult(*poClient, "typo"), 2);
    EXPECT_EQ(LoginResult(*poClient, "secret"), 0);

    // A third failure shuts the address out; once the lockout is over the
    // right password logs in again.
    for (int i = 0; i < 3; ++i)
    {
        auto poGuesser = Client(1);
        EXPECT_EQ(LoginResult(*poGuesser, "guess"), 2);
        poGuesser->Close();
        EXPECT_TRUE(WaitClientsLeft(1));
    }
    EXPECT_TRUE(WaitUntil([&] {
        auto poOwner = Client(1);
        return LoginResult(*poOwner, "secret") == 0;
    }));
}

TEST_F(CMonitorAccess, FailedLoginLinesComeOncePerIntervalAndAddress)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    oTimings.m_nMonitorLockoutMs = 0;  // no lockout: every guess is tried
    oTimings.m_nMonitorFailureReportMs = ONE_HOUR_MS;
    StartServer(4, oTimings);
    int nGuesses = 0;
    for (int nConnection = 0; nConnection < 4; ++nConnection)
    {
        auto poGuesser = Client(1);
        for (int i = 0; i < 3; ++i, ++nGuesses)
        {
            EXPECT_EQ(LoginResult(*poGuesser, "guess" + std::to_string(nGuesses)), 2);
        }
        EXPECT_TRUE(poGuesser->WaitClosed());
    }
    auto poOther = Client(2);
    EXPECT_EQ(LoginResult(*poOther, "guess"), 2);
    EXPECT_TRUE(WaitLines("Monitor-Anmeldung von " + ClientAddress(2), 1));
    EXPECT_EQ(CountLines("Monitor-Anmeldung von " + ClientAddress(1)), 1u);
    EXPECT_EQ(CountLines("Fehlversuche von " + ClientAddress(1) + " seit der letzten Meldung: 1"), 1u);
    EXPECT_EQ(CountLines("Monitor-Anmeldung von " + ClientAddress(2)), 1u);
}

TEST_F(CMonitorAccess, EmptyUserOrPasswordKeepsTheMonitorOnThisMachine)
{
    struct Case
    {
        const char* user;
        const char* password;
    };
    const Case kCases[] = {{"", "secret"}, {"alice", ""}, {"", ""}};
    const std::string strLoopback = "127.0.0.1";
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string("user '") + c.user + "', password '" + c.password + "'");
        uint16_t nPort = 0;
        ASSERT_TRUE(CRawSocket::Bound(strLoopback, nPort).IsOpen());
        StartServer(ServerAddress(5), nPort, Timings(), c.user, c.password);
        EXPECT_EQ(m_poServer->GetMonitorAddress(), strLoopback);
        EXPECT_EQ(Monitor().GetIPAddress(), strLoopback);
        EXPECT_EQ(CountLines("Benutzer oder Passwort ist leer, der Monitor hört daher nur auf 127.0.0.1 statt auf " +
                             ServerAddress(5)),
                  1u);
        CLudMonitorClient oElsewhere;
        EXPECT_FALSE(oElsewhere.Connect(ServerAddress(5), nPort));
        // On this machine the empty login is taken, as the built-in one is.
        CLudMonitorClient oClient;
        ASSERT_TRUE(oClient.Connect(strLoopback, nPort));
        int32_t nResult = -1;
        ASSERT_TRUE(oClient.Login(c.user, c.password, nResult));
        EXPECT_EQ(nResult, 0);
        StopServer();
    }
}

TEST_F(CMonitorAccess, ConnectionClosedForNotLoggingInCountsAsAFailedLogin)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    oTimings.m_nMonitorLoginWaitMs = 200;
    oTimings.m_nMonitorLockoutMs = ONE_HOUR_MS;
    StartServer(6, oTimings);
    // Three clients from one address come one after the other and say nothing.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FALSE(IsLockedOut(1));
        auto poSilent = Client(1);
        EXPECT_TRUE(poSilent->WaitClosed());
        EXPECT_TRUE(WaitClientsLeft());
    }
    // That is three failed logins: the address is shut out, even with the right password.
    EXPECT_TRUE(IsLockedOut(1));
    auto poShutOut = Client(1);
    EXPECT_EQ(LoginResult(*poShutOut, "secret"), -1);
    auto poOwner = Client(2);
    EXPECT_EQ(LoginResult(*poOwner, "secret"), 0);
}

TEST_F(CMonitorAccess, LoginWaitThatEndsWhileTheClientIsStillBeingTakenClosesItAllTheSame)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    // Over before the container has taken the client (it makes the next
    // slot listen first).
    oTimings.m_nMonitorLoginWaitMs = 1;
    StartServer(11, oTimings);
    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE(n);
        auto poSilent = Client(n);
        EXPECT_TRUE(poSilent->WaitClosed());
    }
    EXPECT_TRUE(WaitClientsLeft());
}

TEST_F(CMonitorAccess, OwnerLogsInWhileAnotherAddressKeepsReopeningConnectionsWithoutLogin)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    // Nothing is closed for its login wait during the test: only what the
    // holder's address may keep counts.
    oTimings.m_nMonitorLoginWaitMs = ONE_HOUR_MS;
    oTimings.m_nMonitorLockoutMs = ONE_HOUR_MS;
    // One slot for the owner and one that keeps listening after it came.
    StartServer(7, oTimings, 3);
    // The holder keeps four connections open from one address (one more than
    // the slots), never logs in, and opens a new one as soon as one is closed
    // (bounded in count and time).
    std::atomic<bool> bStop{false};
    std::atomic<int> nOpened{0};
    std::thread oHolder([&] {
        std::vector<std::unique_ptr<CLudMonitorClient>> oHeld(4);
        const auto oEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(TEST_WAIT_MS);
        while (!bStop.load() && nOpened.load() < 20000 && std::chrono::steady_clock::now() < oEnd)
        {
            for (auto& poHeld : oHeld)
            {
                if (poHeld == nullptr || poHeld->WaitClosed(5))
                {
                    poHeld = std::make_unique<CLudMonitorClient>();
                    poHeld->Connect(m_strAddress, m_nPort, 1000, ClientAddress(1));
                    nOpened.fetch_add(1);
                }
            }
        }
    });
    ASSERT_TRUE(WaitUntil([&] {
        return nOpened.load() >= 4 && Monitor().GetSlotState(0) == CLudServerContainer::SLOT_CONNECTED;
    }));
    // The owner, from another address, gets in, and the holder goes on.
    auto poOwner = Client(2);
    EXPECT_EQ(LoginResult(*poOwner, "secret"), 0);
    const int nOpenedAtLogin = nOpened.load();
    EXPECT_TRUE(WaitUntil([&] { return nOpened.load() > nOpenedAtLogin + 10; }));
    std::string strInfo;
    EXPECT_TRUE(poOwner->GetAppInfo(strInfo));
    // The connections beyond the one waiting counted as failed logins.
    EXPECT_TRUE(IsLockedOut(1));
    EXPECT_FALSE(IsLockedOut(2));
    bStop.store(true);
    oHolder.join();
}

TEST_F(CMonitorAccess, RefusedConnectionsLeaveNoLinesOfTheirOwnAndThePacedLineCountsThem)
{
    const uint32_t nReportMs = 500;
    CCaptureTraceServer::STimings oTimings = Timings();
    oTimings.m_nMonitorLoginWaitMs = ONE_HOUR_MS;
    oTimings.m_nMonitorLockoutMs = ONE_HOUR_MS;
    oTimings.m_nMonitorFailureReportMs = nReportMs;
    StartServer(8, oTimings);
    // One connection of the address waits for its login; it was traced as usual.
    auto poWaiting = Client(1);
    ASSERT_TRUE(WaitLines("Connected to TCP/IP-Address=", 1));
    TakeLines();

    // Every further connection of the address is refused: the first ones for
    // the one that waits (failed logins, which shut the address out), the
    // rest because it is shut out.
    const int nRefused = 100;
    const auto oStart = std::chrono::steady_clock::now();
    for (int i = 0; i < nRefused; ++i)
    {
        auto poGuesser = Client(1);
        EXPECT_EQ(LoginResult(*poGuesser, "guess"), -1) << i;
        EXPECT_TRUE(poGuesser->WaitClosed()) << i;
    }
    const auto oFloodEnd = std::chrono::steady_clock::now();
    const auto nFloodMs = std::chrono::duration_cast<std::chrono::milliseconds>(oFloodEnd - oStart).count();
    EXPECT_TRUE(IsLockedOut(1));
    std::vector<CCaptureTraceServer::SLine> oLines = TakeLines();
    // No line of a connection, only the paced one about the address: at most
    // one per interval, and the first at once.
    const std::string strPaced = "Monitor-Verbindung von " + ClientAddress(1) + ":";
    for (const auto& oLine : oLines)
    {
        EXPECT_EQ(oLine.m_strText.compare(0, strPaced.size(), strPaced), 0) << oLine.m_strText;
    }
    EXPECT_GE(oLines.size(), 1u);
    EXPECT_LE(oLines.size(), 2u + static_cast<size_t>(nFloodMs) / nReportMs) << nFloodMs << " ms";

    // Once the interval has passed, the next refused connection brings the
    // line with the rest of the count.
    const auto oIntervalOver = oFloodEnd + std::chrono::milliseconds(nReportMs);
    ASSERT_TRUE(WaitUntil([&] { return std::chrono::steady_clock::now() >= oIntervalOver; }));
    {
        auto poGuesser = Client(1);
        EXPECT_EQ(LoginResult(*poGuesser, "guess"), -1);
        EXPECT_TRUE(poGuesser->WaitClosed());
    }
    const std::vector<CCaptureTraceServer::SLine> oLast = TakeLines();
    ASSERT_EQ(oLast.size(), 1u);
    oLines.push_back(oLast.front());
    uint64_t nCounted = 0;
    uint64_t nCountedRefused = 0;
    const std::string strCount = "; Fehlversuche von " + ClientAddress(1) + " seit der letzten Meldung: ";
    for (const auto& oLine : oLines)
    {
        const size_t nAt = oLine.m_strText.find(strCount);
        ASSERT_NE(nAt, std::string::npos) << oLine.m_strText;
        unsigned long long nSince = 0;
        unsigned long long nOfThem = 0;
        const char* pszCount = oLine.m_strText.c_str() + nAt + strCount.size();
        ASSERT_EQ(std::sscanf(pszCount, "%llu (davon %llu", &nSince, &nOfThem), 2) << oLine.m_strText;
        EXPECT_EQ(nSince, nOfThem) << oLine.m_strText;
        nCounted += nSince;
        nCountedRefused += nOfThem;
    }
    EXPECT_EQ(nCounted, static_cast<uint64_t>(nRefused + 1));
    EXPECT_EQ(nCountedRefused, static_cast<uint64_t>(nRefused + 1));
    // The connection that waits was left alone.
    EXPECT_FALSE(poWaiting->WaitClosed(0));
}

TEST_F(CMonitorAccess, OwnerGetsInEveryTimeWhileSeveralAddressesKeepReopeningConnectionsWithoutLogin)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    // Nothing is closed for its login wait during the test: only the room
    // that the clients without login make lets the owner in. Lockouts are
    // the system's.
    oTimings.m_nMonitorLoginWaitMs = ONE_HOUR_MS;
    StartServer(9, oTimings);
    // Each holder address keeps one connection open, never logs in, and
    // opens a new one soon after it was closed (bounded in time).
    constexpr int HOLDERS = 8;
    std::atomic<bool> bStop{false};
    std::atomic<int> nOpened{0};
    std::vector<std::thread> oHolders;
    // Stopped and joined however the test ends.
    struct SJoin
    {
        std::atomic<bool>& m_bStop;
        std::vector<std::thread>& m_oThreads;
        ~SJoin()
        {
            m_bStop.store(true);
            for (std::thread& oThread : m_oThreads)
            {
                oThread.join();
            }
        }
    } oJoin{bStop, oHolders};
    for (int nHolder = 1; nHolder <= HOLDERS; ++nHolder)
    {
        oHolders.emplace_back([&, nHolder] {
            std::unique_ptr<CLudMonitorClient> poHeld;
            const auto oEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(TEST_WAIT_MS);
            while (!bStop.load() && std::chrono::steady_clock::now() < oEnd)
            {
                if (poHeld == nullptr || poHeld->WaitClosed(0))
                {
                    poHeld = std::make_unique<CLudMonitorClient>();
                    poHeld->Connect(m_strAddress, m_nPort, 1000, ClientAddress(nHolder));
                    nOpened.fetch_add(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ASSERT_TRUE(WaitUntil([&] {
        return nOpened.load() >= HOLDERS && Monitor().GetSlotState(0) == CLudServerContainer::SLOT_CONNECTED &&
               Monitor().GetSlotState(1) == CLudServerContainer::SLOT_CONNECTED;
    }));

    // The owner, from another address, gets in every time within seconds (a
    // connection of its own that a holder's new one finds still without
    // login may have to give way), and stays while the holders go on.
    constexpr int ROUNDS = 10;
    constexpr auto ROUND_DEADLINE = std::chrono::seconds(5);
    int nAttempts = 0;
    for (int nRound = 0; nRound < ROUNDS; ++nRound)
    {
        SCOPED_TRACE(nRound);
        const auto oDeadline = std::chrono::steady_clock::now() + ROUND_DEADLINE;
        std::unique_ptr<CLudMonitorClient> poOwner;
        int32_t nResult = -1;
        while (nResult != 0 && std::chrono::steady_clock::now() < oDeadline)
        {
            ++nAttempts;
            poOwner = Client(HOLDERS + 1);
            nResult = LoginResult(*poOwner, "secret");
        }
        ASSERT_EQ(nResult, 0);
        const int nOpenedAtLogin = nOpened.load();
        EXPECT_TRUE(WaitUntil([&] { return nOpened.load() > nOpenedAtLogin + HOLDERS; }));
        std::string strInfo;
        EXPECT_TRUE(poOwner->GetAppInfo(strInfo));
        EXPECT_FALSE(poOwner->WaitClosed(0));
    }
    RecordProperty("OwnerAttempts", nAttempts);
    // The connections that gave way counted as failed logins of their addresses.
    EXPECT_TRUE(WaitLines("hat sich nicht angemeldet und macht einer neuen Verbindung Platz", 1));
    EXPECT_FALSE(IsLockedOut(HOLDERS + 1));
}

TEST_F(CMonitorAccess, ManyAddressesConnectingOnceDoNotKeepTheOwnerOut)
{
    CCaptureTraceServer::STimings oTimings = Timings();
    // Nothing is closed for its login wait: the owner gets in at once or never.
    oTimings.m_nMonitorLoginWaitMs = ONE_HOUR_MS;
    StartServer(10, oTimings);
    // A crowd of addresses connects, one connection each, and never logs in.
    // Each one that comes when both slots are taken has the one without
    // login that came first make room for it: the one before it stays.
    constexpr int CROWD = 50;
    std::vector<std::unique_ptr<CLudMonitorClient>> oCrowd;
    for (int n = 0; n < CROWD; ++n)
    {
        SCOPED_TRACE(n);
        oCrowd.push_back(std::make_unique<CLudMonitorClient>());
        ASSERT_TRUE(oCrowd[n]->Connect(m_strAddress, m_nPort, CLudMonitorClient::WAIT_MS, ClientAddress(n + 1)));
        if (n >= 2)
        {
            ASSERT_TRUE(oCrowd[n - 2]->WaitClosed());
            EXPECT_FALSE(oCrowd[n - 1]->WaitClosed(0));
        }
    }
    auto fnSentAway = [&] {
        size_t nClosed = 0;
        for (const auto& poClient : oCrowd)
        {
            nClosed += poClient->WaitClosed(0) ? 1 : 0;
        }
        return nClosed;
    };
    EXPECT_EQ(fnSentAway(), static_cast<size_t>(CROWD - 2));

    // The owner logs in at once, and one more of the crowd makes room for it.
    auto poOwner = Client(CROWD + 1);
    EXPECT_EQ(LoginResult(*poOwner, "secret"), 0);
    EXPECT_TRUE(WaitUntil([&] { return fnSentAway() == CROWD - 1; })) << fnSentAway();
    // Each of them counts as one failed login of its address, each told in a line.
    const std::string strGaveWay = "hat sich nicht angemeldet und macht einer neuen Verbindung Platz";
    EXPECT_TRUE(WaitLines(strGaveWay, CROWD - 1));
    EXPECT_EQ(CountLines(strGaveWay), static_cast<size_t>(CROWD - 1));
    for (int n = 1; n <= CROWD; ++n)
    {
        EXPECT_FALSE(IsLockedOut(n)) << n;
    }
    std::string strInfo;
    EXPECT_TRUE(poOwner->GetAppInfo(strInfo));
}
