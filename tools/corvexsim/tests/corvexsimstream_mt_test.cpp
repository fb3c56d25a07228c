// Stand-in gateway: the outgoing stream cut into pieces or merged into one
// write, and indications sent on demand and by the indication thread.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "corvexsim.h"
#include "corvexsimindicationthread.h"
#include "corvexsimtestclient.h"

using namespace corvexsimtest;

namespace
{
const char kAddress[] = "127.0.0.102";

class CorvexSimStream : public CSimFixture
{
protected:
    void SetUp() override
    {
        Start(kAddress);
        m_nConnection = Identify(m_oClient);
        ASSERT_NE(m_nConnection, 0u);
        // The counters move just after each send call: settle them on the OPEN answer.
        ASSERT_TRUE(WaitBytesSent(m_nConnection, 8));
    }

    // The sim's id of a client's connection: its OPEN is logged with it.
    uint32_t Identify(CTestClient& oClient)
    {
        const uint64_t nFrom = m_oSim.GetLog().GetCount();
        if (!oClient.Send(Telegram(0x0201, 1)) || oClient.ReadFrame().empty())
            return 0;
        CCorvexSimRequest oOpen;
        if (!m_oSim.GetLog().WaitForCommand(0x0201, TEST_WAIT_MS, &oOpen, nFrom))
            return 0;
        return oOpen.m_nConnection;
    }

    // What the sim knows of a connection (all zero when it is not there).
    CCorvexSimConnectionInfo Info(uint32_t nConnection) const
    {
        for (const CCorvexSimConnectionInfo& oInfo : m_oSim.GetConnections())
        {
            if (oInfo.m_nId == nConnection)
                return oInfo;
        }
        return CCorvexSimConnectionInfo();
    }

    uint64_t SendCalls(uint32_t nConnection) const { return Info(nConnection).m_nSendCalls; }

    // Polls with a deadline until the connection has written nBytes in all.
    bool WaitBytesSent(uint32_t nConnection, uint64_t nBytes)
    {
        return WaitUntil([&] { return BytesSent(nConnection) >= nBytes; });
    }

    uint64_t BytesSent(uint32_t nConnection) const { return Info(nConnection).m_nBytesSent; }

    uint32_t m_nConnection = 0;
};

// Reads nCount telegrams and checks that they are the stream's: command,
// numbers and the 32-bit counter at nCounterOffset count up from 0.
void ExpectStream(CTestClient& oClient, uint64_t nCount, uint16_t nCommand, const std::string& strPayload,
                  size_t nCounterOffset)
{
    for (uint64_t n = 0; n < nCount; ++n)
    {
        const std::string strFrame = oClient.ReadFrame();
        ASSERT_FALSE(strFrame.empty()) << "telegram " << n;
        CGatewayTelegram oTelegram;
        ASSERT_TRUE(oTelegram.Parse(strFrame.data(), strFrame.size()));
        ASSERT_TRUE(oTelegram.CheckOK()) << "telegram " << n;
        ASSERT_EQ(oTelegram.GetCommand(), nCommand);
        ASSERT_EQ(static_cast<uint16_t>(oTelegram.GetNumber()), static_cast<uint16_t>(n));
        std::string strExpected = strPayload;
        for (size_t i = 0; i < 4; ++i)
            strExpected[nCounterOffset + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        ASSERT_EQ(Hex(oTelegram.GetPayload()), Hex(strExpected)) << "telegram " << n;
    }
}
// Reads nCount telegrams whose payload starts with a 32-bit counter below
// nTotal and checks that the counter rises from one to the next.
void ExpectCounting(CTestClient& oClient, uint64_t nCount, uint64_t nTotal)
{
    uint64_t nLast = 0;
    for (uint64_t n = 0; n < nCount; ++n)
    {
        const std::string strFrame = oClient.ReadFrame();
        CGatewayTelegram oTelegram;
        ASSERT_TRUE(oTelegram.Parse(strFrame.data(), strFrame.size())) << "telegram " << n << " of " << nCount;
        const std::string& strPayload = oTelegram.GetPayload();
        ASSERT_GE(strPayload.size(), 4u);
        uint64_t nCounter = 0;
        for (size_t i = 0; i < 4; ++i)
            nCounter |= uint64_t(static_cast<uint8_t>(strPayload[i])) << (8 * i);
        ASSERT_LT(nCounter, nTotal);
        if (n != 0)
        {
            ASSERT_GT(nCounter, nLast) << "telegram " << n;
        }
        nLast = nCounter;
    }
}
}  // namespace

TEST_F(CorvexSimStream, FixedPiecesWriteTheAnswerByteByByte)
{
    CCorvexSimStreamCut oCut;
    oCut.m_eMode = CCorvexSimStreamCut::FIXED;
    oCut.m_nPieceSize = 1;
    oCut.m_nGapMicroseconds = 500;
    m_oSim.SetStreamCut(oCut);
    const uint64_t nCallsBefore = SendCalls(m_nConnection);
    m_oSim.SetStatusText("pieces");
    ASSERT_TRUE(m_oClient.Send(Telegram(0x020A, 2)));
    const std::string strExpected = Telegram(0x820A, 2, Bytes("00") + "pieces");
    EXPECT_EQ(Hex(m_oClient.Read(strExpected.size())), Hex(strExpected));
    ASSERT_TRUE(WaitBytesSent(m_nConnection, 8 + strExpected.size()));
    EXPECT_EQ(SendCalls(m_nConnection) - nCallsBefore, strExpected.size());
}

TEST_F(CorvexSimStream, RandomCutsKeepEveryTelegramWhole)
{
    CCorvexSimStreamCut oCut;
    oCut.m_eMode = CCorvexSimStreamCut::RANDOM;
    oCut.m_nPieceSize = 5;
    oCut.m_nSeed = 7;
    m_oSim.SetStreamCut(oCut);
    const uint64_t nCallsBefore = SendCalls(m_nConnection);
    const uint64_t nBytesBefore = BytesSent(m_nConnection);
    const std::string strPayload = Bytes("00 01 00 00 00 00 00 00 00 00 00 00 00");
    CCorvexSimIndicationStream oStream;
    oStream.m_strPayload = strPayload;
    oStream.m_nCounterOffset = 5;
    oStream.m_nCount = 300;
    ASSERT_TRUE(m_oSim.StartIndications(oStream));
    ExpectStream(m_oClient, 300, 0x0203, strPayload, 5);
    ASSERT_TRUE(WaitBytesSent(m_nConnection, nBytesBefore + 300u * 20u));
    const uint64_t nBytes = BytesSent(m_nConnection) - nBytesBefore;
    EXPECT_EQ(nBytes, 300u * 20u);
    // Pieces of at most 5 bytes: at least a fifth as many calls as bytes.
    EXPECT_GE(SendCalls(m_nConnection) - nCallsBefore, nBytes / 5);
}

TEST_F(CorvexSimStream, HeldOutputGoesOutInOneWrite)
{
    m_oSim.SetOutputHold(true);
    const uint64_t nFrom = m_oSim.GetLog().GetCount();
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, 2) + Telegram(0x020A, 3) + Telegram(0x0240, 4)));
    ASSERT_TRUE(m_oSim.GetLog().WaitForCount(nFrom + 3, TEST_WAIT_MS));
    m_oSim.SendIndication(m_nConnection, 0x0203, "\x01\x00\x00\x00\x00", 5);
    const uint64_t nCallsBefore = SendCalls(m_nConnection);
    m_oSim.SetOutputHold(false);
    const std::string strExpected = Telegram(0x8201, 2, Bytes("00")) + Telegram(0x820A, 3, Bytes("00") + "OK") +
                                    Telegram(0x8240, 4, Bytes("00 00 00 00 00 00 00 00 00")) +
                                    Telegram(0x0203, 0, Bytes("01 00 00 00 00"));
    // One write on loopback arrives as one block.
    EXPECT_EQ(Hex(m_oClient.ReadSome()), Hex(strExpected));
    ASSERT_TRUE(WaitBytesSent(m_nConnection, 8 + strExpected.size()));
    EXPECT_EQ(SendCalls(m_nConnection) - nCallsBefore, 1u);
}

TEST_F(CorvexSimStream, RawBytesGoOutAsTheyAre)
{
    // Two telegrams and a broken one, queued with one call.
    const std::string strRaw = Telegram(0x0203, 1, Bytes("11")) + Telegram(0x0264, 2, Bytes("00")) + Bytes("03 00 AA");
    const uint64_t nCallsBefore = SendCalls(m_nConnection);
    EXPECT_EQ(m_oSim.SendRaw(m_nConnection, strRaw.data(), strRaw.size()), 1u);
    EXPECT_EQ(Hex(m_oClient.Read(strRaw.size())), Hex(strRaw));
    ASSERT_TRUE(WaitBytesSent(m_nConnection, 8 + strRaw.size()));
    EXPECT_EQ(SendCalls(m_nConnection) - nCallsBefore, 1u);
    EXPECT_EQ(m_oSim.SendRaw(9999, strRaw.data(), strRaw.size()), 0u);
}

TEST_F(CorvexSimStream, IndicationGoesToOneOrAllClients)
{
    CTestClient oSecond;
    ASSERT_TRUE(oSecond.Connect(kAddress, m_oSim.GetPort()));
    const uint32_t nSecond = Identify(oSecond);
    ASSERT_NE(nSecond, 0u);
    ASSERT_NE(nSecond, m_nConnection);

    EXPECT_EQ(m_oSim.SendIndication(nSecond, 0x0266, "\x05\x10\x00\x01\x00\x00\x00\x00\x00", 9), 1u);
    EXPECT_EQ(m_oSim.SendIndication(CCorvexSim::ALL_CONNECTIONS, 0x026C, "\x05\x7F", 2), 2u);
    EXPECT_EQ(m_oSim.SendIndication(12345, 0x026C, "\x05\x7F", 2), 0u);

    // The second client gets both, numbered in sending order.
    EXPECT_EQ(Hex(oSecond.ReadFrame()), Hex(Telegram(0x0266, 0, Bytes("05 10 00 01 00 00 00 00 00"))));
    EXPECT_EQ(Hex(oSecond.ReadFrame()), Hex(Telegram(0x026C, 1, Bytes("05 7F"))));
    // The first gets only the one for all.
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x026C, 1, Bytes("05 7F"))));
}

TEST_F(CorvexSimStream, StreamAtARateDeliversItsCountInOrder)
{
    const std::string strPayload = Bytes("00 01 00 00 00 00 00 00 00 00 00 00 00");
    CCorvexSimIndicationStream oStream;
    oStream.m_strPayload = strPayload;
    oStream.m_nCounterOffset = 5;
    oStream.m_nRate = 2000;
    oStream.m_nCount = 200;
    ASSERT_TRUE(m_oSim.StartIndications(oStream));
    ExpectStream(m_oClient, 200, 0x0203, strPayload, 5);
    EXPECT_TRUE(m_oSim.WaitIndicationsDone(TEST_WAIT_MS));
    EXPECT_EQ(m_oSim.GetIndicationsSent(), 200u);
}

TEST_F(CorvexSimStream, UnlimitedStreamToAllClientsReachesEach)
{
    CTestClient oSecond;
    ASSERT_TRUE(oSecond.Connect(kAddress, m_oSim.GetPort()));
    ASSERT_NE(Identify(oSecond), 0u);
    const std::string strPayload = Bytes("AA BB CC DD 00 00 00 00");
    CCorvexSimIndicationStream oStream;
    oStream.m_nCommand = 0x0267;
    oStream.m_strPayload = strPayload;
    oStream.m_nCounterOffset = 4;
    oStream.m_nCount = 50000;
    ASSERT_TRUE(m_oSim.StartIndications(oStream));
    // The second client reads in its own thread: both must drain for the stream to end.
    std::thread oReader([&] { ExpectStream(oSecond, 50000, 0x0267, strPayload, 4); });
    ExpectStream(m_oClient, 50000, 0x0267, strPayload, 4);
    oReader.join();
    EXPECT_TRUE(m_oSim.WaitIndicationsDone(TEST_WAIT_MS));
}

TEST_F(CorvexSimStream, BuilderFillsEachPayload)
{
    CCorvexSimIndicationStream oStream;
    oStream.m_nCommand = 0x0264;
    oStream.m_nCount = 5;
    oStream.m_fnBuild = [](uint64_t nSequence, std::string& strPayload)
    { strPayload.assign(static_cast<size_t>(nSequence), static_cast<char>('a' + nSequence)); };
    ASSERT_TRUE(m_oSim.StartIndications(oStream));
    for (uint16_t n = 0; n < 5; ++n)
    {
        EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x0264, n, std::string(n, static_cast<char>('a' + n)))));
    }
}

TEST_F(CorvexSimStream, StreamToAGoneConnectionEnds)
{
    CCorvexSimIndicationStream oStream;
    oStream.m_strPayload = Bytes("00 00 00 00");
    oStream.m_nConnection = 4242;
    ASSERT_TRUE(m_oSim.StartIndications(oStream));
    EXPECT_TRUE(m_oSim.WaitIndicationsDone(TEST_WAIT_MS));
    EXPECT_EQ(m_oSim.GetIndicationsSent(), 0u);
}

TEST_F(CorvexSimStream, StopEndsASlowStreamAndOneBlockedByAFullQueue)
{
    // A slow stream waits for its next telegram; the stop must end that wait.
    CCorvexSimIndicationStream oSlow;
    oSlow.m_strPayload = Bytes("00 00 00 00");
    oSlow.m_nRate = 1;
    ASSERT_TRUE(m_oSim.StartIndications(oSlow));
    ASSERT_FALSE(m_oClient.ReadFrame().empty());
    m_oSim.StopIndications();

    // A client that never reads fills its queue; the stream then waits for room.
    m_oSim.SetOutputHold(true);
    CCorvexSimIndicationStream oFast;
    oFast.m_strPayload = std::string(1000, 'x');
    ASSERT_TRUE(m_oSim.StartIndications(oFast));
    const size_t nFrame = 1007;
    // Until the stream stalls on the full queue. The queue itself is
    // measured: what the server wrote before it saw the hold is not in it.
    ASSERT_TRUE(WaitUntil(
        [&] { return Info(m_nConnection).m_nQueuedBytes >= CCorvexSimIndicationThread::QUEUE_LIMIT; }));
    m_oSim.StopIndications();
    // Bounded: a batch is queued only while the queue is below its limit.
    EXPECT_LT(Info(m_nConnection).m_nQueuedBytes,
              CCorvexSimIndicationThread::QUEUE_LIMIT + CCorvexSimIndicationThread::BATCH_BYTES + nFrame);
    // It waited for room: the lone client lost nothing.
    EXPECT_EQ(m_oSim.GetDroppedTelegrams(), 0u);
}

TEST_F(CorvexSimStream, ClientThatDoesNotReadLosesTelegramsAndHoldsUpNobody)
{
    // The second client reads nothing (and takes little into its socket):
    // its queue fills and what does not fit is dropped for it alone, while
    // the first gets every telegram of the paced stream in order. The queue
    // bound holds more than 3 s of the stream, so that the reading client
    // loses nothing while a loaded machine holds up its reads.
    constexpr size_t kLimit = 8u << 20;
    m_oSim.SetQueueLimit(kLimit);
    CTestClient oIdle;
    ASSERT_TRUE(oIdle.Connect(kAddress, m_oSim.GetPort()));
    const int nSmall = 4096;
    ::setsockopt(oIdle.Get(), SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof(nSmall));
    const uint32_t nIdle = Identify(oIdle);
    ASSERT_NE(nIdle, 0u);
    const std::string strPayload = std::string(4, '\0') + std::string(996, 'p');
    constexpr size_t kFrame = 1007;
    // 16 MB: more than the idle client's socket (the sending side's buffer
    // grows to 4 MB) and its queue take.
    constexpr uint64_t kCount = 16000;
    CCorvexSimIndicationStream oStream;
    oStream.m_nCommand = 0x0267;
    oStream.m_strPayload = strPayload;
    oStream.m_nCounterOffset = 0;
    oStream.m_nRate = 2500;
    oStream.m_nCount = kCount;
    ASSERT_TRUE(m_oSim.StartIndications(oStream));
    ExpectCounting(m_oClient, kCount, kCount);
    ASSERT_TRUE(m_oSim.WaitIndicationsDone(TEST_WAIT_MS));

    CCorvexSimConnectionInfo oIdleInfo;
    for (const CCorvexSimConnectionInfo& oInfo : m_oSim.GetConnections())
    {
        if (oInfo.m_nId == nIdle)
        {
            oIdleInfo = oInfo;
        }
        else
        {
            EXPECT_EQ(oInfo.m_nDroppedTelegrams, 0u);
        }
    }
    ASSERT_EQ(oIdleInfo.m_nId, nIdle);
    EXPECT_GT(oIdleInfo.m_nDroppedTelegrams, 0u);
    EXPECT_EQ(oIdleInfo.m_nDroppedBytes, oIdleInfo.m_nDroppedTelegrams * kFrame);
    EXPECT_EQ(m_oSim.GetDroppedTelegrams(), oIdleInfo.m_nDroppedTelegrams);
    EXPECT_LT(oIdleInfo.m_nQueuedBytes, kLimit + CCorvexSimIndicationThread::BATCH_BYTES + kFrame);

    // Every telegram either left for the idle client, waits in its queue or
    // was counted as dropped (the OPEN answer was sent too); what it gets
    // first is the stream from its start, in order.
    EXPECT_EQ(oIdleInfo.m_nBytesSent + oIdleInfo.m_nQueuedBytes + oIdleInfo.m_nDroppedBytes, kCount * kFrame + 8);
    ExpectCounting(oIdle, 3, 3);
}

TEST(CorvexSimStreamStart, RefusedWhenNotRunning)
{
    CCorvexSim oSim;
    CCorvexSimIndicationStream oStream;
    EXPECT_FALSE(oSim.StartIndications(oStream));
    EXPECT_FALSE(oSim.WaitIndicationsDone(0));
}
