// Cutting the monitor's byte stream into frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hexbytes.h"
#include "ludmonitortelegram.h"
#include "ludtelegramstream.h"

using hexbytes::Bytes;
using hexbytes::Hex;

namespace
{
// Builds one request telegram and returns its serialized bytes, so each test works from frames
// that the telegram class itself produces instead of hand-written byte strings.
std::string Request(uint32_t nCommand, int32_t nValue)
{
    CLudMonitorTelegram oTelegram;
    oTelegram.Build(nCommand, nValue);
    return oTelegram.Serialize();
}

// Pairs a stream with the frames it has cut. The stream is given the monitor telegram's start and
// end markers, so it accepts exactly what Request produces.
class CStreamCut
{
public:
    CLudTelegramStream m_oStream{CLudMonitorTelegram::START_MARKER, CLudMonitorTelegram::END_MARKER};
    std::vector<std::string> m_oFrames;

    CLudTelegramStream::EResult Feed(const std::string& strBytes)
    {
        // The handler copies each frame into its own string, so the frames can still be compared
        // after Feed returns. It returns true so that Feed goes on cutting the rest of the block;
        // returning false ends the block early, as HandlerCanStopTheBlock shows.
        return m_oStream.Feed(strBytes.data(), strBytes.size(), [this](const char* pFrame, size_t nLength) {
            m_oFrames.emplace_back(pFrame, nLength);
            return true;
        });
    }
};
}  // namespace

TEST(TelegramStream, TwoFramesInOneBlockAreBothRead)
{
    const std::string strA = Request(0x01000900, 1);
    const std::string strB = Request(0x01000900, 2);
    CStreamCut oCut;
    EXPECT_EQ(oCut.Feed(strA + strB), CLudTelegramStream::RESULT_OK);
    ASSERT_EQ(oCut.m_oFrames.size(), 2u);
    EXPECT_EQ(oCut.m_oFrames[0], strA);
    EXPECT_EQ(oCut.m_oFrames[1], strB);
    // A pending count of zero shows that no byte of either frame stays buffered once both frames
    // are complete.
    EXPECT_EQ(oCut.m_oStream.GetPending(), 0u);
}

TEST(TelegramStream, FramesCutAtEveryPointAreReadWhole)
{
    const std::string strA = Request(0x01000900, 1);
    const std::string strB = Request(0x01000600, 7);
    const std::string strStream = strA + strB + strA;
    // Splits the three-frame stream into three pieces, using every first cut and every fifth
    // second cut after it. When nSecond equals nCut, the middle piece is empty, so feeding zero
    // bytes is covered too.
    for (size_t nCut = 1; nCut < strStream.size(); ++nCut)
    {
        for (size_t nSecond = nCut; nSecond < strStream.size(); nSecond += 5)
        {
            SCOPED_TRACE(std::to_string(nCut) + "/" + std::to_string(nSecond));
            CStreamCut oCut;
            EXPECT_EQ(oCut.Feed(strStream.substr(0, nCut)), CLudTelegramStream::RESULT_OK);
            EXPECT_EQ(oCut.Feed(strStream.substr(nCut, nSecond - nCut)), CLudTelegramStream::RESULT_OK);
            EXPECT_EQ(oCut.Feed(strStream.substr(nSecond)), CLudTelegramStream::RESULT_OK);
            ASSERT_EQ(oCut.m_oFrames.size(), 3u);
            EXPECT_EQ(oCut.m_oFrames[0], strA);
            EXPECT_EQ(oCut.m_oFrames[1], strB);
            EXPECT_EQ(oCut.m_oFrames[2], strA);
        }
    }
    // One byte at a time.
    CStreamCut oBytes;
    // Single bytes force every header, length and end marker to be put together across separate
    // Feed calls.
    for (char c : strStream)
    {
        EXPECT_EQ(oBytes.Feed(std::string(1, c)), CLudTelegramStream::RESULT_OK);
    }
    EXPECT_EQ(oBytes.m_oFrames.size(), 3u);
}

TEST(TelegramStream, BrokenFramingEndsTheStream)
{
    struct Case
    {
        const char* pszName;
        std::string strBytes;
        CLudTelegramStream::EResult nResult;
        int64_t nBadLength;
    };
    // Each case gives the result Feed must return and the length the stream reports as rejected.
    // That length is the value taken from the length field for the two length cases, and 0 where a
    // marker was wrong.
    const Case kCases[] = {
        {"wrong start marker", Bytes("65 66 66 66 00 00 00 00 66 65 65 66"), CLudTelegramStream::RESULT_BAD_START, 0},
        {"negative length", Bytes("65 66 66 65 FF FF FF FF"), CLudTelegramStream::RESULT_BAD_LENGTH, -1},
        {"length above 1 MiB", Bytes("65 66 66 65 01 00 10 00"), CLudTelegramStream::RESULT_BAD_LENGTH, 0x100001},
        {"wrong end marker", Bytes("65 66 66 65 00 00 00 00 66 65 65 67"), CLudTelegramStream::RESULT_BAD_END, 0},
        {"garbage after a good frame", Request(0x01000900, 1) + "GET / HTTP/1.0\r\n",
         CLudTelegramStream::RESULT_BAD_START, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        CStreamCut oCut;
        EXPECT_EQ(oCut.Feed(c.strBytes), c.nResult);
        EXPECT_EQ(oCut.m_oStream.GetBadLength(), c.nBadLength);
        // Spent: nothing more is read until a reset.
        EXPECT_EQ(oCut.Feed(Request(0x01000900, 2)), CLudTelegramStream::RESULT_STOPPED);
        oCut.m_oStream.Reset();
        // Counted here because the garbage case has already handed over its good first frame, so
        // the count before the reset is 1 there and 0 elsewhere.
        const size_t nBefore = oCut.m_oFrames.size();
        EXPECT_EQ(oCut.Feed(Request(0x01000900, 3)), CLudTelegramStream::RESULT_OK);
        EXPECT_EQ(oCut.m_oFrames.size(), nBefore + 1);
    }
}

TEST(TelegramStream, LargestFrameIsTakenAndWaitsForItsBytes)
{
    CLudMonitorTelegram oTelegram;
    // A text of MAX_PAYLOAD - 8 bytes serializes to MAX_PAYLOAD + 12 bytes, which the assertion
    // checks. The first 1000 bytes must then be held pending with no frame, and the rest must
    // complete the whole frame.
    oTelegram.Build(0x02000400, std::string(CLudTelegramStream::MAX_PAYLOAD - 8, 'x'));
    const std::string strFrame = oTelegram.Serialize();
    ASSERT_EQ(strFrame.size(), CLudTelegramStream::MAX_PAYLOAD + 12);
    CStreamCut oCut;
    EXPECT_EQ(oCut.Feed(strFrame.substr(0, 1000)), CLudTelegramStream::RESULT_OK);
    EXPECT_EQ(oCut.m_oStream.GetPending(), 1000u);
    EXPECT_EQ(oCut.Feed(strFrame.substr(1000)), CLudTelegramStream::RESULT_OK);
    ASSERT_EQ(oCut.m_oFrames.size(), 1u);
    EXPECT_EQ(oCut.m_oFrames[0], strFrame);
}

TEST(TelegramStream, HandlerCanStopTheBlock)
{
    const std::string strA = Request(0x01000900, 1);
    CLudTelegramStream oStream(CLudMonitorTelegram::START_MARKER, CLudMonitorTelegram::END_MARKER);
    int nFrames = 0;
    const std::string strBlock = strA + strA + strA;
    // The handler returns false on the first frame, so Feed returns RESULT_STOPPED and the other
    // two frames in the block are never handed out, leaving nFrames at 1.
    EXPECT_EQ(oStream.Feed(strBlock.data(), strBlock.size(),
                           [&](const char*, size_t) {
                               ++nFrames;
                               return false;
                           }),
              CLudTelegramStream::RESULT_STOPPED);
    EXPECT_EQ(nFrames, 1);
}
