// Rules of the send dialogs without a display: identifiers beyond their
// format refused, byte count and interval limits, counting data, flags and
// the telegram buffer with a time stamp; the CANopen lists, services, fields
// per kind and the ranges of node, Index and Subindex.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "canopensendrules.h"
#include "senddatarules.h"

namespace
{
using Rules = CSendDataRules;
using CO = CCANopenSendRules;

// The field reads 0xFFFFFFFF as -1 and 0x80000000 as the lowest int.
TEST(SendDataRules, IdentifierBeyondItsFormatIsRefusedWithItsRange)
{
    // Each case looks for one of these two texts inside the refusal with strstr, so the wording
    // around the range can change without breaking the test.
    const char* const STANDARD = "0x000 and 0x7FF";
    const char* const EXTENDED = "0x00000000 and 0x1FFFFFFF";
    struct Case
    {
        // Signed, because the identifier field holds an int32; the last two cases of each format
        // are negative values.
        int32_t nIdentifier;
        bool bExtended;
        // Non-null means a refusal is expected, and that refusal must contain this text.
        const char* pszRange;  // null: fits
    };
    // Cases sit on each side of both bounds. Standard fits 0..0x7FF and first refuses 0x800.
    // Extended fits 0..0x1FFFFFFF and first refuses 0x20000000. 0x7FF and 0x800 also fit as
    // extended. -1 and INT32_MIN are refused in both formats, so a set sign bit is not read as a
    // large identifier.
    const Case kCases[] = {
        {0, false, nullptr},
        {0x7FF, false, nullptr},
        {0x800, false, STANDARD},
        {0x1234, false, STANDARD},
        {0x1FFFFFFF, false, STANDARD},
        {0x20000000, false, STANDARD},
        {-1, false, STANDARD},
        {INT32_MIN, false, STANDARD},
        {0, true, nullptr},
        {0x7FF, true, nullptr},
        {0x800, true, nullptr},
        {0x1FFFFFFF, true, nullptr},
        {0x20000000, true, EXTENDED},
        {0x7FFFFFFF, true, EXTENDED},
        {-1, true, EXTENDED},
        {INT32_MIN, true, EXTENDED},
    };
    for (const Case& c : kCases)
    {
        // IdentifierFits and IdentifierRefusal must agree: a case fits exactly when its refusal is
        // null.
        EXPECT_EQ(Rules::IdentifierFits(c.nIdentifier, c.bExtended), c.pszRange == nullptr)
            << std::hex << c.nIdentifier << " " << c.bExtended;
        const char* pszRefusal = Rules::IdentifierRefusal(c.nIdentifier, c.bExtended);
        if (c.pszRange == nullptr)
        {
            EXPECT_EQ(pszRefusal, nullptr) << std::hex << c.nIdentifier << " " << c.bExtended;
        }
        else
        {
            // ASSERT ends the case on a null refusal, so strstr below is never handed a null
            // pointer.
            ASSERT_NE(pszRefusal, nullptr) << std::hex << c.nIdentifier << " " << c.bExtended;
            EXPECT_NE(std::strstr(pszRefusal, c.pszRange), nullptr) << pszRefusal;
        }
    }
}

TEST(SendDataRules, ByteCountAndIntervalKeepTheirLimits)
{
    // Pairs of typed and kept counts. ClampByteCount leaves 0..8 as they are and turns anything
    // above into 8, up to 0xFFFFFFFF.
    const uint32_t kCounts[][2] = {{0, 0}, {1, 1}, {8, 8}, {9, 8}, {12, 8}, {999, 8}, {0xFFFFFFFF, 8}};
    for (const auto& c : kCounts)
    {
        EXPECT_EQ(Rules::ClampByteCount(c[0]), c[1]) << c[0];
    }
    // ClampInterval caps at 5000 but keeps 0. TickInterval turns that 0 into a period of 1 and
    // leaves other values as they are, so {0, 0, 1} keeps 0 in the values while the thread waits
    // 1.
    const uint32_t kIntervals[][3] = {
        // typed, kept, period of the thread
        {0, 0, 1}, {1, 1, 1}, {100, 100, 100}, {5000, 5000, 5000}, {5001, 5000, 5000}, {0xFFFFFFFF, 5000, 5000}};
    for (const auto& c : kIntervals)
    {
        EXPECT_EQ(Rules::ClampInterval(c[0]), c[1]) << c[0];
        // TickInterval is fed the clamped value, the order in which the two are used here.
        EXPECT_EQ(Rules::TickInterval(Rules::ClampInterval(c[0])), c[2]) << c[0];
    }
}

TEST(SendDataRules, IncrementCountsTheEightBytesAsOneLittleEndianNumber)
{
    struct Case
    {
        uint8_t aBefore[8];
        uint8_t aAfter[8];
    };
    // Carries traced: 01 FF FF becomes 02 FF FF, because the lowest byte comes first. FF FF 00
    // becomes 00 00 01. Eight FF bytes wrap to zero. A top byte of 0x7F becomes 0x80 with nothing
    // else set.
    const Case kCases[] = {
        {{0x01, 0xFF, 0xFF, 0, 0, 0, 0, 0}, {0x02, 0xFF, 0xFF, 0, 0, 0, 0, 0}},
        {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {0, 0, 0x01, 0, 0, 0, 0, 0}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {{0xFE, 0x12, 0, 0, 0, 0, 0, 0}, {0xFF, 0x12, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : kCases)
    {
        uint8_t aData[8];
        std::memcpy(aData, c.aBefore, sizeof(aData));
        // Works in place on the eight bytes; the count of bytes sent plays no part.
        Rules::IncrementData(aData);
        // The message prints bytes 0, 1, 2 and 7, which are enough to see where a carry stopped.
        EXPECT_EQ(0, std::memcmp(aData, c.aAfter, sizeof(aData)))
            << std::hex << int(aData[0]) << " " << int(aData[1]) << " " << int(aData[2]) << " " << int(aData[7]);
    }
}

TEST(SendDataRules, FlagsAreExtendedRemoteAndTimestampBits)
{
    struct Case
    {
        bool bExtended, bRemote, bTimestamp;
        int32_t nFlags;
    };
    // Extended is bit 0, remote bit 1 and timestamp bit 2, so 5 is extended with timestamp and 7
    // is all three.
    const Case kCases[] = {{false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
                           {false, false, true, 4},  {true, true, true, 7},   {true, false, true, 5}};
    for (const Case& c : kCases)
    {
        EXPECT_EQ(Rules::Flags(c.bExtended, c.bRemote, c.bTimestamp), c.nFlags);
    }
}

TEST(SendDataRules, TelegramBufferHoldsTheDataAndWithTimestampTheStampAfterIt)
{
    const uint8_t aData[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    struct Case
    {
        uint32_t nCount;
        bool bTimestamp;
        uint32_t nLength;
    };
    // The length is the count limited to 8, plus 8 with a timestamp. So 3 becomes 11, and 12
    // becomes 8 + 8 = 16. Count 0 with a timestamp gives a buffer that holds only the 8-byte
    // stamp.
    const Case kCases[] = {{0, false, 0}, {3, false, 3}, {8, false, 8}, {12, false, 8},
                           {0, true, 8},  {3, true, 11}, {8, true, 16}, {12, true, 16}};
    for (const Case& c : kCases)
    {
        uint8_t aBuffer[Rules::BUFFER_SIZE];
        std::memset(aBuffer, 0xEE, sizeof(aBuffer));
        const uint32_t nLength =
            Rules::BuildTelegram(aData, c.nCount, c.bTimestamp, 0x12345678, 0x000A0B0C, aBuffer);
        ASSERT_EQ(nLength, c.nLength) << c.nCount << " " << c.bTimestamp;
        // The data part is whatever precedes the 8 stamp bytes.
        const uint32_t nData = c.bTimestamp ? nLength - 8 : nLength;
        EXPECT_EQ(0, std::memcmp(aBuffer, aData, nData));
        if (c.bTimestamp)
        {
            // Each 32-bit value is written lowest byte first, first value first: 0x12345678 gives
            // 78 56 34 12, and 0x000A0B0C gives 0C 0B 0A 00.
            const uint8_t aStamp[8] = {0x78, 0x56, 0x34, 0x12, 0x0C, 0x0B, 0x0A, 0x00};
            EXPECT_EQ(0, std::memcmp(aBuffer + nData, aStamp, 8)) << c.nCount;
        }
    }
}

TEST(SendDataRules, FrameOfATimestampedBufferCarriesOnlyTheDataAndTheStampAsItsTime)
{
    const uint8_t aData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t aBuffer[Rules::BUFFER_SIZE];
    // Count 2 with a stamp gives a length of 10.
    const uint32_t nLength = Rules::BuildTelegram(aData, 2, true, 1700000000, 250000, aBuffer);
    // With the timestamp flag set, the frame reads the last 8 bytes of the 10 as its time and
    // keeps only the first 2 as data.
    const CCANFrame oFrame(0x123, aBuffer, nLength, Rules::Flags(false, false, true));
    EXPECT_EQ(oFrame.GetLength(), 2);
    EXPECT_EQ(oFrame.GetData()[0], 1);
    EXPECT_EQ(oFrame.GetData()[1], 2);
    EXPECT_TRUE(oFrame.HasTimestamp());
    timeval oTime{};
    oFrame.GetTime().GetTimeval(oTime);
    // The first stamp value comes back as tv_sec and the second as tv_usec.
    EXPECT_EQ(oTime.tv_sec, 1700000000);
    EXPECT_EQ(oTime.tv_usec, 250000);
}

TEST(CANopenSendRules, ListsHoldTheKindsCommandsAndSDOTypesInOrder)
{
    // Bases are in list order, not sorted: Emergency 129 comes after TIME STAMP 256. kTexts
    // follows the same order.
    const uint32_t kBases[] = {0, 128, 256, 129, 384, 512, 640, 768, 896, 1024, 1152, 1280, 1408, 1536, 1760, 1792};
    const char* const kTexts[] = {"NMT",    "SYNC",   "TIME STAMP", "Emergency", "T-PDO1",      "R-PDO1",
                                  "T-PDO2", "R-PDO2", "T-PDO3",     "R-PDO3",    "T-PDO4",      "R-PDO4",
                                  "SDO Srv->Cl", "SDO Cl->Srv", "Dynamic SDO", "NMT Er Ctrl"};
    // The loop runs to MESSAGE_TYPE_COUNT, so both arrays above need at least that many entries.
    for (size_t i = 0; i < CO::MESSAGE_TYPE_COUNT; ++i)
    {
        EXPECT_EQ(CO::MESSAGE_TYPES[i].m_nValue, kBases[i]) << i;
        EXPECT_STREQ(CO::MESSAGE_TYPES[i].m_pszText, kTexts[i]) << i;
    }
    // Item 4 holds 130; its text is checked below.
    const uint32_t kNMT[] = {1, 2, 128, 129, 130};
    for (size_t i = 0; i < CO::NMT_TYPE_COUNT; ++i)
    {
        EXPECT_EQ(CO::NMT_TYPES[i].m_nValue, kNMT[i]) << i;
    }
    // Values in item order. The test below maps them to data fields 4..7, 4..6, 4..5, 4..4 and,
    // for 64, none.
    const uint32_t kSDO[] = {35, 39, 43, 47, 64};
    for (size_t i = 0; i < CO::SDO_TYPE_COUNT; ++i)
    {
        EXPECT_EQ(CO::SDO_TYPES[i].m_nValue, kSDO[i]) << i;
    }
    EXPECT_STREQ(CO::NMT_TYPES[4].m_pszText, "reset-communication mode");
    EXPECT_STREQ(CO::SDO_TYPES[4].m_pszText, "read SDO request");
}

TEST(CANopenSendRules, EveryKindHasItsServiceAndItsFields)
{
    struct Case
    {
        uint32_t nBase;
        // Used only where the fields depend on the SDO type.
        uint32_t nSDO;
        CO::EService eService;
        bool bNMT;
        bool bSDO;
        // Together with nLast, the inclusive range of enabled data fields; -1 for both means none.
        int32_t nFirst;
        int32_t nLast;
    };
    // Traced: a PDO base gives 0..7 whatever its type, even 64. SDO bases 1408 and 1536 narrow the
    // range with the type, and with 64 give none. Dynamic SDO 1760 keeps 4..7 for both types
    // tried. Base 1, not in the list, gives SERVICE_NONE.
    const Case kCases[] = {
        {0, 35, CO::SERVICE_NMT, true, false, -1, -1},
        {128, 35, CO::SERVICE_SYNC, false, false, -1, -1},
        {256, 35, CO::SERVICE_TIME, false, false, -1, -1},
        {129, 35, CO::SERVICE_EMERGENCY, false, false, -1, -1},
        {384, 64, CO::SERVICE_DATA8, false, false, 0, 7},
        {512, 35, CO::SERVICE_DATA8, false, false, 0, 7},
        {640, 35, CO::SERVICE_DATA8, false, false, 0, 7},
        {768, 35, CO::SERVICE_DATA8, false, false, 0, 7},
        {896, 35, CO::SERVICE_DATA8, false, false, 0, 7},
        {1024, 35, CO::SERVICE_DATA8, false, false, 0, 7},
        {1152, 35, CO::SERVICE_DATA8, false, false, 0, 7},
        {1280, 35, CO::SERVICE_DATA8, false, false, 0, 7},
        {1408, 35, CO::SERVICE_SDO, false, true, 4, 7},
        {1408, 39, CO::SERVICE_SDO, false, true, 4, 6},
        {1536, 43, CO::SERVICE_SDO, false, true, 4, 5},
        {1536, 47, CO::SERVICE_SDO, false, true, 4, 4},
        {1536, 64, CO::SERVICE_SDO, false, true, -1, -1},
        {1760, 64, CO::SERVICE_SDO, false, true, 4, 7},
        {1760, 47, CO::SERVICE_SDO, false, true, 4, 7},
        {1792, 35, CO::SERVICE_NODEGUARD, false, false, -1, -1},
        {1, 35, CO::SERVICE_NONE, false, false, -1, -1},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CO::ServiceFor(c.nBase), c.eService) << c.nBase;
        CO::SFields oExpected;
        oExpected.m_bNMTType = c.bNMT;
        oExpected.m_bSDO = c.bSDO;
        oExpected.m_nFirstData = c.nFirst;
        oExpected.m_nLastData = c.nLast;
        const CO::SFields oFields = CO::FieldsFor(c.nBase, c.nSDO);
        // SFields is compared with ==, so the message prints each member to show which one
        // differs.
        EXPECT_TRUE(oFields == oExpected) << c.nBase << "/" << c.nSDO << ": nmt " << oFields.m_bNMTType << " sdo "
                                          << oFields.m_bSDO << " data " << oFields.m_nFirstData << ".."
                                          << oFields.m_nLastData;
    }
}

// Every kind at and beyond the bounds of what it sends. A value the kind
// does not send (the node of SYNC, TIME STAMP and Emergency; Index and
// Subindex outside SDOs) is not looked at.
TEST(CANopenSendRules, NodeIndexAndSubindexBeyondTheirRangesAreRefused)
{
    const char* const NODE = "0x00 and 0x7F";
    const char* const DYNAMIC_NODE = "0x00 and 0x1F";
    const char* const INDEX = "0x0000 and 0xFFFF";
    const char* const SUBINDEX = "0x00 and 0xFF";
    // All 32 bits set. In a field the kind takes no value from, this shows the value is passed
    // over.
    const uint32_t BIG = 0xFFFFFFFF;
    struct Case
    {
        uint32_t nBase;
        uint32_t nNode;
        uint32_t nIndex;
        uint32_t nSubindex;
        const char* pszRange;  // null: sent
    };
    // Traced: NMT refuses node 0x102, although its low byte would be 2. SYNC, TIME STAMP and
    // Emergency accept anything. With node 0x80 and BIG Index and Subindex, the SDO client names
    // the node range, so the node is looked at first. Dynamic SDO stops at 0x1F.
    const Case kCases[] = {
        {CO::BASE_NMT, 0, 0, 0, nullptr},
        {CO::BASE_NMT, 0x7F, BIG, BIG, nullptr},
        {CO::BASE_NMT, 0x80, 0, 0, NODE},
        {CO::BASE_NMT, 0x102, 0, 0, NODE},
        {CO::BASE_SYNC, BIG, BIG, BIG, nullptr},
        {CO::BASE_TIME, 0x80, BIG, BIG, nullptr},
        {CO::BASE_EMERGENCY, BIG, BIG, BIG, nullptr},
        {CO::BASE_TPDO1, 0x7F, BIG, BIG, nullptr},
        {CO::BASE_TPDO1, 0x80, 0, 0, NODE},
        {CO::BASE_RPDO1, 0x100, 0, 0, NODE},
        {CO::BASE_TPDO2, BIG, 0, 0, NODE},
        {CO::BASE_RPDO2, 0x80, 0, 0, NODE},
        {CO::BASE_TPDO3, 0x80, 0, 0, NODE},
        {CO::BASE_RPDO3, 0x80, 0, 0, NODE},
        {CO::BASE_TPDO4, 0x80, 0, 0, NODE},
        {CO::BASE_RPDO4, 0x7F, 0, 0, nullptr},
        {CO::BASE_RPDO4, 0x80, 0, 0, NODE},
        {CO::BASE_SDO_SERVER, 0x7F, 0xFFFF, 0xFF, nullptr},
        {CO::BASE_SDO_SERVER, 0x80, 0xFFFF, 0xFF, NODE},
        {CO::BASE_SDO_SERVER, 2, 0x10000, 0, INDEX},
        {CO::BASE_SDO_SERVER, 2, 0x1000, 0x100, SUBINDEX},
        {CO::BASE_SDO_CLIENT, 0, 0, 0, nullptr},
        {CO::BASE_SDO_CLIENT, 2, 0x11018, 1, INDEX},
        {CO::BASE_SDO_CLIENT, 2, BIG, 0, INDEX},
        {CO::BASE_SDO_CLIENT, 2, 0x1018, BIG, SUBINDEX},
        {CO::BASE_SDO_CLIENT, 0x80, BIG, BIG, NODE},
        {CO::BASE_DYNAMIC_SDO, 0x1F, 0xFFFF, 0xFF, nullptr},
        {CO::BASE_DYNAMIC_SDO, 0x20, 0, 0, DYNAMIC_NODE},
        {CO::BASE_DYNAMIC_SDO, 0x105, 0, 0, DYNAMIC_NODE},
        {CO::BASE_DYNAMIC_SDO, 5, 0x10000, 0, INDEX},
        {CO::BASE_NMT_ERROR_CONTROL, 0x7F, BIG, BIG, nullptr},
        {CO::BASE_NMT_ERROR_CONTROL, 0x80, 0, 0, NODE},
    };
    for (const Case& c : kCases)
    {
        const char* pszRefusal = CO::AddressRefusal(c.nBase, c.nNode, c.nIndex, c.nSubindex);
        if (c.pszRange == nullptr)
        {
            EXPECT_EQ(pszRefusal, nullptr) << std::hex << c.nBase << " " << c.nNode << " " << c.nIndex << " "
                                           << c.nSubindex;
        }
        else
        {
            ASSERT_NE(pszRefusal, nullptr) << std::hex << c.nBase << " " << c.nNode << " " << c.nIndex << " "
                                           << c.nSubindex;
            EXPECT_NE(std::strstr(pszRefusal, c.pszRange), nullptr) << pszRefusal;
        }
    }
    // Every node a kind takes keeps its identifier inside the kind's own
    // identifiers: below the next kind's base.
    for (size_t i = 0; i + 1 < CO::MESSAGE_TYPE_COUNT; ++i)
    {
        const uint32_t nBase = CO::MESSAGE_TYPES[i].m_nValue;
        // Only these two services have nodes in this loop; other kinds go on to the next item.
        if (CO::ServiceFor(nBase) != CO::SERVICE_DATA8 && CO::ServiceFor(nBase) != CO::SERVICE_SDO)
        {
            continue;
        }
        // Starts from node 0 and climbs until the first refusal, so nNode ends as the highest node
        // the kind accepts.
        uint32_t nNode = 0;
        while (CO::AddressRefusal(nBase, nNode + 1, 0, 0) == nullptr)
        {
            ++nNode;
        }
        // Example: T-PDO1 gives 384 + 0x7F = 511, below R-PDO1 at 512, and Dynamic SDO gives 1760
        // + 0x1F = 1791, below 1792. The i + 1 bound leaves out the last item, which has no next
        // base.
        EXPECT_LT(nBase + nNode, CO::MESSAGE_TYPES[i + 1].m_nValue) << nBase;
    }
}
}  // namespace
