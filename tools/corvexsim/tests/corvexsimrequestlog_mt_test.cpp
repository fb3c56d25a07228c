// Stand-in gateway: the request log's waits across threads and its bound.
#include <gtest/gtest.h>

#include <thread>

#include "corvexsimrequestlog.h"

namespace
{
CCorvexSimRequest Request(uint16_t nCommand, int16_t nNumber)
{
    CCorvexSimRequest oRequest;
    oRequest.m_nCommand = nCommand;
    oRequest.m_nNumber = nNumber;
    return oRequest;
}
}  // namespace

TEST(CorvexSimRequestLog, WaitForSeesARequestAddedByAnotherThread)
{
    CCorvexSimRequestLog oLog;
    std::thread oWriter(
        [&]
        {
            for (int16_t n = 1; n <= 50; ++n)
                oLog.Add(Request(0x020A, n));
            oLog.Add(Request(0x0201, 99));
        });
    CCorvexSimRequest oFound;
    EXPECT_TRUE(oLog.WaitForCommand(0x0201, 20000, &oFound));
    EXPECT_EQ(oFound.m_nNumber, 99);
    EXPECT_EQ(oFound.m_nIndex, 50u);
    EXPECT_TRUE(oLog.WaitForCount(51, 20000));
    oWriter.join();
}

TEST(CorvexSimRequestLog, WaitForStartsAtTheGivenIndexAndTimesOut)
{
    CCorvexSimRequestLog oLog;
    oLog.Add(Request(0x0201, 1));
    oLog.Add(Request(0x0202, 2));
    CCorvexSimRequest oFound;
    EXPECT_TRUE(oLog.WaitForCommand(0x0201, 0, &oFound, 0));
    EXPECT_FALSE(oLog.WaitForCommand(0x0201, 10, &oFound, 1));
    EXPECT_FALSE(oLog.WaitForCount(3, 10));
    EXPECT_TRUE(oLog.WaitFor([](const CCorvexSimRequest& o) { return o.m_nNumber == 2; }, 0, &oFound));
    EXPECT_EQ(oFound.m_nCommand, 0x0202);
}

TEST(CorvexSimRequestLog, KeepsOnlyTheNewestEntriesButCountsAll)
{
    CCorvexSimRequestLog oLog(3);
    for (int16_t n = 0; n < 5; ++n)
        oLog.Add(Request(static_cast<uint16_t>(0x0200 + n), n));
    EXPECT_EQ(oLog.GetCount(), 5u);
    const std::vector<CCorvexSimRequest> oKept = oLog.GetRequests();
    ASSERT_EQ(oKept.size(), 3u);
    EXPECT_EQ(oKept.front().m_nIndex, 2u);
    EXPECT_EQ(oKept.back().m_nIndex, 4u);
    // A wait from an index that is gone starts at the oldest kept one.
    CCorvexSimRequest oFound;
    EXPECT_FALSE(oLog.WaitForCommand(0x0200, 0, &oFound));
    EXPECT_TRUE(oLog.WaitForCommand(0x0203, 0, &oFound));
    oLog.Clear();
    EXPECT_TRUE(oLog.GetRequests().empty());
    EXPECT_EQ(oLog.GetCount(), 5u);
    EXPECT_EQ(oLog.Add(Request(0x0209, 9)), 5u);
    EXPECT_EQ(oLog.GetRequests(0x0209).size(), 1u);
}

TEST(CorvexSimRequestLog, ShortFramesDoNotMatchACommand)
{
    CCorvexSimRequestLog oLog;
    CCorvexSimRequest oShort;
    oShort.m_bFrameOK = false;  // command 0 by default
    oLog.Add(oShort);
    EXPECT_FALSE(oLog.WaitForCommand(0x0000, 0));
    EXPECT_TRUE(oLog.GetRequests(0x0000).empty());
}
