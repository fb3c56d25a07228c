// Stand-in gateway: the request log's waits across threads and its bound.
#include <gtest/gtest.h>

#include <thread>

#include "corvexsimrequestlog.h"

namespace
{
// Builds a request with only a command and a number; every other field keeps its default.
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
            // Fifty other requests come first, so the OPEN is the 51st added. Indexes count from 0
            // in order of Add, which gives it index 50.
            for (int16_t n = 1; n <= 50; ++n)
                oLog.Add(Request(0x020A, n));
            oLog.Add(Request(0x0201, 99));
        });
    CCorvexSimRequest oFound;
    // WaitForCommand blocks until a request with that command is logged or the timeout passes, and
    // copies the match into oFound.
    EXPECT_TRUE(oLog.WaitForCommand(0x0201, 20000, &oFound));
    EXPECT_EQ(oFound.m_nNumber, 99);
    EXPECT_EQ(oFound.m_nIndex, 50u);
    // Waits until 51 requests in all have been added.
    EXPECT_TRUE(oLog.WaitForCount(51, 20000));
    oWriter.join();
}

TEST(CorvexSimRequestLog, WaitForStartsAtTheGivenIndexAndTimesOut)
{
    CCorvexSimRequestLog oLog;
    oLog.Add(Request(0x0201, 1));
    oLog.Add(Request(0x0202, 2));
    CCorvexSimRequest oFound;
    // The last argument is the index to search from. From 0 the first request matches; from 1 it
    // is skipped, so the wait times out.
    EXPECT_TRUE(oLog.WaitForCommand(0x0201, 0, &oFound, 0));
    EXPECT_FALSE(oLog.WaitForCommand(0x0201, 10, &oFound, 1));
    EXPECT_FALSE(oLog.WaitForCount(3, 10));
    // WaitFor takes any predicate, and a timeout of 0 still checks what is already logged.
    EXPECT_TRUE(oLog.WaitFor([](const CCorvexSimRequest& o) { return o.m_nNumber == 2; }, 0, &oFound));
    EXPECT_EQ(oFound.m_nCommand, 0x0202);
}

TEST(CorvexSimRequestLog, KeepsOnlyTheNewestEntriesButCountsAll)
{
    // Keeps at most 3 entries.
    CCorvexSimRequestLog oLog(3);
    for (int16_t n = 0; n < 5; ++n)
        oLog.Add(Request(static_cast<uint16_t>(0x0200 + n), n));
    // GetCount counts every Add, kept or dropped: of 5 added, indexes 2 to 4 remain.
    EXPECT_EQ(oLog.GetCount(), 5u);
    const std::vector<CCorvexSimRequest> oKept = oLog.GetRequests();
    ASSERT_EQ(oKept.size(), 3u);
    EXPECT_EQ(oKept.front().m_nIndex, 2u);
    EXPECT_EQ(oKept.back().m_nIndex, 4u);
    // A wait from an index that is gone starts at the oldest kept one.
    CCorvexSimRequest oFound;
    // 0x0200 had index 0 and was dropped, so it is not found, while 0x0203 at index 3 is still
    // kept.
    EXPECT_FALSE(oLog.WaitForCommand(0x0200, 0, &oFound));
    EXPECT_TRUE(oLog.WaitForCommand(0x0203, 0, &oFound));
    // Clear empties the entries, but the count and the next index go on, so the next Add returns
    // 5.
    oLog.Clear();
    EXPECT_TRUE(oLog.GetRequests().empty());
    EXPECT_EQ(oLog.GetCount(), 5u);
    EXPECT_EQ(oLog.Add(Request(0x0209, 9)), 5u);
    // Given a command, GetRequests returns only entries with that command.
    EXPECT_EQ(oLog.GetRequests(0x0209).size(), 1u);
}

TEST(CorvexSimRequestLog, ShortFramesDoNotMatchACommand)
{
    CCorvexSimRequestLog oLog;
    CCorvexSimRequest oShort;
    oShort.m_bFrameOK = false;  // command 0 by default
    oLog.Add(oShort);
    // A request whose frame was not whole never matches a command, not even command 0, which it
    // holds by default.
    EXPECT_FALSE(oLog.WaitForCommand(0x0000, 0));
    EXPECT_TRUE(oLog.GetRequests(0x0000).empty());
}

TEST(CorvexSimRequestLog, BytesAreBoundedAndFramesCutToTheirPrefix)
{
    CCorvexSimRequestLog oLog;
    // Largest payloads, far more than the byte limit holds.
    for (int16_t n = 0; n < 200; ++n)
    {
        CCorvexSimRequest oRequest = Request(0x020A, n);
        oRequest.m_strPayload.assign(65530, static_cast<char>(n));
        oLog.Add(oRequest);
        // After every Add the stored bytes stay within the limit, because the oldest entries are
        // dropped while the newest is kept whole.
        EXPECT_LE(oLog.GetBytes(), CCorvexSimRequestLog::DEFAULT_MAX_BYTES);
    }
    EXPECT_EQ(oLog.GetCount(), 200u);
    std::vector<CCorvexSimRequest> oKept = oLog.GetRequests();
    ASSERT_FALSE(oKept.empty());
    EXPECT_LT(oKept.size(), 200u);
    EXPECT_EQ(oKept.back().m_nIndex, 199u);
    EXPECT_EQ(oKept.back().m_strPayload, std::string(65530, static_cast<char>(199)));

    // A frame that was not answered keeps its beginning and its length.
    CCorvexSimRequest oBad = Request(0x020B, 1);
    // A request that failed its check keeps only FRAME_PREFIX bytes of its frame, while
    // m_nFrameLength keeps the real 65537.
    oBad.m_bCheckOK = false;
    oBad.m_strFrame.assign(65537, 'f');
    oBad.m_nFrameLength = 65537;
    oLog.Add(oBad);
    oKept = oLog.GetRequests();
    EXPECT_EQ(oKept.back().m_strFrame, std::string(CCorvexSimRequestLog::FRAME_PREFIX, 'f'));
    EXPECT_EQ(oKept.back().m_nFrameLength, 65537u);

    // One entry larger than the whole limit is still kept, alone.
    CCorvexSimRequestLog oSmall(100, 1000);
    CCorvexSimRequest oLarge = Request(0x020C, 2);
    oLarge.m_strPayload.assign(5000, 'x');
    oSmall.Add(Request(0x020C, 1));
    oSmall.Add(oLarge);
    ASSERT_EQ(oSmall.GetRequests().size(), 1u);
    EXPECT_EQ(oSmall.GetRequests().front().m_nNumber, 2);
    oSmall.Clear();
    // Clear also resets the byte total to 0.
    EXPECT_EQ(oSmall.GetBytes(), 0u);
}
