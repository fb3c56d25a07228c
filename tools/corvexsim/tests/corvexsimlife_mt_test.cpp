// Stand-in gateway: listening, several clients at once, malformed input from
// a client, closing connections and shutting down with clients connected.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "boundedcall.h"
#include "corvexsim.h"
#include "corvexsimserverthread.h"
#include "corvexsimtestclient.h"

using namespace corvexsimtest;

namespace
{
const char kAddress[] = "127.0.0.103";

class CorvexSimLife : public CSimFixture
{
protected:
    void SetUp() override { Start(kAddress); }
};
}  // namespace

TEST(CorvexSimListen, FixedPortIsUsedAndABusyOneRefused)
{
    CCorvexSim oFirst;
    ASSERT_EQ(oFirst.Start("127.0.0.104", 0), 0);
    const uint16_t nPort = oFirst.GetPort();
    EXPECT_EQ(oFirst.Start("127.0.0.104", 0), EALREADY);
    CCorvexSim oSecond;
    EXPECT_EQ(oSecond.Start("127.0.0.104", nPort), EADDRINUSE);
    EXPECT_FALSE(oSecond.IsRunning());
    EXPECT_EQ(oSecond.GetPort(), 0);
    oFirst.Stop();
    EXPECT_FALSE(oFirst.IsRunning());
    // The port is free again, and a stopped sim starts again.
    ASSERT_EQ(oSecond.Start("127.0.0.104", nPort), 0);
    EXPECT_EQ(oSecond.GetPort(), nPort);
    CTestClient oClient;
    ASSERT_TRUE(oClient.Connect("127.0.0.104", nPort));
    ASSERT_TRUE(oClient.Send(Telegram(0x0201, 1)));
    EXPECT_EQ(Hex(oClient.ReadFrame()), "06 00 01 82 01 00 00 82");
}

TEST(CorvexSimListen, BadAddressIsRefused)
{
    CCorvexSim oSim;
    // Names are not looked up.
    for (const char* pszAddress : {"127.0.0.300", "", "gateway.example", "::1"})
    {
        SCOPED_TRACE(pszAddress);
        EXPECT_EQ(oSim.Start(pszAddress, 0), EINVAL);
        EXPECT_FALSE(oSim.IsRunning());
    }
    ASSERT_EQ(oSim.Start("localhost", 0), 0);
    CTestClient oClient;
    EXPECT_TRUE(oClient.Connect("127.0.0.1", oSim.GetPort()));
}

TEST_F(CorvexSimLife, SeveralClientsAreAnsweredEachOnItsOwn)
{
    const int kClients = 6;
    const int kRequests = 200;
    std::atomic<int> nWrong{0};
    std::vector<std::thread> oThreads;
    for (int c = 0; c < kClients; ++c)
    {
        oThreads.emplace_back(
            [&, c]
            {
                CTestClient oClient;
                if (!oClient.Connect(kAddress, m_oSim.GetPort()))
                {
                    ++nWrong;
                    return;
                }
                for (int n = 1; n <= kRequests; ++n)
                {
                    // Each client writes its own bits and reads them back.
                    const uint16_t nNumber = static_cast<uint16_t>(c * 1000 + n);
                    const std::string strStatus = Telegram(0x020A, nNumber);
                    if (!oClient.Send(strStatus) ||
                        oClient.ReadFrame() != Telegram(0x820A, nNumber, Bytes("00") + "OK"))
                    {
                        ++nWrong;
                        return;
                    }
                }
            });
    }
    for (std::thread& oThread : oThreads)
        oThread.join();
    EXPECT_EQ(nWrong.load(), 0);
    const std::vector<CCorvexSimRequest> oRequests = m_oSim.GetLog().GetRequests(0x020A);
    ASSERT_EQ(oRequests.size(), static_cast<size_t>(kClients * kRequests));
    // Requests of one client share a connection, different clients do not.
    std::map<int, uint32_t> oConnectionOfClient;
    for (const CCorvexSimRequest& oRequest : oRequests)
    {
        const int nClient = static_cast<uint16_t>(oRequest.m_nNumber) / 1000;
        auto it = oConnectionOfClient.emplace(nClient, oRequest.m_nConnection).first;
        EXPECT_EQ(it->second, oRequest.m_nConnection);
    }
    std::set<uint32_t> oDistinct;
    for (const auto& oEntry : oConnectionOfClient)
        oDistinct.insert(oEntry.second);
    EXPECT_EQ(oDistinct.size(), static_cast<size_t>(kClients));
}

TEST_F(CorvexSimLife, ShortFramesAreLoggedAndSkipped)
{
    // Length fields 0 and 3 give frames of 2 and 5 bytes: too short for a
    // telegram. The stream stays in step and the OPEN behind them is answered.
    ASSERT_TRUE(m_oClient.Send(Bytes("00 00") + Bytes("03 00 AA BB CC") + Telegram(0x0201, 1)));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), "06 00 01 82 01 00 00 82");
    const std::vector<CCorvexSimRequest> oLog = m_oSim.GetLog().GetRequests();
    ASSERT_EQ(oLog.size(), 3u);
    EXPECT_FALSE(oLog[0].m_bFrameOK);
    EXPECT_EQ(Hex(oLog[0].m_strFrame), "00 00");
    EXPECT_FALSE(oLog[1].m_bFrameOK);
    EXPECT_EQ(Hex(oLog[1].m_strFrame), "03 00 AA BB CC");
    EXPECT_TRUE(oLog[2].m_bFrameOK);
    EXPECT_EQ(oLog[2].m_nCommand, 0x0201);
}

TEST_F(CorvexSimLife, WrongCheckByteIsLoggedAndNotAnswered)
{
    std::string strBad = Telegram(0x0241, 1, Bytes("FF 00 00 00"));
    strBad.back() = static_cast<char>(strBad.back() ^ 0x01);
    ASSERT_TRUE(m_oClient.Send(strBad + Telegram(0x0240, 2)));
    // Only the READ DIGITAL is answered, and the outputs were not written.
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8240, 2, Bytes("00 00 00 00 00 00 00 00 00"))));
    CCorvexSimRequest oBad;
    ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(0x0241, TEST_WAIT_MS, &oBad));
    EXPECT_FALSE(oBad.m_bCheckOK);
    EXPECT_EQ(Hex(oBad.m_strFrame), Hex(strBad));
    EXPECT_EQ(m_oSim.GetDigitalOutputs(), 0u);
}

TEST_F(CorvexSimLife, LargeUnansweredFrameIsLoggedByItsBeginning)
{
    std::string strBad = Telegram(0x0277, 1, std::string(65530, '\x5A'));
    strBad.back() = static_cast<char>(strBad.back() ^ 0x01);
    ASSERT_TRUE(m_oClient.Send(strBad + Telegram(0x0201, 2)));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, 2, Bytes("00"))));
    CCorvexSimRequest oBad;
    ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(0x0277, TEST_WAIT_MS, &oBad));
    EXPECT_FALSE(oBad.m_bCheckOK);
    EXPECT_EQ(oBad.m_nFrameLength, 65537u);
    EXPECT_EQ(Hex(oBad.m_strFrame), Hex(strBad.substr(0, CCorvexSimRequestLog::FRAME_PREFIX)));
    EXPECT_EQ(oBad.m_strPayload.size(), 65530u);  // the parsed payload is kept whole
}

TEST_F(CorvexSimLife, ConfirmationFromAClientIsNotAnswered)
{
    ASSERT_TRUE(m_oClient.Send(Telegram(0x8201, 1, Bytes("00")) + Telegram(0x0201, 2)));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, 2, Bytes("00"))));
    EXPECT_EQ(m_oSim.GetLog().GetRequests(0x8201).size(), 1u);
}

TEST_F(CorvexSimLife, RequestInPiecesIsAnsweredOnce)
{
    const std::string strRequest = Telegram(0x0241, 1, Bytes("44 33 22 11"));
    for (const char c : strRequest)
    {
        ASSERT_TRUE(m_oClient.Send(std::string(1, c)));
    }
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8241, 1, Bytes("00"))));
    EXPECT_EQ(m_oSim.GetDigitalOutputs(), 0x11223344u);
}

TEST_F(CorvexSimLife, LargestFrameIsAnsweredAndAnUnfinishedOneDropped)
{
    // Payload 65530 bytes: length field 0xFFFF, the largest frame there is.
    const std::string strLarge = Telegram(0x0277, 1, std::string(65530, '\x5A'));
    ASSERT_EQ(strLarge.size(), 65537u);
    ASSERT_TRUE(m_oClient.Send(strLarge));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8277, 1, Bytes("FF"))));
    // A frame that announces 65535 bytes and brings 10 waits; the client then leaves.
    ASSERT_TRUE(m_oClient.Send(Bytes("FF FF 01 02 03 00 00 00 00 00 00 00")));
    m_oClient.Close();
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
    EXPECT_EQ(m_oSim.GetLog().GetCount(), 1u);
}

TEST_F(CorvexSimLife, ClientThatOnlySendsIsHeldBackNotBuffered)
{
    // A client that sends requests and never reads: once the answers pile up
    // to the pause limit, the sim takes no more of its requests.
    CTestClient oFlooder;
    ASSERT_TRUE(oFlooder.Connect(kAddress, m_oSim.GetPort()));
    const size_t nAnswer = 7 + 1 + 60000;
    m_oSim.SetStatusText(std::string(60000, 's'));
    uint32_t nFlooder = 0;
    std::string strBurst;
    for (int n = 0; n < 100; ++n)
        strBurst += Telegram(0x020A, static_cast<uint16_t>(n));
    std::atomic<bool> bStop{false};
    std::thread oSender(
        [&]
        {
            // Non-blocking: once the sim stops reading, sends fail with EAGAIN.
            size_t nOffset = 0;
            while (!bStop.load())
            {
                const ssize_t n = ::send(oFlooder.Get(), strBurst.data() + nOffset, strBurst.size() - nOffset,
                                         MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0)
                    nOffset = (nOffset + static_cast<size_t>(n)) % strBurst.size();
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // Poll with a deadline until the queue reaches the limit; it never goes
    // further than one answer beyond it.
    const uint64_t nLimit = CCorvexSimServerThread::READ_PAUSE_LIMIT;
    uint64_t nQueued = 0;
    EXPECT_TRUE(WaitUntil([&] {
        for (const CCorvexSimConnectionInfo& oInfo : m_oSim.GetConnections())
        {
            if (oInfo.m_nPeerPort == oFlooder.GetLocalPort())
            {
                nFlooder = oInfo.m_nId;
                nQueued = oInfo.m_nQueuedBytes;
                EXPECT_LT(nQueued, nLimit + nAnswer);
            }
        }
        return nQueued >= nLimit;
    }));
    // Another client is still served meanwhile.
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, 1)));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), "06 00 01 82 01 00 00 82");
    for (const CCorvexSimConnectionInfo& oInfo : m_oSim.GetConnections())
    {
        if (oInfo.m_nId == nFlooder)
        {
            EXPECT_LT(oInfo.m_nQueuedBytes, nLimit + nAnswer);
        }
    }
    bStop.store(true);
    oSender.join();
    // Reading the answers lets the held-back requests through again.
    const std::string strFirst = oFlooder.ReadFrame();
    EXPECT_EQ(Hex(strFirst.substr(0, 9)), Hex(Telegram(0x820A, 0, Bytes("00") + std::string(60000, 's')).substr(0, 9)));
    EXPECT_NE(nFlooder, 0u);
}

TEST_F(CorvexSimLife, ClientThatStopsReadingHoldsUpNeitherTheOthersNorTheStop)
{
    // Answers to its requests (18 MB) fill the sockets of the client, which
    // reads nothing, and what does not fit waits in its queue.
    CTestClient& oStalled = m_oClient;
    const uint32_t nStalled = m_oSim.GetConnections().at(0).m_nId;
    m_oSim.SetStatusText(std::string(60000, 's'));
    std::string strRequests;
    for (int n = 0; n < 300; ++n)
        strRequests += Telegram(0x020A, static_cast<uint16_t>(n));
    ASSERT_TRUE(oStalled.Send(strRequests));
    const auto QueuedForStalled = [&] {
        for (const CCorvexSimConnectionInfo& oInfo : m_oSim.GetConnections())
            if (oInfo.m_nId == nStalled)
                return oInfo.m_nQueuedBytes;
        return uint64_t(0);
    };
    ASSERT_TRUE(WaitUntil([&] { return QueuedForStalled() >= CCorvexSimServerThread::READ_PAUSE_LIMIT; }));
    // Another client is served meanwhile ...
    CTestClient oOther;
    ASSERT_TRUE(oOther.Connect(kAddress, m_oSim.GetPort()));
    ASSERT_TRUE(oOther.Send(Telegram(0x0201, 1)));
    EXPECT_EQ(Hex(oOther.ReadFrame()), "06 00 01 82 01 00 00 82");
    EXPECT_GT(QueuedForStalled(), 0u);
    // ... and the gateway stops without waiting for the stalled one.
    CBoundedCall<bool> oStop([&] {
        m_oSim.Stop();
        return true;
    });
    const bool bStopped = oStop.Wait(TEST_WAIT_MS);
    if (!bStopped)
        oStalled.Close();  // lets the stop finish, so that the test fails instead of hanging
    ASSERT_TRUE(bStopped);
    EXPECT_TRUE(oStalled.WaitClosed());
    EXPECT_TRUE(oOther.WaitClosed());
}

TEST_F(CorvexSimLife, CloseConnectionDropsTheClient)
{
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, 1)));
    ASSERT_FALSE(m_oClient.ReadFrame().empty());
    const std::vector<CCorvexSimConnectionInfo> oConnections = m_oSim.GetConnections();
    ASSERT_EQ(oConnections.size(), 1u);
    EXPECT_TRUE(m_oSim.CloseConnection(oConnections[0].m_nId));
    EXPECT_TRUE(m_oClient.WaitClosed());
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
    EXPECT_FALSE(m_oSim.CloseConnection(oConnections[0].m_nId));
    EXPECT_EQ(m_oSim.SendIndication(oConnections[0].m_nId, 0x0203, "\0\0\0\0\0", 5), 0u);
}

TEST(CorvexSimObservers, ConnectAndDisconnectAreReported)
{
    CCorvexSim oSim;
    std::mutex oMutex;
    std::vector<std::pair<uint32_t, bool>> oEvents;
    oSim.AddConnectionObserver(
        [&](uint32_t nConnection, bool bConnected)
        {
            std::lock_guard<std::mutex> oGuard(oMutex);
            oEvents.emplace_back(nConnection, bConnected);
        });
    ASSERT_EQ(oSim.Start("127.0.0.105", 0), 0);
    {
        CTestClient oClient;
        ASSERT_TRUE(oClient.Connect("127.0.0.105", oSim.GetPort()));
        ASSERT_TRUE(oSim.WaitForConnectionCount(1, TEST_WAIT_MS));
    }
    ASSERT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
    std::lock_guard<std::mutex> oGuard(oMutex);
    ASSERT_EQ(oEvents.size(), 2u);
    EXPECT_EQ(oEvents[0], std::make_pair(1u, true));
    EXPECT_EQ(oEvents[1], std::make_pair(1u, false));
}

TEST(CorvexSimShutdown, DestroyingWithClientsAndAStreamClosesThem)
{
    CTestClient aoClients[3];
    {
        CCorvexSim oSim;
        ASSERT_EQ(oSim.Start("127.0.0.106", 0), 0);
        for (CTestClient& oClient : aoClients)
            ASSERT_TRUE(oClient.Connect("127.0.0.106", oSim.GetPort()));
        ASSERT_TRUE(oSim.WaitForConnectionCount(3, TEST_WAIT_MS));
        // None of them reads: the stream fills their queues and waits.
        CCorvexSimIndicationStream oStream;
        oStream.m_strPayload = std::string(500, 'p');
        ASSERT_TRUE(oSim.StartIndications(oStream));
        // A delayed answer is still pending when the sim goes.
        oSim.SetFault(0x0201, CCorvexSimFault::Delay(60000));
        ASSERT_TRUE(aoClients[0].Send(Telegram(0x0201, 1)));
        ASSERT_TRUE(oSim.GetLog().WaitForCount(1, TEST_WAIT_MS));
    }
    for (CTestClient& oClient : aoClients)
        EXPECT_TRUE(oClient.WaitClosed());
}

TEST(CorvexSimShutdown, StopWithClientsThenStartAgain)
{
    CCorvexSim oSim;
    ASSERT_EQ(oSim.Start("127.0.0.107", 0), 0);
    CTestClient oClient;
    ASSERT_TRUE(oClient.Connect("127.0.0.107", oSim.GetPort()));
    ASSERT_TRUE(oSim.WaitForConnectionCount(1, TEST_WAIT_MS));
    oSim.Stop();
    EXPECT_TRUE(oClient.WaitClosed());
    EXPECT_EQ(oSim.GetConnectionCount(), 0u);
    ASSERT_EQ(oSim.Start("127.0.0.107", 0), 0);
    CTestClient oAgain;
    ASSERT_TRUE(oAgain.Connect("127.0.0.107", oSim.GetPort()));
    ASSERT_TRUE(oAgain.Send(Telegram(0x0201, 1)));
    EXPECT_EQ(Hex(oAgain.ReadFrame()), "06 00 01 82 01 00 00 82");
}
