// CAN frame record: data and time stamp splitting, the time difference and
// the printed line, in a fixed time zone (UTC+3, no daylight saving).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "canframe.h"
#include "hexbytes.h"

namespace
{
// Before any test reads the zone: local time is UTC+3 all year.
const bool g_bZoneSet = [] {
    // This POSIX zone string fixes local time at UTC+3, whatever the host's zone. ReloadZone makes
    // CLudLocalTime read the zone again after setenv.
    setenv("TZ", "<+03>-3", 1);
    CLudLocalTime::ReloadZone();
    return true;
}();

// 13.12.2026 11:05:07 UTC, 14:05:07 local.
constexpr int32_t kSeconds = 1797159907;
// 01.07.2026 21:30:00 UTC, 02.07.2026 00:30:00 local.
constexpr int32_t kSecondsNextDay = 1782941400;

using hexbytes::Bytes;

// Builds the 8 stamp bytes a stamped frame carries after its data: seconds, then microseconds,
// each as a little-endian 32-bit value. For example, Stamp(1, 2) gives 01 00 00 00 02 00 00 00.
// Negative values pass through uint32_t, so their two's-complement bytes are written.
std::string Stamp(int32_t nSeconds, int32_t nMicroseconds)
{
    std::string strBytes;
    for (const int32_t n : {nSeconds, nMicroseconds})
    {
        for (int i = 0; i < 4; ++i)
        {
            strBytes.push_back(static_cast<char>((static_cast<uint32_t>(n) >> (8 * i)) & 0xFF));
        }
    }
    return strBytes;
}

// Gives the frame's text through its stream inserter; the print tests compare it with the output
// of Format.
std::string Line(const CCANFrame& oFrame)
{
    std::ostringstream oText;
    oText << oFrame;
    return oText.str();
}
}  // namespace

TEST(CANFrameData, TimestampIsSplitOffTheData)
{
    struct Case
    {
        const char* pszName;
        int32_t nFlags;
        std::string strBytes;
        int32_t nLength;
        bool bStamped;
    };
    // This stamp is 250000 µs after kSeconds, which reads back below as 14:05:07.250.000 local
    // time.
    const std::string strStamp = Stamp(kSeconds, 250000);
    // With flag 4 and at least 8 bytes, the last 8 bytes become the time. Data beyond 8 bytes is
    // cut to 8 whether or not the frame is stamped. With flag 4 and fewer than 8 bytes, the frame
    // keeps no data and takes the current time.
    const Case kCases[] = {
        {"stamp after 3 data bytes", 4, Bytes({1, 2, 3}) + strStamp, 3, true},
        {"stamp alone", 4, strStamp, 0, true},
        {"flag without room for a stamp", 4, Bytes({1, 2, 3, 4, 5}), 0, false},
        {"12 bytes without the flag", 0, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 8, false},
        {"3 bytes without the flag", 0, Bytes({1, 2, 3}), 3, false},
        {"12 data bytes before a stamp", 4, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) + strStamp, 8, true},
        {"extended flag does not split", 1, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), 8, false},
    };
    for (const Case& c : kCases)
    {
        // Reading Now() before and after the construction brackets it, so an unstamped frame must
        // have taken a time inside that window.
        const CLudLocalTime oBefore = CLudLocalTime::Now();
        const CCANFrame oFrame(0x123, c.strBytes.data(), static_cast<uint32_t>(c.strBytes.size()), c.nFlags, true);
        const CLudLocalTime oAfter = CLudLocalTime::Now();
        EXPECT_EQ(oFrame.GetLength(), c.nLength) << c.pszName;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(oFrame.GetData()), static_cast<size_t>(oFrame.GetLength())),
                  c.strBytes.substr(0, static_cast<size_t>(c.nLength)))
            << c.pszName;
        if (c.bStamped)
        {
            EXPECT_EQ(oFrame.GetTime().ToString(CLudTime::FORMAT_DATE_TIME_US), "13.12.2026 14:05:07.250.000")
                << c.pszName;
        }
        else
        {
            EXPECT_TRUE(oBefore <= oFrame.GetTime() && oFrame.GetTime() <= oAfter) << c.pszName;
        }
        EXPECT_EQ(oFrame.GetFlags(), c.nFlags);
        EXPECT_TRUE(oFrame.IsReceived());
    }
}

TEST(CANFrameData, NullDataGivesNoBytes)
{
    // A null data pointer with a length of 6 gives an empty frame. A default frame has all fields
    // zero and is not marked as received.
    const CCANFrame oFrame(7, nullptr, 6, 0);
    EXPECT_EQ(oFrame.GetLength(), 0);
    const CCANFrame oDefault;
    EXPECT_EQ(oDefault.GetLength(), 0);
    EXPECT_EQ(oDefault.GetIdentifier(), 0);
    EXPECT_EQ(oDefault.GetFlags(), 0);
    EXPECT_FALSE(oDefault.IsReceived());
    EXPECT_EQ(oDefault.GetTimeDiff().GetTicks(), 0);
}

TEST(CANFrameData, FlagAccessorsReadTheirBits)
{
    // 0x0F sets the four bits the accessors read. In the print cases below these are 1 for
    // extended, 2 for remote, 4 for stamp and 8 for TCP.
    const CCANFrame oFrame(1, nullptr, 0, 0x0F);
    EXPECT_TRUE(oFrame.IsExtended());
    EXPECT_TRUE(oFrame.IsRemote());
    EXPECT_TRUE(oFrame.HasTimestamp());
    EXPECT_TRUE(oFrame.IsTCP());
    const CCANFrame oNone(1, nullptr, 0, 0);
    EXPECT_FALSE(oNone.IsExtended() || oNone.IsRemote() || oNone.HasTimestamp() || oNone.IsTCP());
}

TEST(CANFrameTime, StampReadsAsLocalTimeToTheMicrosecond)
{
    CCANFrame oFrame;
    oFrame.SetTime(kSecondsNextDay, 999999);
    EXPECT_EQ(oFrame.GetTime().ToString(CLudTime::FORMAT_DATE_TIME_US), "02.07.2026 00:30:00.999.999");
    // Second 0 plus 1 µs is the epoch, shown three hours later in the test's zone.
    oFrame.SetTime(0, 1);
    EXPECT_EQ(oFrame.GetTime().ToString(CLudTime::FORMAT_DATE_TIME_US), "01.01.1970 03:00:00.000.001");
}

TEST(CANFrameTime, UpdateTimeDiffMeasuresFromThePreviousFrame)
{
    CCANFrame oFirst;
    CCANFrame oSecond;
    oFirst.SetTime(kSeconds, 250000);
    oSecond.SetTime(kSeconds + 1, 750000);
    // oPrevious starts at the current time, and each UpdateTimeDiff leaves the frame's own time in
    // it. The second frame's difference is therefore from the first: (kSeconds+1, 750000) minus
    // (kSeconds, 250000) is 1.5 s, or 1500 ms.
    CLudLocalTime oPrevious = CLudLocalTime::Now();
    oFirst.UpdateTimeDiff(oPrevious);
    EXPECT_EQ(oPrevious.GetTicks(), oFirst.GetTime().GetTicks());
    oSecond.UpdateTimeDiff(oPrevious);
    EXPECT_EQ(oSecond.GetTimeDiff().GetMilliseconds(), 1500);
    EXPECT_EQ(oPrevious.GetTicks(), oSecond.GetTime().GetTicks());
}

TEST(CANFramePrint, LinesOfEveryKind)
{
    struct Case
    {
        const char* pszName;
        int32_t nIdentifier;
        int32_t nFlags;
        std::string strData;
        bool bShowDiff;
        int32_t nDiffMicroseconds;
        int32_t nMicroseconds;
        const char* pszLine;
    };
    // The time column shows milliseconds plus four spaces, or microseconds when flag 4 is set. E
    // marks an extended identifier, RMT a remote frame and TCP flag 8, and each byte prints as "
    // 0x" plus two hex digits. Identifier -1 prints signed in decimal but as 0xffffffff in hex.
    const Case kCases[] = {
        {"standard frame", 0x123, 0, Bytes({0x01, 0xA2}), false, 0, 250000,
         "13.12.2026 14:05:07.250      291 (0x0123) :  0x01  0xa2 "},
        {"extended frame", 0x1FFFFFFF, 1, "", false, 0, 250000,
         "13.12.2026 14:05:07.250     536870911E(0x1fffffff) : "},
        {"remote frame", 0x7FF, 2, "", false, 0, 250000, "13.12.2026 14:05:07.250     2047 (0x07ff) : RMT "},
        {"stamped frame", 5, 4, Bytes({0x11, 0x22, 0x33}), false, 0, 123456,
         "13.12.2026 14:05:07.123.456    5 (0x0005) :  0x11  0x22  0x33 "},
        {"TCP frame", 256, 8, Bytes({0xFF}), false, 0, 0, "13.12.2026 14:05:07.000     TCP   256 (0x0100) :  0xff "},
        {"difference", 0x10, 0, Bytes({0}), true, 1500000, 0,
         "Diff:0:00:01.500" "    " "       " "   16 (0x0010) :  0x00 "},
        {"stamped difference", 0x10, 4, "", true, 1500250, 0, "Diff:0:00:01.500.250" "       " "   16 (0x0010) : "},
        {"negative difference", 0x10, 0, "", true, -10000, 0, "Diff:-0:00:00.010" "    " "       " "   16 (0x0010) : "},
        {"identifier with the top bit", -1, 1, "", false, 0, 0,
         "13.12.2026 14:05:07.000       -1E(0xffffffff) : "},
        {"eight bytes", 0x100, 0, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), false, 0, 0,
         "13.12.2026 14:05:07.000      256 (0x0100) :  0x01  0x02  0x03  0x04  0x05  0x06  0x07  0x08 "},
    };
    for (const Case& c : kCases)
    {
        // A stamped frame gets its data and its stamp; the line's time is set after.
        const std::string strBytes = c.strData + ((c.nFlags & 4) != 0 ? Stamp(kSeconds, 0) : "");
        CCANFrame oFrame(c.nIdentifier, strBytes.data(), static_cast<uint32_t>(strBytes.size()), c.nFlags, true,
                         c.bShowDiff);
        // The stamp bytes are split off, so only the case's data counts toward the length.
        EXPECT_EQ(oFrame.GetLength(), static_cast<int32_t>(c.strData.size())) << c.pszName;
        oFrame.SetTime(kSeconds, c.nMicroseconds);
        CLudLocalTime oPrevious = oFrame.GetTime();
        // oPrevious is set nDiffMicroseconds before the frame's time, so UpdateTimeDiff yields
        // exactly the case's difference. For example, 1500000 µs gives Diff:0:00:01.500, and
        // -10000 puts oPrevious after the frame, which gives Diff:-0:00:00.010.
        oPrevious.SetTicks(CLudTime::TICKS_1970 + int64_t(kSeconds) * CLudTimeSpan::TICKS_PER_SECOND +
                           (int64_t(c.nMicroseconds) - c.nDiffMicroseconds) * CLudTimeSpan::TICKS_PER_MICROSECOND);
        oFrame.UpdateTimeDiff(oPrevious);
        EXPECT_EQ(Line(oFrame), c.pszLine) << c.pszName;
        char acLine[CCANFrame::MAX_LINE_LENGTH];
        // Format must write the same text as the inserter; the string is built from the length it
        // returns.
        const size_t nLength = oFrame.Format(acLine, sizeof(acLine));
        EXPECT_EQ(std::string(acLine, nLength), c.pszLine) << c.pszName;
    }
}

TEST(CANFramePrint, TimeColumnIs27CharactersWide)
{
    // Every mix of stamp flag and difference mode fills 27 characters before the identifier field.
    // For example, "13.12.2026 14:05:07.250" is 23 characters plus 4 spaces, and
    // "Diff:0:00:01.500.250" is 20 characters plus 7 spaces.
    for (const int32_t nFlags : {0, 4})
    {
        for (const bool bShowDiff : {false, true})
        {
            CCANFrame oFrame(0x1234, nullptr, 0, nFlags, true, bShowDiff);
            oFrame.SetTime(kSeconds, 5);
            const std::string strLine = Line(oFrame);
            EXPECT_EQ(strLine.substr(27), " 4660 (0x1234) : ") << nFlags << bShowDiff;
        }
    }
}

TEST(CANFramePrint, StreamKeepsTheLineFormatsAndWritesDecimalAfter)
{
    struct Case
    {
        int32_t nFlags;
        bool bShowDiff;
        int nTimeFormat;
        int nSpanFormat;
    };
    const Case kCases[] = {
        {0, false, CLudTime::FORMAT_DATE_TIME_MS, -1},
        {4, false, CLudTime::FORMAT_DATE_TIME_US, -1},
        {0, true, -1, CLudTimeSpan::FORMAT_HMS_MS},
        {4, true, -1, CLudTimeSpan::FORMAT_HMS_US},
    };
    for (const Case& c : kCases)
    {
        std::ostringstream oText;
        // The stream is given other time and span formats, hex output and a '*' fill before the
        // frame prints. The checks below show what the frame leaves behind.
        SetTimeFormat(oText, CLudTime::FORMAT_ISO_DATE);
        SetTimeSpanFormat(oText, CLudTimeSpan::FORMAT_DAYS_HMS);
        oText << std::hex;
        oText.fill('*');
        // Flag 4 is masked off here because one byte with flag 4 leaves no data. Stamped cases
        // replace this frame with one whose byte is followed by a stamp.
        const CCANFrame oFrame(0xAB, "\x01", 1, c.nFlags & ~4, true, c.bShowDiff);
        CCANFrame oStamped = oFrame;
        if (c.nFlags != 0)
        {
            const std::string strBytes = std::string("\x01", 1) + Stamp(kSeconds, 0);
            oStamped = CCANFrame(0xAB, strBytes.data(), static_cast<uint32_t>(strBytes.size()), c.nFlags, true,
                                 c.bShowDiff);
        }
        oText << oStamped;
        // Only the format used by the time column changes: microsecond date-time when stamped and
        // millisecond otherwise, with the span formats likewise in difference mode. The format
        // that was not used keeps the value set above.
        EXPECT_EQ(GetTimeFormat(oText), c.nTimeFormat >= 0 ? c.nTimeFormat : int(CLudTime::FORMAT_ISO_DATE));
        EXPECT_EQ(GetTimeSpanFormat(oText),
                  c.nSpanFormat >= 0 ? c.nSpanFormat : int(CLudTimeSpan::FORMAT_DAYS_HMS));
        // The fill is left at '0' rather than restored to '*'.
        EXPECT_EQ(oText.fill(), '0');
        std::ostringstream oAfter;
        oAfter.copyfmt(oText);
        // Printing 255 as "255" shows the base is back to decimal after the std::hex above.
        oAfter << 255;
        EXPECT_EQ(oAfter.str(), "255");
    }
}

TEST(CANFramePrint, ColumnsEqualTheTimeAndSpanInserters)
{
    // The stamps cover both ends of the 32-bit range, a second before 1970 and a leap day. The
    // microseconds sit around the millisecond boundary. The column must agree with
    // CLudLocalTime::ToString for every one of them.
    const int32_t kStampSeconds[] = {0, -1, kSeconds, kSecondsNextDay, INT32_MAX, INT32_MIN, 951782400 /* 29.02.2000 */};
    const int32_t kMicroseconds[] = {0, 1, 999, 1000, 999999, 500500};
    for (const int32_t nSeconds : kStampSeconds)
    {
        for (const int32_t nMicroseconds : kMicroseconds)
        {
            for (const int32_t nFlags : {0, 4})
            {
                CCANFrame oFrame(1, nullptr, 0, nFlags);
                oFrame.SetTime(nSeconds, nMicroseconds);
                const std::string strExpected =
                    nFlags != 0 ? oFrame.GetTime().ToString(CLudTime::FORMAT_DATE_TIME_US)
                                : oFrame.GetTime().ToString(CLudTime::FORMAT_DATE_TIME_MS) + "    ";
                EXPECT_EQ(Line(oFrame).substr(0, strExpected.size()), strExpected) << nSeconds << " " << nMicroseconds;
            }
        }
    }
    // The spans include negative values, one hour, 400 days back and about 30 years forward. The
    // column must equal the span's own ToString (HMS_MS plus four spaces, or HMS_US), followed by
    // seven spaces.
    const int64_t kSpanMicroseconds[] = {0, 1, -1, 999999, 3600000000LL, -86400000000LL * 400, 86400000000LL * 365 * 30};
    for (const int64_t nSpan : kSpanMicroseconds)
    {
        for (const int32_t nFlags : {0, 4})
        {
            CCANFrame oFrame(1, nullptr, 0, nFlags, false, true);
            oFrame.SetTime(kSeconds, 0);
            CLudLocalTime oPrevious = oFrame.GetTime();
            // The previous time is the frame's time minus nSpan, so the difference is exactly
            // nSpan µs.
            oPrevious.SetTicks(CLudTime::TICKS_1970 + int64_t(kSeconds) * CLudTimeSpan::TICKS_PER_SECOND -
                               nSpan * CLudTimeSpan::TICKS_PER_MICROSECOND);
            oFrame.UpdateTimeDiff(oPrevious);
            const std::string strExpected =
                "Diff:" + (nFlags != 0 ? ToString(oFrame.GetTimeDiff(), CLudTimeSpan::FORMAT_HMS_US)
                                       : ToString(oFrame.GetTimeDiff(), CLudTimeSpan::FORMAT_HMS_MS) + "    ") +
                "       ";
            EXPECT_EQ(Line(oFrame).substr(0, strExpected.size()), strExpected) << nSpan;
        }
    }
}

TEST(CANFramePrint, ShortBufferGetsTheLineBeginning)
{
    CCANFrame oFrame(0x123, "\x01\x02", 2, 0);
    oFrame.SetTime(kSeconds, 0);
    char acLine[10];
    // Format writes only what fits and returns that count: 10 characters hold just the date. A
    // size of 0 writes nothing and returns 0.
    EXPECT_EQ(oFrame.Format(acLine, sizeof(acLine)), sizeof(acLine));
    EXPECT_EQ(std::string(acLine, sizeof(acLine)), "13.12.2026");
    EXPECT_EQ(oFrame.Format(acLine, 0), 0u);
}

TEST(CANFramePrint, SecondsInTurnEachPrintTheirOwnDateAndTime)
{
    // The text of the last second is kept; going back and forth between
    // seconds, days and threads must never print another second's text.
    const int32_t kTurns[] = {kSeconds, kSeconds + 1, kSeconds, kSeconds + 86400, kSeconds + 59, kSeconds + 60,
                              kSecondsNextDay - 1, kSecondsNextDay, kSeconds};
    // Each second is printed at 0 and 999999 µs and compared with ToString. Mismatches are
    // collected so that both threads' runs are reported afterwards.
    auto PrintTurns = [&kTurns](std::vector<std::string>& oMismatches) {
        for (const int32_t nSeconds : kTurns)
        {
            for (const int32_t nMicroseconds : {0, 999999})
            {
                CCANFrame oFrame(1, nullptr, 0, CCANFrame::FLAG_TIMESTAMP);
                oFrame.SetTime(nSeconds, nMicroseconds);
                const std::string strExpected = oFrame.GetTime().ToString(CLudTime::FORMAT_DATE_TIME_US);
                const std::string strLine = Line(oFrame).substr(0, strExpected.size());
                if (strLine != strExpected)
                {
                    oMismatches.push_back(strLine + " != " + strExpected);
                }
            }
        }
    };
    std::vector<std::string> oMismatches;
    PrintTurns(oMismatches);
    std::vector<std::string> oOtherThread;
    // The same turns run in a fresh thread; its lines must not show text left from the main
    // thread's last second.
    std::thread([&] { PrintTurns(oOtherThread); }).join();
    // front() is only evaluated when the expectation fails, which is when the vector is not empty.
    EXPECT_TRUE(oMismatches.empty()) << oMismatches.front();
    EXPECT_TRUE(oOtherThread.empty()) << oOtherThread.front();
    // After the turns, an unstamped frame one second later still prints its own 14:05:08 and .250.
    CCANFrame oFrame(0x123, "\x01", 1, 0);
    oFrame.SetTime(kSeconds + 1, 250000);
    EXPECT_EQ(Line(oFrame), "13.12.2026 14:05:08.250      291 (0x0123) :  0x01 ");
}
