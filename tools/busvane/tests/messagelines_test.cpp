// The line models of the message windows without a display: pending lines
// of the continuous view, groups of the grouped view, the title line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lastvaluelines.h"
#include "messagelinequeue.h"
#include "messagewindowtitle.h"

namespace
{
// Copies the texts in At order, index 0 being the oldest pending line.
std::vector<std::string> Texts(const CMessageLineQueue& oQueue)
{
    std::vector<std::string> oTexts;
    for (size_t i = 0; i < oQueue.Size(); ++i)
    {
        oTexts.push_back(oQueue.At(i).m_strText);
    }
    return oTexts;
}

// Every line gets color 7; the limit is passed with each line, so it can change from one call to
// the next.
void Add(CMessageLineQueue& oQueue, const std::string& strText, size_t nLimit)
{
    oQueue.Add(strText.data(), strText.size(), 7, nLimit);
}

// Row texts from the top row down.
std::vector<std::string> Rows(const CLastValueRows& oRows)
{
    std::vector<std::string> oTexts;
    for (size_t i = 0; i < oRows.Size(); ++i)
    {
        oTexts.push_back(oRows.At(i).m_oLine.m_strText);
    }
    return oTexts;
}

// Every line gets color 9; group -1 is used for status lines such as connected.
void Add(CLastValueLines& oLines, const std::string& strText, int32_t nGroup)
{
    oLines.Add(strText.data(), strText.size(), 9, nGroup);
}
}  // namespace

// Limit 0 keeps no line at all. EXPECT_LE also checks that the queue never holds more lines than
// its limit.
TEST(MessageLineQueue, KeepsTheNewestLinesUpToTheLimitOldestFirst)
{
    struct Case
    {
        const char* pszName;
        std::vector<std::string> oAdded;
        size_t nLimit;
        std::vector<std::string> oPending;
    };
    const Case kCases[] = {
        {"three lines", {"a", "b", "c"}, 100, {"a", "b", "c"}},
        {"over the limit the oldest go", {"a", "b", "c", "d", "e"}, 3, {"c", "d", "e"}},
        {"limit 1", {"a", "b"}, 1, {"b"}},
        {"limit 0 keeps nothing", {"a", "b"}, 0, {}},
    };
    for (const Case& c : kCases)
    {
        CMessageLineQueue oQueue;
        for (const std::string& s : c.oAdded)
        {
            Add(oQueue, s, c.nLimit);
        }
        EXPECT_EQ(Texts(oQueue), c.oPending) << c.pszName;
        EXPECT_LE(oQueue.Size(), c.nLimit) << c.pszName;
    }
}

// With limit 2, a to d leave c,d; limit 5 then keeps c to g, all five. One more line under limit 2
// cuts the queue down to the two newest, g and h, in that single call.
TEST(MessageLineQueue, ChangedLimitsKeepTheOrder)
{
    CMessageLineQueue oQueue;
    for (const char* s : {"a", "b", "c", "d"})
    {
        Add(oQueue, s, 2);
    }
    // The ring wrapped; a higher limit grows it without mixing the order.
    for (const char* s : {"e", "f", "g"})
    {
        Add(oQueue, s, 5);
    }
    EXPECT_EQ(Texts(oQueue), (std::vector<std::string>{"c", "d", "e", "f", "g"}));
    // A lower limit drops the oldest surplus at the next line.
    Add(oQueue, "h", 2);
    EXPECT_EQ(Texts(oQueue), (std::vector<std::string>{"g", "h"}));
}

// Swap moves the pending lines to oTaken with their colors (42 for the second) and leaves the
// producer empty but still usable.
TEST(MessageLineQueue, SwapHandsThePendingLinesOverAndClearKeepsNothing)
{
    CMessageLineQueue oProducer, oTaken;
    Add(oProducer, "one", 10);
    oProducer.Add("two", 3, 42, 10);
    oProducer.Swap(oTaken);
    EXPECT_TRUE(oProducer.IsEmpty());
    EXPECT_EQ(Texts(oTaken), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(oTaken.At(1).m_nColor, 42u);
    oTaken.Clear();
    EXPECT_TRUE(oTaken.IsEmpty());
    Add(oProducer, "three", 10);
    EXPECT_EQ(Texts(oProducer), (std::vector<std::string>{"three"}));
}

// Rows run from the highest group down, so -1 ends at the bottom. The two new lines for 0x100
// collapse into one row change, the group count stays 3, and only rows 1 and 2 are reported as
// changed.
TEST(LastValueLines, HighestGroupOnTopAndALaterLineReplacesItsGroup)
{
    CLastValueLines oLines;
    CLastValueRows oRows;
    Add(oLines, "connected", -1);
    Add(oLines, "0x100 first", 0x100);
    Add(oLines, "0x7ff", 0x7FF);
    oLines.MoveChangesTo(oRows);
    EXPECT_EQ(Rows(oRows), (std::vector<std::string>{"0x7ff", "0x100 first", "connected"}));
    EXPECT_TRUE(oRows.IsLayoutChanged());
    oRows.Acknowledge();

    // Same groups again: rows change in place, no new layout.
    Add(oLines, "0x100 second", 0x100);
    Add(oLines, "0x100 third", 0x100);
    Add(oLines, "disconnected", -1);
    EXPECT_EQ(oLines.GetGroupCount(), 3u);
    oLines.MoveChangesTo(oRows);
    EXPECT_FALSE(oRows.IsLayoutChanged());
    EXPECT_EQ(oRows.GetChangedRows(), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(Rows(oRows), (std::vector<std::string>{"0x7ff", "0x100 third", "disconnected"}));
    oRows.Acknowledge();

    // Nothing new: nothing changes.
    oLines.MoveChangesTo(oRows);
    EXPECT_TRUE(oRows.GetChangedRows().empty());

    // A new group in between lays the list out anew.
    Add(oLines, "0x200", 0x200);
    oLines.MoveChangesTo(oRows);
    EXPECT_TRUE(oRows.IsLayoutChanged());
    EXPECT_EQ(Rows(oRows), (std::vector<std::string>{"0x7ff", "0x200", "0x100 third", "disconnected"}));
}

// Builds 128 rising groups 0x100 to 0x17F, 128 falling ones 0x500 to 0x481, and 64 scrambled ones.
// Since 37 and 64 share no factor, (i * 37) % 64 hits each of 0 to 63 once (i = 1 gives 0x225, i =
// 2 gives 0x20A). That makes 322 rows with 0x300 and -1. Each row must be strictly below the one
// above it and hold its group's latest text.
TEST(LastValueLines, ABatchOfNewGroupsTakesItsPlacesAmongTheOldOnes)
{
    CLastValueLines oLines;
    CLastValueRows oRows;
    Add(oLines, "0x300 old", 0x300);
    Add(oLines, "connected", -1);
    oLines.MoveChangesTo(oRows);
    oRows.Acknowledge();
    // New groups rising (as a counting bus brings them), falling and mixed,
    // with an old group changed in the same batch.
    std::vector<int32_t> oGroups;
    for (int32_t nGroup = 0x100; nGroup < 0x180; ++nGroup)
    {
        oGroups.push_back(nGroup);
    }
    for (int32_t nGroup = 0x500; nGroup > 0x480; --nGroup)
    {
        oGroups.push_back(nGroup);
    }
    for (int32_t i = 0; i < 64; ++i)
    {
        oGroups.push_back(0x200 + (i * 37) % 64);
    }
    for (const int32_t nGroup : oGroups)
    {
        Add(oLines, "g" + std::to_string(nGroup), nGroup);
    }
    Add(oLines, "0x300 new", 0x300);
    oLines.MoveChangesTo(oRows);
    EXPECT_TRUE(oRows.IsLayoutChanged());
    ASSERT_EQ(oRows.Size(), oGroups.size() + 2);
    for (size_t i = 1; i < oRows.Size(); ++i)
    {
        EXPECT_GT(oRows.At(i - 1).m_nGroup, oRows.At(i).m_nGroup) << i;
    }
    for (size_t i = 0; i < oRows.Size(); ++i)
    {
        const int32_t nGroup = oRows.At(i).m_nGroup;
        const std::string strExpected =
            nGroup == 0x300 ? "0x300 new" : nGroup == -1 ? "connected" : "g" + std::to_string(nGroup);
        EXPECT_EQ(oRows.At(i).m_oLine.m_strText, strExpected) << nGroup;
    }
}

// Clearing both sides drops the pending line b too, so the move after it brings no rows and no
// layout change.
TEST(LastValueLines, ClearEmptiesBothSides)
{
    CLastValueLines oLines;
    CLastValueRows oRows;
    Add(oLines, "a", 1);
    oLines.MoveChangesTo(oRows);
    Add(oLines, "b", 2);
    oLines.Clear();
    oRows.Clear();
    oLines.MoveChangesTo(oRows);
    EXPECT_EQ(oRows.Size(), 0u);
    EXPECT_EQ(oLines.GetGroupCount(), 0u);
    EXPECT_FALSE(oRows.IsLayoutChanged());
}

// The rate is right-aligned in four places and the count in ten; 123456 simply widens its field.
// The address gets two spaces on each side in Format, but only one after "at" in Address. A
// 600-character host is cut so the title is exactly MAX_LENGTH long.
TEST(MessageWindowTitle, Formats)
{
    struct Case
    {
        uint32_t nPerSecond;
        uint32_t nReceived;
        bool bGrouped;
        const char* pszTitle;
    };
    const Case kCases[] = {
        {0, 0, false, "Corvex CAN at  127.0.0.1:5001  (   0Msg/s)  (         0Msg)  View:continuous"},
        {1234, 56789, true, "Corvex CAN at  127.0.0.1:5001  (1234Msg/s)  (     56789Msg)  View:grouped, last value"},
        {123456, 4000000000u, false,
         "Corvex CAN at  127.0.0.1:5001  (123456Msg/s)  (4000000000Msg)  View:continuous"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CMessageWindowTitle::Format("127.0.0.1", 5001, c.nPerSecond, c.nReceived, c.bGrouped), c.pszTitle);
    }
    EXPECT_EQ(CMessageWindowTitle::Address("gw", 5101), "Corvex CAN at gw:5101");
    EXPECT_EQ(CMessageWindowTitle::Format(std::string(600, 'h'), 1, 0, 0, false).size(),
              CMessageWindowTitle::MAX_LENGTH);
}
