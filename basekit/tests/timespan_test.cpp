// Time spans: construction, whole-unit getters, arithmetic, comparisons and
// the eight text formats in both directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "ludtime.h"
#include "ludtimespan.h"

namespace
{
// Checks the tick-based span type against fixed tables: constructors that add up day-to-nanosecond
// parts, whole-unit getters and timeval splitting that truncate toward zero, truncation to a unit,
// wrapping arithmetic and ordering. The text side runs through the free ToString and FromString
// functions with a format number, and through stream insertion and extraction whose format is set
// per stream by the SetTimeSpanFormat manipulator. Spans are mostly built from raw ticks, so each
// expected value can be written in the unit constants. A tick is 10 ns: the tables expect 99 ticks
// to read as 990 ns and one millisecond as 100000 ticks.
constexpr int64_t MS = CLudTimeSpan::TICKS_PER_MILLISECOND;
constexpr int64_t US = CLudTimeSpan::TICKS_PER_MICROSECOND;
constexpr int64_t SEC = CLudTimeSpan::TICKS_PER_SECOND;
constexpr int64_t MIN = CLudTimeSpan::TICKS_PER_MINUTE;
constexpr int64_t HOUR = CLudTimeSpan::TICKS_PER_HOUR;
constexpr int64_t DAY = CLudTimeSpan::TICKS_PER_DAY;
constexpr int64_t I64_MIN = std::numeric_limits<int64_t>::min();
constexpr int64_t I64_MAX = std::numeric_limits<int64_t>::max();

// Builds a span from a raw tick count by calling Set with true; Set with false treats the same
// number as milliseconds, as the Set test checks.
CLudTimeSpan Ticks(int64_t nTicks)
{
    CLudTimeSpan oSpan;
    oSpan.Set(nTicks, true);
    return oSpan;
}

// 1 h 2 min 3.004005006 s: the 6 ns are below one tick.
const CLudTimeSpan kHms(0, 1, 2, 3, 4, 5, 6);
}  // namespace

// Each row pairs a constructor with its expected tick sum. Parts are added with their own signs,
// so 1 day plus -24 hours is 0. Nanoseconds are divided down to ticks toward zero, so 35 ns gives
// 3 ticks and -19 ns gives -1.
TEST(TimeSpanConstruction, UnitsAddUpToTicks)
{
    struct Case
    {
        const char* name;
        CLudTimeSpan span;
        int64_t ticks;
    };
    const Case kCases[] = {
        {"default", CLudTimeSpan(), 0},
        {"ms", CLudTimeSpan(1500), 1500 * MS},
        {"negative ms", CLudTimeSpan(-1500), -1500 * MS},
        {"ms us ns", CLudTimeSpan(1, 2, 35), MS + 2 * US + 3},
        {"days to ns", kHms, HOUR + 2 * MIN + 3 * SEC + 4 * MS + 5 * US},
        {"one day back", CLudTimeSpan(-1, 0, 0, 0, 0, 0, 0), -DAY},
        {"ns truncate toward zero", CLudTimeSpan(0, 0, 0, 0, 0, 0, -19), -1},
        {"mixed signs", CLudTimeSpan(1, -24, 0, 0, 0, 0, 0), 0},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.span.GetTicks(), c.ticks) << c.name;
    }
}

TEST(TimeSpanConstruction, SetTakesTicksOrMilliseconds)
{
    CLudTimeSpan oSpan;
    oSpan.Set(7, true);
    EXPECT_EQ(oSpan.GetTicks(), 7);
    oSpan.Set(7, false);
    EXPECT_EQ(oSpan.GetTicks(), 7 * MS);
}

// Every getter returns the whole count of its unit, with the remainder dropped toward zero. So
// -1.5 s (-150000000 ticks) yields -1 second but -1500 ms, and one day plus one tick, negative,
// still yields -1 day but -86400000000010 ns.
TEST(TimeSpanGetters, WholeUnitsTruncateTowardZero)
{
    struct Case
    {
        int64_t ticks;
        int64_t days, hours, minutes, seconds, ms, us, ns;
    };
    const Case kCases[] = {
        {-150000000, 0, 0, 0, -1, -1500, -1500000, -1500000000},
        {DAY + HOUR + 59 * SEC, 1, 25, 1500, 90059, 90059000, 90059000000, 90059000000000},
        {-DAY - 1, -1, -24, -1440, -86400, -86400000, -86400000000, -86400000000010},
        {99, 0, 0, 0, 0, 0, 0, 990},
    };
    for (const Case& c : kCases)
    {
        const CLudTimeSpan oSpan = Ticks(c.ticks);
        EXPECT_EQ(oSpan.GetDays(), c.days) << c.ticks;
        EXPECT_EQ(oSpan.GetHours(), c.hours) << c.ticks;
        EXPECT_EQ(oSpan.GetMinutes(), c.minutes) << c.ticks;
        EXPECT_EQ(oSpan.GetSeconds(), c.seconds) << c.ticks;
        EXPECT_EQ(oSpan.GetMilliseconds(), c.ms) << c.ticks;
        EXPECT_EQ(oSpan.GetMicroseconds(), c.us) << c.ticks;
        EXPECT_EQ(oSpan.GetNanoseconds(), c.ns) << c.ticks;
    }
}

// GetTimeval fills tv_sec with whole seconds and tv_usec with the leftover microseconds, both
// carrying the span's sign. Ticks below one microsecond are dropped, so 2 s + 1 µs + 99 ticks
// gives 2 and 1.
TEST(TimeSpanGetters, TimevalSplitsMicroseconds)
{
    struct Case
    {
        int64_t ticks;
        long sec, usec;
    };
    const Case kCases[] = {
        {150000000, 1, 500000},
        {-150000000, -1, -500000},
        {2 * SEC + US + 99, 2, 1},
        {0, 0, 0},
    };
    for (const Case& c : kCases)
    {
        timeval oTimeval{};
        Ticks(c.ticks).GetTimeval(oTimeval);
        EXPECT_EQ(oTimeval.tv_sec, c.sec) << c.ticks;
        EXPECT_EQ(oTimeval.tv_usec, c.usec) << c.ticks;
    }
}

// Truncate zeroes everything below the given unit, moving toward zero, so -90 s cut to whole
// minutes is -60 s. The I64_MIN row checks that the most negative value is cut without overflow.
// The rows with 4 and -1 show that a unit outside the named ones leaves the span as it was.
TEST(TimeSpanTruncate, CutsToWholeUnitTowardZero)
{
    const int64_t nHms = kHms.GetTicks();
    struct Case
    {
        int64_t ticks;
        int unit;
        int64_t expected;
    };
    const Case kCases[] = {
        {nHms, CLudTimeSpan::DAY, 0},
        {DAY + nHms, CLudTimeSpan::DAY, DAY},
        {nHms, CLudTimeSpan::HOUR, HOUR},
        {nHms, CLudTimeSpan::MINUTE, HOUR + 2 * MIN},
        {nHms, CLudTimeSpan::SECOND, HOUR + 2 * MIN + 3 * SEC},
        {-90 * SEC, CLudTimeSpan::MINUTE, -60 * SEC},
        {-90 * SEC - 1, CLudTimeSpan::SECOND, -90 * SEC},
        {I64_MIN, CLudTimeSpan::SECOND, I64_MIN - I64_MIN % SEC},
        {nHms, 4, nHms},
        {nHms, -1, nHms},
    };
    for (const Case& c : kCases)
    {
        CLudTimeSpan oSpan = Ticks(c.ticks);
        oSpan.Truncate(c.unit);
        EXPECT_EQ(oSpan.GetTicks(), c.expected) << c.ticks << " unit " << c.unit;
    }
}

// Operators act on the tick count, and the scalar may stand on either side of *. Division
// truncates toward zero, so -300 / 7 gives -42, not -43.
TEST(TimeSpanArithmetic, OperatorsWorkOnTicks)
{
    const CLudTimeSpan oA = Ticks(1000);
    const CLudTimeSpan oB = Ticks(-300);
    EXPECT_EQ((oA + oB).GetTicks(), 700);
    EXPECT_EQ((oA - oB).GetTicks(), 1300);
    EXPECT_EQ((oA * 3).GetTicks(), 3000);
    EXPECT_EQ((-2 * oA).GetTicks(), -2000);
    EXPECT_EQ((oA / 3).GetTicks(), 333);
    EXPECT_EQ((oB / 7).GetTicks(), -42);

    CLudTimeSpan oC = oA;
    oC += oB;
    EXPECT_EQ(oC.GetTicks(), 700);
    oC -= oA;
    EXPECT_EQ(oC.GetTicks(), -300);
    oC *= -4;
    EXPECT_EQ(oC.GetTicks(), 1200);
    oC /= 5;
    EXPECT_EQ(oC.GetTicks(), 240);
}

// Dividing by zero, with / or with /=, gives back the dividend unchanged instead of failing.
TEST(TimeSpanArithmetic, DivisionByZeroLeavesSpanUnchanged)
{
    CLudTimeSpan oSpan = Ticks(12345);
    EXPECT_EQ((oSpan / 0).GetTicks(), 12345);
    oSpan /= 0;
    EXPECT_EQ(oSpan.GetTicks(), 12345);
}

// Results outside the int64 range wrap modulo 2^64, so I64_MIN / -1 and I64_MIN * -1 stay I64_MIN.
// I64_MIN ticks times 10 ns is -5 * 2^64, which wraps to 0 ns. The expected values for the
// millisecond and day constructors are computed in uint64_t, so the test itself has no signed
// overflow.
TEST(TimeSpanArithmetic, OverflowWrapsInsteadOfTrapping)
{
    // Run under UBSan: none of these may be undefined.
    EXPECT_EQ((Ticks(I64_MIN) / -1).GetTicks(), I64_MIN);
    EXPECT_EQ((Ticks(I64_MAX) + Ticks(1)).GetTicks(), I64_MIN);
    EXPECT_EQ((Ticks(I64_MIN) - Ticks(1)).GetTicks(), I64_MAX);
    EXPECT_EQ((Ticks(I64_MIN) * -1).GetTicks(), I64_MIN);
    EXPECT_EQ(CLudTimeSpan(I64_MAX).GetTicks(), static_cast<int64_t>(static_cast<uint64_t>(I64_MAX) * 100000u));
    EXPECT_EQ(Ticks(I64_MIN).GetNanoseconds(), 0);
    EXPECT_EQ(CLudTimeSpan(std::numeric_limits<int32_t>::max(), 0, 0, 0, 0, 0, 0).GetTicks(),
              static_cast<int64_t>(static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) *
                                   static_cast<uint64_t>(DAY)));
}

// Each row gives only a==b and a<b; the other four operators are checked against those two. The
// extreme pair shows that ordering uses signed ticks.
TEST(TimeSpanCompare, SignedCounts)
{
    struct Case
    {
        int64_t a, b;
        bool eq, lt;
    };
    const Case kCases[] = {
        {1, 1, true, false},
        {-1, 1, false, true},
        {1, -1, false, false},
        {I64_MIN, I64_MAX, false, true},
    };
    for (const Case& c : kCases)
    {
        const CLudTimeSpan oA = Ticks(c.a);
        const CLudTimeSpan oB = Ticks(c.b);
        EXPECT_EQ(oA == oB, c.eq) << c.a << " " << c.b;
        EXPECT_EQ(oA != oB, !c.eq) << c.a << " " << c.b;
        EXPECT_EQ(oA < oB, c.lt) << c.a << " " << c.b;
        EXPECT_EQ(oA <= oB, c.lt || c.eq) << c.a << " " << c.b;
        EXPECT_EQ(oA > oB, !c.lt && !c.eq) << c.a << " " << c.b;
        EXPECT_EQ(oA >= oB, !c.lt) << c.a << " " << c.b;
    }
}

// Subtracting two time stamps one second apart gives a span whose sign follows the order of the
// operands.
TEST(TimeSpanCompare, LaterMinusEarlierIsPositive)
{
    const CLudTime oEarlier(5, 3, 2024, 8, 0, 0);
    const CLudTime oLater(5, 3, 2024, 8, 0, 1);
    EXPECT_GT(oLater - oEarlier, CLudTimeSpan());
    EXPECT_LT(oEarlier - oLater, CLudTimeSpan());
}

// ToString without a format prints the raw signed tick count, including both int64 limits.
TEST(TimeSpanText, ToStringIsTickCount)
{
    EXPECT_EQ(Ticks(0).ToString(), "0");
    EXPECT_EQ(Ticks(-42).ToString(), "-42");
    EXPECT_EQ(Ticks(I64_MIN).ToString(), "-9223372036854775808");
    EXPECT_EQ(Ticks(I64_MAX).ToString(), "9223372036854775807");
}

// Formats 0 and 7 print whole milliseconds and whole microseconds. Formats 1 to 5 print hours with
// no day rollover, so 26 h shows as 26:00:00, then add minutes, seconds and dot-separated ms, µs
// and ns groups. Format 6 puts days before #. A negative span gets a leading minus and its
// magnitude, and the minus is written even when the format number is unknown.
TEST(TimeSpanFormat, WriteTable)
{
    // Adds 60 ticks, which is 600 ns, so the last group of format 5 is not zero; sub-tick
    // nanoseconds always show as a trailing 0.
    const CLudTimeSpan oWithNs = kHms + Ticks(60);
    const CLudTimeSpan oMinusOneAndHalf(-1500);
    const CLudTimeSpan o26Hours(0, 26, 0, 0, 0, 0, 0);
    struct Case
    {
        CLudTimeSpan span;
        int format;
        const char* text;
    };
    const Case kCases[] = {
        {kHms, 0, "3723004"},
        {kHms, 1, "1:02"},
        {kHms, 2, "1:02:03"},
        {kHms, 3, "1:02:03.004"},
        {kHms, 4, "1:02:03.004.005"},
        // 6 ns are below the 10 ns tick.
        {kHms, 5, "1:02:03.004.005.000"},
        {kHms, 6, "0#01:02:03"},
        {kHms, 7, "3723004005"},
        {oWithNs, 5, "1:02:03.004.005.600"},
        {oMinusOneAndHalf, 0, "-1500"},
        {oMinusOneAndHalf, 3, "-0:00:01.500"},
        {oMinusOneAndHalf, 7, "-1500000"},
        {o26Hours, 2, "26:00:00"},
        {o26Hours, 6, "1#02:00:00"},
        {Ticks(0), 0, "0"},
        {Ticks(0), 5, "0:00:00.000.000.000"},
        {Ticks(0), 6, "0#00:00:00"},
        {kHms, 9, "Fehler "},
        {kHms, -1, "Fehler "},
        {oMinusOneAndHalf, 9, "-Fehler "},
        {Ticks(I64_MIN), 0, "-92233720368547"},
        {Ticks(I64_MIN), 5, "-25620477:52:48.547.758.080"},
        {Ticks(I64_MIN), 6, "-1067519#21:52:48"},
        {Ticks(I64_MIN), 7, "-92233720368547758"},
        {Ticks(I64_MAX), 0, "92233720368547"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(ToString(c.span, c.format), c.text) << "format " << c.format;
    }
}

// Every row starts from 777 ticks, so an expected 0 on failure shows that a failed read clears the
// span. Format 0 accepts at most 92233720368547 ms: times 100000 ticks that is
// 9223372036854700000, and one more exceeds INT64_MAX. Leading blanks, an x before the sign and
// trailing text are accepted. A missing or wrong separator, a missing group, a minus in format 3,
// and the format numbers 8 and -1 all make the read fail.
TEST(TimeSpanFormat, ReadTable)
{
    struct Case
    {
        const char* text;
        int format;
        bool ok;
        int64_t ticks;
    };
    const Case kCases[] = {
        {"1500", 0, true, 1500 * MS},
        {"-1500", 0, true, -1500 * MS},
        {"  x-12", 0, true, -12 * MS},
        {"92233720368547", 0, true, 92233720368547 * MS},
        {"92233720368548", 0, false, 0},
        {"", 0, false, 0},
        {"abc", 0, false, 0},
        {"01:5", 1, true, HOUR + 5 * MIN},
        {"0105", 1, false, 0},
        {"1:2x", 1, true, HOUR + 2 * MIN},
        {" 1:02", 1, true, HOUR + 2 * MIN},
        {"1:02:03", 2, true, HOUR + 2 * MIN + 3 * SEC},
        {"1:02.03", 2, false, 0},
        {"1:02:03.004", 3, true, HOUR + 2 * MIN + 3 * SEC + 4 * MS},
        {"-0:00:01.500", 3, false, 0},
        {"1:02:03.004.005", 4, true, kHms.GetTicks()},
        {"1:02:03.004.005.600", 5, true, kHms.GetTicks() + 60},
        {"1:02:03.004.005", 5, false, 0},
        {"1#02:00:00", 6, true, 26 * HOUR},
        {"1#02-00:00", 6, false, 0},
        {"1500", 7, true, 1500 * US},
        {"-92233720368547758", 7, true, -92233720368547758 * US},
        {"1:02", 8, false, 0},
        {"1:02", -1, false, 0},
    };
    for (const Case& c : kCases)
    {
        CLudTimeSpan oSpan = Ticks(777);
        EXPECT_EQ(FromString(oSpan, c.text, c.format), c.ok) << c.text << " format " << c.format;
        EXPECT_EQ(oSpan.GetTicks(), c.ticks) << c.text << " format " << c.format;
    }
}

// For every format, text written from a non-negative span must read back to that span with the
// ticks below the format's resolution cut off. kResolution holds that unit in ticks for each
// format, so kHms + 60 ticks written in format 3 reads back as exactly 1:02:03.004. The last span,
// 99 hours and one tick, tests hour values past a day and the day field of format 6.
TEST(TimeSpanFormat, WrittenTextReadsBackToFormatResolution)
{
    const int64_t kResolution[CLudTimeSpan::FORMAT_COUNT] = {MS, MIN, SEC, MS, US, 1, SEC, US};
    const CLudTimeSpan kSpans[] = {Ticks(0), kHms + Ticks(60), CLudTimeSpan(3, 23, 59, 59, 999, 999, 990),
                                   Ticks(99 * HOUR + 1)};
    for (int nFormat = 0; nFormat < CLudTimeSpan::FORMAT_COUNT; ++nFormat)
    {
        for (const CLudTimeSpan& oSpan : kSpans)
        {
            const std::string strText = ToString(oSpan, nFormat);
            CLudTimeSpan oRead;
            ASSERT_TRUE(FromString(oRead, strText, nFormat)) << strText << " format " << nFormat;
            EXPECT_EQ(oRead.GetTicks(), oSpan.GetTicks() - oSpan.GetTicks() % kResolution[nFormat])
                << strText << " format " << nFormat;
        }
    }
}

// The manipulator's format stays with the stream it was applied to for all later spans. A second
// stream keeps format 0, and the separate time-stamp format is not touched. After a formatted
// write the stream's fill character is '0'.
TEST(TimeSpanFormat, ManipulatorStaysOnItsStreamOnly)
{
    std::ostringstream oFirst;
    std::ostringstream oSecond;
    oFirst << SetTimeSpanFormat(3) << kHms << " " << kHms;
    oSecond << kHms;
    EXPECT_EQ(oFirst.str(), "1:02:03.004 1:02:03.004");
    EXPECT_EQ(oSecond.str(), "3723004");
    EXPECT_EQ(GetTimeSpanFormat(oFirst), 3);
    EXPECT_EQ(GetTimeSpanFormat(oSecond), 0);
    // The time-stamp format is a word of its own.
    EXPECT_EQ(GetTimeFormat(oFirst), 0);
    EXPECT_EQ(oFirst.fill(), '0');
}

// Extraction uses the per-stream format and reads spans one after another, with the blank between
// them as separator.
TEST(TimeSpanFormat, ExtractionReadsSequence)
{
    std::istringstream oText("1:02 2:03");
    CLudTimeSpan oA;
    CLudTimeSpan oB;
    oText >> SetTimeSpanFormat(1) >> oA >> oB;
    ASSERT_FALSE(oText.fail());
    EXPECT_EQ(oA.GetTicks(), HOUR + 2 * MIN);
    EXPECT_EQ(oB.GetTicks(), 2 * HOUR + 3 * MIN);
}

// Span output is decimal whatever base flag the stream carries, so 255 ms is not printed as ff.
TEST(TimeSpanFormat, IgnoresStreamBase)
{
    std::ostringstream oText;
    oText << std::hex << SetTimeSpanFormat(0) << CLudTimeSpan(255);
    EXPECT_EQ(oText.str(), "255");
}
