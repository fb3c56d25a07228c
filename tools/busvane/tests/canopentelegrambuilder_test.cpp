// The CANopen telegram builder against the stand-in gateway over loopback:
// identifier, flags and data bytes of every service as the gateway receives
// them, none carrying bytes of the telegram before, and CANopen's time of
// day in the TIME STAMP.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "candevice.h"
#include "canopentelegrambuilder.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "hexbytes.h"
#include "ludlocaltime.h"
#include "wirebytes.h"

namespace
{
using hexbytes::Bytes;
using hexbytes::Hex;

constexpr uint32_t WAIT_MS = 20000;

// Members are destroyed in reverse order, so the device goes before the CAN part and the gateway
// it references.
struct CANopenBuilderTest : ::testing::Test
{
    CCorvexSim oSim;
    CCorvexSimCAN oCAN{oSim};
    CCANDevice oDevice;

    void Open(const char* pszAddress)
    {
        // Port 0 lets the gateway bind any free port, which GetPort then hands to the device.
        ASSERT_EQ(oSim.Start(pszAddress, 0), 0);
        oDevice.Init(pszAddress, oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        ASSERT_EQ(oDevice.Connect(), 0);
    }
    // The frame the gateway took for the nth write (from 1).
    CCorvexSimCANFrame Written(uint64_t nCount)
    {
        // The check fails after WAIT_MS if fewer than nCount frames arrived. The last frame is the
        // nth only because each step sends exactly one.
        EXPECT_TRUE(oCAN.WaitForWrittenCount(nCount, WAIT_MS));
        const std::vector<CCorvexSimCANFrame> vFrames = oCAN.GetWrittenFrames();
        // A default frame after a timeout keeps the callers' checks running instead of reading an
        // empty vector.
        return vFrames.empty() ? CCorvexSimCANFrame() : vFrames.back();
    }
};

TEST_F(CANopenBuilderTest, EveryServiceSendsItsIdentifierAndBytes)
{
    Open("127.0.15.1");
    CCANopenTelegramBuilder oBuilder(&oDevice);
    const uint8_t aPDO[8] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
    const uint8_t aZero[4] = {0, 0, 0, 0};
    const uint8_t aSDO[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    // The identifier is the base plus the node: R-PDO 0x200 + 1 = 0x201, SDO 0x600 + 3 = 0x603,
    // dynamic SDO 0x6E0 + 0xFF = 0x7DF and node guard 0x700 + 5 = 0x705. SDO data is the command,
    // the index low byte then high byte, the sub-index and four data bytes, so 0x1018/1 gives 40
    // 18 10 01. Emergency sends 0x081 with eight zero bytes for both 9 and 0.
    struct Case
    {
        const char* pszWhat;
        std::function<int32_t()> fnSend;
        uint32_t nIdentifier;
        uint8_t nFlags;
        std::string strData;
    };
    // In order, each service right after one that left other bytes behind:
    // none of them carries bytes of the telegram before.
    const Case kCases[] = {
        {"first SYNC of a fresh builder", [&] { return oBuilder.SendSYNC(); }, 0x080, 0, ""},
        {"NMT start node 5", [&] { return oBuilder.SendNMT(1, 5); }, 0x000, 0, Bytes("01 05")},
        {"SYNC after NMT", [&] { return oBuilder.SendSYNC(); }, 0x080, 0, ""},
        {"R-PDO1 node 1", [&] { return oBuilder.SendData8(0x200, 1, aPDO); }, 0x201, 0,
         Bytes("10 21 32 43 54 65 76 87")},
        {"SYNC after a PDO", [&] { return oBuilder.SendSYNC(); }, 0x080, 0, ""},
        {"NMT reset communication, all nodes", [&] { return oBuilder.SendNMT(0x82, 0); }, 0x000, 0,
         Bytes("82 00")},
        {"Emergency after NMT", [&] { return oBuilder.SendEmergency(9); }, 0x081, 0,
         Bytes("00 00 00 00 00 00 00 00")},
        {"R-PDO2 node 5", [&] { return oBuilder.SendData8(0x300, 5, aPDO); }, 0x305, 0,
         Bytes("10 21 32 43 54 65 76 87")},
        {"Emergency after a PDO", [&] { return oBuilder.SendEmergency(0); }, 0x081, 0,
         Bytes("00 00 00 00 00 00 00 00")},
        {"SDO read 0x1018/1 node 3", [&] { return oBuilder.SendSDO(0x600, 0x40, 3, 0x1018, 1, aZero); }, 0x603, 0,
         Bytes("40 18 10 01 00 00 00 00")},
        {"SDO write 2 bytes 0x2001/3 node 2", [&] { return oBuilder.SendSDO(0x600, 0x2B, 2, 0x2001, 3, aSDO); }, 0x602,
         0, Bytes("2B 01 20 03 AA BB CC DD")},
        {"Dynamic SDO node 0xFF", [&] { return oBuilder.SendSDO(0x6E0, 0x23, 0xFF, 0xFFFF, 0xFF, aSDO); }, 0x7DF, 0,
         Bytes("23 FF FF FF AA BB CC DD")},
        {"node guard node 5 after an SDO", [&] { return oBuilder.SendNodeGuard(12345, 5); }, 0x705,
         CCANFrame::FLAG_REMOTE, Bytes("00")},
        {"NMT pre-operational node 0x7F", [&] { return oBuilder.SendNMT(0x80, 0x7F); }, 0x000, 0,
         Bytes("80 7F")},
        {"node guard with the dialog's remote frame", [&] {
             // The node guard is a remote frame with or without this setting. The setting is
             // turned off again right away so later cases run as before.
             oBuilder.SetRemote(true);
             const int32_t nResult = oBuilder.SendNodeGuard(0, 0x7F);
             oBuilder.SetRemote(false);
             return nResult;
         },
         0x77F, CCANFrame::FLAG_REMOTE, Bytes("00")},
    };
    // Frames are counted in send order, so the nth case is checked against the nth write.
    uint64_t nCount = 0;
    for (const Case& c : kCases)
    {
        // The loop stops at the first failed send, because the counts of every later case would no
        // longer match.
        ASSERT_EQ(c.fnSend(), 0) << c.pszWhat;
        const CCorvexSimCANFrame oFrame = Written(++nCount);
        EXPECT_EQ(oFrame.m_nIdentifier, c.nIdentifier) << c.pszWhat;
        EXPECT_EQ(oFrame.m_nFlags, c.nFlags) << c.pszWhat;
        EXPECT_EQ(Hex(oFrame.m_strData), Hex(c.strData)) << c.pszWhat;
    }
    // Every case sent one frame through the device, and its sent counter saw each of them.
    EXPECT_EQ(oDevice.GetSentCount(), nCount);
}

TEST_F(CANopenBuilderTest, TimeOfDayIsMillisecondsAfterMidnightThenDaysSince1984)
{
    struct Case
    {
        CLudTime oLocal;
        const char* pszBytes;
    };
    // Bytes 0 to 3 hold milliseconds after midnight and bytes 4 to 5 hold days since 1.1.1984,
    // both little-endian. For example, 23:59:59.999 is 86399999 = 0x05265BFF. For 14.12.2026,
    // 12:34:56.789 is 45296789 = 0x02B32C95 and day 15688 = 0x3D48. Day 65535 falls on 6.6.2163.
    const Case kCases[] = {
        {CLudTime(1, 1, 1984), "00 00 00 00 00 00"},
        {CLudTime(1, 1, 1984, 23, 59, 59, 999), "FF 5B 26 05 00 00"},
        {CLudTime(2, 1, 1984, 0, 0, 0, 1), "01 00 00 00 01 00"},
        {CLudTime(14, 12, 2026, 12, 34, 56, 789), "95 2C B3 02 48 3D"},
        {CLudTime(6, 6, 2163, 23, 59, 59, 999), "FF 5B 26 05 FF FF"},
        // The day field wraps as it does on the bus; before 1984 is the epoch.
        {CLudTime(7, 6, 2163), "00 00 00 00 00 00"},
        {CLudTime(31, 12, 1983, 23, 59, 59, 999), "00 00 00 00 00 00"},
    };
    for (const Case& c : kCases)
    {
        uint8_t aBytes[CCANopenTelegramBuilder::TIME_OF_DAY_SIZE + 1] = {};
        // The 0xEE after the six bytes must survive, which shows TimeOfDay writes exactly
        // TIME_OF_DAY_SIZE bytes.
        aBytes[CCANopenTelegramBuilder::TIME_OF_DAY_SIZE] = 0xEE;
        CCANopenTelegramBuilder::TimeOfDay(c.oLocal.GetMilliseconds(), aBytes);
        EXPECT_EQ(Hex(aBytes, sizeof(aBytes)), std::string(c.pszBytes) + " EE") << c.pszBytes;
    }
}

TEST_F(CANopenBuilderTest, TimeStampCarriesTheCurrentLocalTimeOfDay)
{
    Open("127.0.15.2");
    CCANopenTelegramBuilder oBuilder(&oDevice);
    // One frame goes out first, so the TIME frame is the second write that Written(2) waits for.
    ASSERT_EQ(oBuilder.SendNMT(1, 5), 0);
    // Days and milliseconds read as one count of milliseconds since 1984.
    const auto Since1984 = [](const uint8_t* p) {
        // For example, day 1 at 1 ms gives 1 * 86400000 + 1 = 86400001. The mask keeps the low 28
        // bits of the first four bytes.
        return uint64_t(WireBytes::GetU16(p + 4)) * 86400000u + (WireBytes::GetU32(p) & 0x0FFFFFFFu);
    };
    uint8_t aBefore[CCANopenTelegramBuilder::TIME_OF_DAY_SIZE] = {};
    // Encoding the clock just before and just after the send brackets the time the builder read,
    // so the sent value must lie between the two.
    CCANopenTelegramBuilder::TimeOfDay(CLudLocalTime::Now().GetMilliseconds(), aBefore);
    ASSERT_EQ(oBuilder.SendTIME(77), 0);
    uint8_t aAfter[CCANopenTelegramBuilder::TIME_OF_DAY_SIZE] = {};
    CCANopenTelegramBuilder::TimeOfDay(CLudLocalTime::Now().GetMilliseconds(), aAfter);

    const CCorvexSimCANFrame oFrame = Written(2);
    EXPECT_EQ(oFrame.m_nIdentifier, 0x100u);
    EXPECT_EQ(oFrame.m_nFlags, 0);
    ASSERT_EQ(oFrame.m_strData.size(), size_t(CCANopenTelegramBuilder::TIME_OF_DAY_SIZE));
    const uint8_t* pSent = reinterpret_cast<const uint8_t*>(oFrame.m_strData.data());
    // The top four bits of the 32-bit millisecond field are zero; 86399999 ms still fits in 28
    // bits.
    EXPECT_EQ(pSent[3] & 0xF0, 0);
    EXPECT_GE(Since1984(pSent), Since1984(aBefore));
    EXPECT_LE(Since1984(pSent), Since1984(aAfter));
}

TEST_F(CANopenBuilderTest, FreshBuilderHoldsNoDataAndGivesTheConnectionsResult)
{
    CCANopenTelegramBuilder oBuilder(&oDevice);
    // Without a connection the builder still wraps this device, and its buffer starts empty and
    // zeroed.
    EXPECT_EQ(oBuilder.GetDevice(), &oDevice);
    EXPECT_EQ(oBuilder.GetLength(), 0);
    for (uint32_t i = 0; i < CCANopenTelegramBuilder::DATA_SIZE; ++i)
    {
        EXPECT_EQ(oBuilder.GetData()[i], 0) << i;
    }
    // Never connected: the connection's not-connected result comes back.
    EXPECT_NE(oBuilder.SendSYNC(), 0);
    EXPECT_NE(oBuilder.SendNMT(1, 2), 0);
    // The NMT bytes sit in the buffer, with length 2, even though sending failed, so the buffer is
    // filled before the device is asked to send.
    EXPECT_EQ(oBuilder.GetLength(), 2);
}
}  // namespace
