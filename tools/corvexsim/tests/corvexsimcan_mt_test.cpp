// Stand-in gateway: the CAN port answered byte by byte over a real socket,
// its CANopen indications, and the bus traffic generator.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <set>
#include <thread>

#include "corvexsim.h"
#include "corvexsimcan.h"
#include "corvexsimtestclient.h"

using namespace corvexsimtest;

namespace
{
// Adds the CAN port object to the common fixture. It is built from the fixture's m_oSim, and base
// classes are constructed before members, so the simulator already exists when m_oCAN is made.
class CorvexSimCAN : public CSimFixture
{
protected:
    CCorvexSimCAN m_oCAN{m_oSim};
};

// Identifier, flags, data and (with flag bit 2) the stamp of a data indication frame.
struct SIndication
{
    uint16_t nCommand = 0;
    uint32_t nIdentifier = 0;
    uint8_t nFlags = 0;
    std::string strData;
};

// Parses one indication telegram and splits its payload into identifier, flags and data. Bytes 0
// to 3 form the identifier, least significant first; byte 4 holds the flags; the rest is data. A
// payload under five bytes leaves all three at zero or empty. A frame that fails to parse or check
// is reported through EXPECT, and decoding still goes on. Example: payload 81 07 00 00 00 01 gives
// identifier 0x781, flags 0 and data 01.
SIndication Decode(const std::string& strFrame)
{
    SIndication o;
    CGatewayTelegram oTelegram;
    EXPECT_TRUE(oTelegram.Parse(strFrame.data(), strFrame.size()));
    EXPECT_TRUE(oTelegram.CheckOK());
    o.nCommand = oTelegram.GetCommand();
    const std::string& s = oTelegram.GetPayload();
    if (s.size() >= 5)
    {
        for (int i = 0; i < 4; ++i)
        {
            // For 81 07 00 00: 0x81 | 0x07 << 8 = 0x781.
            o.nIdentifier |= uint32_t(static_cast<uint8_t>(s[static_cast<size_t>(i)])) << (8 * i);
        }
        o.nFlags = static_cast<uint8_t>(s[4]);
        o.strData = s.substr(5);
    }
    return o;
}
}  // namespace

TEST_F(CorvexSimCAN, CommandsAnswerByteByByte)
{
    Start("127.0.0.240");
    // In order: each step may rely on the state the ones before left.
    struct Case
    {
        const char* pszName;
        uint16_t nCommand;
        const char* pszPayload;
        const char* pszReply;
    };
    // The order matters. GET_CONFIG and GET_GLOBALS echo the payloads of the SET cases before
    // them. CANOPEN_SYNC gives FE until CANOPEN_SET_CONFIG 01 has run. The last SDO_READ of node 5
    // returns the 7E that the 1-byte write stored. The short SET_CONFIG, SET_GLOBALS, SET_ALIVE,
    // SET_POWERRELAIS, SDO_READ and SDO_WRITE cases each carry one byte less than their accepted
    // twin in this table.
    const Case kCases[] = {
        {"SET_CONFIG", 0x205, "01 01", "00"},
        {"GET_CONFIG", 0x206, "", "00 01 01"},
        {"SET_CONFIG short", 0x205, "01", "FF"},
        {"SET_GLOBALS", 0x207, "02 A0 86 01 00 01 00 01", "00"},
        {"GET_GLOBALS", 0x208, "", "00 02 A0 86 01 00 01 00 01"},
        {"SET_GLOBALS short", 0x207, "02 A0 86 01 00 01 00", "FF"},
        {"SET_TARPA_PI", 0x251, "0A 80 01 FF 01", "00"},
        {"GET_TARPA_PI", 0x252, "", "00 0A 80 01 FF 01"},
        {"SET_ALIVE", 0x20D, "0A 00 00 00", "00"},
        {"SET_ALIVE short", 0x20D, "0A 00 00", "FF"},
        {"SET_POWERRELAIS", 0x223, "01", "00"},
        {"SET_POWERRELAIS empty", 0x223, "", "FF"},
        {"SET_POWERACTIVESUPPLIES", 0x224, "03 00 00 00", "00"},
        {"GET_POWERSTATUS", 0x222, "",
         "00 02 01 01 23 00 C0 5D B0 04 01 5C 5D 24 5E 01 60 09 C4 09"},
        {"SET_FILTER short", 0x220, "00 00 00 00", "FF"},
        {"GET_FILTER", 0x221, "", nullptr},
        {"WRITE with 9 data bytes", 0x203, "01 00 00 00 00 01 02 03 04 05 06 07 08 09", "FF"},
        {"CANOPEN_GET_CONFIG", 0x261, "", "00 00"},
        {"CANOPEN_SYNC while off", 0x264, "", "FE"},
        {"CANOPEN_SET_CONFIG", 0x260, "01", "00"},
        {"CANOPEN_SYNC", 0x264, "", "00"},
        {"CANOPEN_SDO_READ short", 0x268, "01 00 10 00 E8", "FF"},
        {"CANOPEN_SDO_WRITE short", 0x269, "05 2F 00 20 01 E8 03 7E 00 00", "FF"},
        {"CANOPEN_SDO_WRITE_BLOCK short", 0x26B, "05 00 20 01 E8 03", "FF"},
        {"CANOPEN_NMT short", 0x263, "05", "FF"},
        {"CANOPEN_SDO_READ", 0x268, "01 00 10 00 E8 03", "00 43 91 01 00 00"},
        {"CANOPEN_SDO_READ of a name", 0x268, "01 08 10 00 E8 03", "00 41 43 6F 72 76"},
        {"CANOPEN_SDO_WRITE of 1 byte", 0x269, "05 2F 00 20 01 E8 03 7E 00 00 00", "00 60 7E 00 00 00"},
        {"CANOPEN_SDO_READ of it", 0x268, "05 00 20 01 E8 03", "00 4F 7E"},
        {"CANOPEN_SDO_READ_BLOCK missing", 0x26A, "05 00 21 00 E8 03", "FD"},
    };
    // The number is advanced for every case, so each reply is matched to its own request.
    uint16_t nNumber = 1;
    for (const Case& c : kCases)
    {
        // No reply text: the return byte and the empty filter table (64 zero bytes).
        const std::string strReply = c.pszReply != nullptr ? Bytes(c.pszReply) : std::string(65, '\0');
        // The whole confirmation is compared: the request's command with bit 15 set, the same
        // number, then the expected payload and its check byte.
        EXPECT_EQ(Hex(Ask(Telegram(c.nCommand, nNumber, Bytes(c.pszPayload)))),
                  Hex(Telegram(c.nCommand | 0x8000, nNumber, strReply)))
            << c.pszName;
        ++nNumber;
    }
    // These were set by the SET_POWERRELAIS 01 and SET_POWERACTIVESUPPLIES 03 cases.
    EXPECT_TRUE(m_oCAN.GetPower().m_bPortRelay);
    EXPECT_EQ(m_oCAN.GetPower().m_nActiveSupplies, 3u);
}

TEST_F(CorvexSimCAN, WriteIsAnsweredOnlyWithConfirmData)
{
    Start("127.0.0.241");
    // The confirmation's seconds field is compared against the first value set here. Up to 600 is
    // allowed for the clock to advance.
    m_oCAN.SetClock(0x11223344, 0x00055667);
    // Without confirm-data the next answer is the GET_CONFIG's.
    EXPECT_TRUE(m_oClient.Send(Telegram(0x203, 1, Bytes("23 01 00 00 00 01 02"))));
    EXPECT_EQ(Hex(Ask(Telegram(0x206, 2))), Hex(Telegram(0x8206, 2, Bytes("00 00 00"))));
    // The unconfirmed write still reached the bus. Identifier bytes 23 01 00 00 give 0x123, flags
    // 00 and data 01 02.
    ASSERT_EQ(m_oCAN.GetWrittenCount(), 1u);
    const CCorvexSimCANFrame oFrame = m_oCAN.GetWrittenFrames()[0];
    EXPECT_EQ(oFrame.m_nIdentifier, 0x123u);
    EXPECT_EQ(Hex(oFrame.m_strData), "01 02");
    // With it, the answer carries the gateway's time stamp.
    m_oCAN.SetConfirmData(true);
    // The same identifier with no data bytes; only the shape of the confirmation is checked.
    const std::string strReply = Ask(Telegram(0x203, 3, Bytes("23 01 00 00 00")));
    CGatewayTelegram oReply;
    ASSERT_TRUE(oReply.Parse(strReply.data(), strReply.size()));
    // The payload is the return byte, four seconds bytes (least significant first), then four
    // bytes that are not checked here.
    ASSERT_EQ(oReply.GetPayload().size(), 9u);
    EXPECT_EQ(oReply.GetPayload()[0], 0);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(oReply.GetPayload().data());
    const uint32_t nSeconds = uint32_t(p[1]) | (uint32_t(p[2]) << 8) | (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 24);
    EXPECT_GE(nSeconds, 0x11223344u);
    EXPECT_LT(nSeconds, 0x11223344u + 600);
}

TEST_F(CorvexSimCAN, CANopenIndicationsOnDemand)
{
    Start("127.0.0.242");
    CCorvexSimCANopen& oCANopen = m_oCAN.GetCANopen();
    const uint8_t acDescription[5] = {1, 2, 3, 4, 5};
    // Each call is expected to return 1 with just the fixture's client connected.
    EXPECT_EQ(oCANopen.SendSYNCIndication(3), 1u);
    EXPECT_EQ(oCANopen.SendEMCYIndication(5, 0x8110, 0x11, acDescription), 1u);
    EXPECT_EQ(oCANopen.SendPDOIndication(3, 1, "\xAA\xBB"), 1u);
    EXPECT_EQ(oCANopen.SendGUARDIndication(4, 0x7F), 1u);
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x781;
    oFrame.m_strData = "\x01";
    EXPECT_EQ(m_oCAN.SendUndefinedIndication(oFrame), 1u);
    // Multi-byte values go out least significant first. EMCY's 0x8110 becomes 10 81. The undefined
    // frame's identifier 0x781 becomes 81 07 00 00, followed by flags 00 and its data byte 01.
    const std::pair<uint16_t, const char*> kExpected[] = {
        {0x264, "03"},
        {0x266, "05 10 81 11 01 02 03 04 05"},
        {0x267, "03 01 02 AA BB"},
        {0x26C, "04 7F"},
        {0x26D, "81 07 00 00 00 01"},
    };
    for (const auto& oExpected : kExpected)
    {
        // The indications must arrive in the order they were sent above.
        const std::string strFrame = m_oClient.ReadFrame();
        CGatewayTelegram oTelegram;
        ASSERT_TRUE(oTelegram.Parse(strFrame.data(), strFrame.size()));
        EXPECT_EQ(oTelegram.GetCommand(), oExpected.first);
        EXPECT_TRUE(oTelegram.CheckOK());
        EXPECT_EQ(Hex(oTelegram.GetPayload()), Hex(Bytes(oExpected.second)));
    }
}

TEST_F(CorvexSimCAN, TrafficFollowsMonitorAndTimestampSettings)
{
    Start("127.0.0.243");
    CCorvexSimCANTraffic oTraffic;
    oTraffic.m_nRate = 2000;
    oTraffic.m_nCount = 200;
    oTraffic.m_eIdentifiers = CCorvexSimCANTraffic::IDS_RANDOM;
    oTraffic.m_eFormat = CCorvexSimCANTraffic::FORMAT_EXTENDED;
    oTraffic.m_nLength = 3;
    // Not monitoring: generated, but nothing reaches the client.
    ASSERT_TRUE(m_oCAN.StartTraffic(oTraffic));
    // Generation runs apart from this thread, so the count is polled instead of read once.
    EXPECT_TRUE(WaitUntil([&] { return m_oCAN.GetTrafficGenerated() == 200; }));
    EXPECT_EQ(m_oCAN.GetTrafficPassed(), 0u);

    m_oCAN.SetMonitor(true);
    CCorvexSimCANGlobals oGlobals;
    // With time stamps on, flag bit 2 is set, so each data field carries 8 stamp bytes after the 3
    // generated ones.
    oGlobals.m_bTimestampOn = true;
    m_oCAN.SetGlobals(oGlobals);
    oTraffic.m_nCount = 100;
    ASSERT_TRUE(m_oCAN.StartTraffic(oTraffic));
    std::set<uint32_t> oIdentifiers;
    for (int i = 0; i < 100; ++i)
    {
        const SIndication o = Decode(m_oClient.ReadFrame());
        ASSERT_EQ(o.nCommand, 0x203) << i;
        // 0x05 includes flag bit 2, the stamp bit named in SIndication.
        EXPECT_EQ(o.nFlags, 0x05) << i;
        EXPECT_EQ(o.strData.size(), 3u + 8u) << i;
        // Extended identifiers must stay within 29 bits.
        EXPECT_LE(o.nIdentifier, 0x1FFFFFFFu);
        oIdentifiers.insert(o.nIdentifier);
    }
    // Random identifiers: more than 90 distinct values in 100 frames leaves room for a few
    // repeats.
    EXPECT_GT(oIdentifiers.size(), 90u);
    EXPECT_TRUE(WaitUntil([&] { return m_oCAN.GetTrafficPassed() == 100; }));
}

TEST_F(CorvexSimCAN, TrafficWithCANopenIndicationsInBetween)
{
    Start("127.0.0.244");
    m_oCAN.SetMonitor(true);
    CCorvexSimCANTraffic oTraffic;
    oTraffic.m_nRate = 0;
    oTraffic.m_nCount = 10;
    oTraffic.m_nLength = 0;
    // The 10 data frames come with an indication after every second one. That makes 15 telegrams,
    // and the indications follow the SYNC, EMCY, PDO, GUARD, undefined order.
    oTraffic.m_nCANopenEvery = 2;
    ASSERT_TRUE(m_oCAN.StartTraffic(oTraffic));
    const uint16_t kCommands[] = {0x203, 0x203, 0x264, 0x203, 0x203, 0x266, 0x203, 0x203, 0x267,
                                  0x203, 0x203, 0x26C, 0x203, 0x203, 0x26D};
    // Traffic identifiers count up from 0x100 across the data frames only.
    uint32_t nIdentifier = 0x100;
    for (const uint16_t nCommand : kCommands)
    {
        const SIndication o = Decode(m_oClient.ReadFrame());
        EXPECT_EQ(o.nCommand, nCommand);
        if (nCommand == 0x203)
        {
            EXPECT_EQ(o.nIdentifier, nIdentifier++);
            EXPECT_EQ(o.nFlags, 0);
            // A length of 0 gives empty data, and flags stay 0 with time stamps off.
            EXPECT_TRUE(o.strData.empty());
        }
    }
}

TEST_F(CorvexSimCAN, TrafficGoesOnPastAClientThatDoesNotRead)
{
    // One client reads everything, the other nothing (with a small socket):
    // the traffic must not wait for the idle one, which loses frames
    // (counted) once its queue is full. The reading client has 2 s of
    // traffic in its queue, so a loaded machine does not make it lose any.
    Start("127.0.17.1");
    // 4 MiB per connection. The reading client's 2 s of traffic (200000 frames of 20 bytes) also
    // fits within it.
    constexpr size_t kLimit = 4u << 20;
    m_oSim.SetQueueLimit(kLimit);
    CTestClient oIdle;
    ASSERT_TRUE(oIdle.Connect("127.0.17.1", m_oSim.GetPort()));
    // The small receive buffer makes the idle client's queue fill and overflow.
    const int nSmall = 4096;
    ::setsockopt(oIdle.Get(), SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof(nSmall));
    // Both clients must be connected before traffic starts, or the idle one would receive nothing
    // to drop.
    ASSERT_TRUE(m_oSim.WaitForConnectionCount(2, TEST_WAIT_MS));
    m_oCAN.SetMonitor(true);
    CCorvexSimCANTraffic oTraffic;
    oTraffic.m_nRate = 100000;
    oTraffic.m_nCount = 500000;  // 10 MB of 20-byte frames
    ASSERT_TRUE(m_oCAN.StartTraffic(oTraffic));
    constexpr size_t kFrame = 20;
    const std::string strAll = m_oClient.Read(oTraffic.m_nCount * kFrame);
    ASSERT_EQ(strAll.size(), oTraffic.m_nCount * kFrame);
    // Counting traffic: identifiers from 0x100 and the sequence in the data.
    for (uint64_t n = 0; n < oTraffic.m_nCount; ++n)
    {
        const SIndication o = Decode(strAll.substr(n * kFrame, kFrame));
        // Identifiers wrap at 0x800: frame 0x700 gets 0x100 + 0x700 = 0x800, which wraps to 0.
        ASSERT_EQ(o.nIdentifier, (0x100 + n) % 0x800) << n;
        uint64_t nSequence = 0;
        // The first 8 data bytes hold the frame's sequence number, least significant first.
        for (size_t i = 0; i < 8; ++i)
        {
            nSequence |= uint64_t(static_cast<uint8_t>(o.strData[i])) << (8 * i);
        }
        ASSERT_EQ(nSequence, n);
    }
    EXPECT_TRUE(WaitUntil([&] { return m_oCAN.GetTrafficGenerated() == 500000; }));
    EXPECT_EQ(m_oCAN.GetTrafficPassed(), 500000u);
    uint64_t nDropped = 0;
    for (const CCorvexSimConnectionInfo& oInfo : m_oSim.GetConnections())
    {
        nDropped += oInfo.m_nDroppedTelegrams;
        // The queue may exceed the limit by at most one batch the generator adds at once, plus 64
        // bytes.
        EXPECT_LT(oInfo.m_nQueuedBytes, kLimit + CCorvexSimCANTrafficThread::BATCH_BYTES + 64);
    }
    EXPECT_GT(nDropped, 0u);
    // The per-connection drops must add up to the simulator's total.
    EXPECT_EQ(nDropped, m_oSim.GetDroppedTelegrams());
}

TEST_F(CorvexSimCAN, ObjectDictionaryTakesOnlySoMuchFromClients)
{
    Start("127.0.17.2");
    m_oCAN.GetCANopen().SetMode(1);
    // Block downloads of 60000 bytes to ever new objects: the dictionary
    // takes them until its budget is spent, then refuses (0xFF).
    const std::string strValue(60000, 'v');
    // Integer division: the number of 60000-byte objects that fit in the budget. The loop tries 3
    // more, and those must be refused.
    const size_t nFitting = CCorvexSimCANopen::MAX_DICTIONARY_BYTES / strValue.size();
    uint16_t nNumber = 1;
    for (uint16_t nIndex = 0x3000; nIndex < 0x3000 + nFitting + 3; ++nIndex, ++nNumber)
    {
        // Node 05, the index least significant byte first, subindex 00, two more bytes, then the
        // value.
        std::string strRequest = Bytes("05") + std::string(1, static_cast<char>(nIndex & 0xFF)) +
                                 std::string(1, static_cast<char>(nIndex >> 8)) + Bytes("00 E8 03") + strValue;
        const std::string strExpected =
            nIndex < 0x3000 + nFitting ? Bytes("00 60 60 EA 00 00") : Bytes("FF");
        ASSERT_EQ(Hex(Ask(Telegram(0x26B, nNumber, strRequest))), Hex(Telegram(0x826B, nNumber, strExpected)))
            << std::hex << nIndex;
    }
    std::string strRead;
    EXPECT_TRUE(m_oCAN.GetCANopen().GetObject(5, 0x3000, 0, strRead));
    EXPECT_EQ(strRead.size(), strValue.size());
    // The first refused index was not stored at all.
    EXPECT_FALSE(m_oCAN.GetCANopen().GetObject(5, static_cast<uint16_t>(0x3000 + nFitting), 0, strRead));
    // Small expedited writes of an existing object still go in.
    EXPECT_EQ(Hex(Ask(Telegram(0x269, nNumber, Bytes("05 2F 00 30 00 E8 03 7E 00 00 00")))),
              Hex(Telegram(0x8269, nNumber, Bytes("00 60 7E 00 00 00"))));
}
