// Time stamps: calendar rules, Set with clamping and validity, moving the
// point, Unix time, and the twelve text formats in both directions.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "ludstring.h"
#include "ludtime.h"

namespace
{
// Tick units of CLudTime. The tests below show that a tick is 10 ns: 999 ns is stored as 990, and
// GetMilliseconds equals ticks divided by 100000.
constexpr int64_t US = CLudTimeSpan::TICKS_PER_MICROSECOND;
constexpr int64_t MS = CLudTimeSpan::TICKS_PER_MILLISECOND;
constexpr int64_t SEC = CLudTimeSpan::TICKS_PER_SECOND;
constexpr int64_t HOUR = CLudTimeSpan::TICKS_PER_HOUR;
constexpr int64_t DAY = CLudTimeSpan::TICKS_PER_DAY;

// 05.03.2024 08:07:09.123.456.780, a Tuesday.
const CLudTime kSample(5, 3, 2024, 8, 7, 9, 123, 456, 780);

// Format 4 prints every stored field down to nanoseconds, so comparing its text checks the whole
// tick count in readable form.
std::string Fields(const CLudTime& oTime)
{
    return oTime.ToString(CLudTime::FORMAT_DATE_TIME_NS);
}
}  // namespace

TEST(TimeCalendar, LeapYearsAndMonthLengths)
{
    struct Case
    {
        int32_t year;
        bool leap;
        int64_t leapDaysBefore;
    };
    // Year 0 counts as a leap year, and GetLeapDaysBefore counts leap years strictly before the
    // given one. For 1900, there are 475 multiples of 4 in 0..1899, less the 14 centuries not
    // divisible by 400, giving 461. 2024 adds nothing to its own count, so it equals 2023's 491.
    const Case kCases[] = {
        {0, true, 0}, {1, false, 1}, {4, true, 1}, {5, false, 2}, {100, false, 25},
        {1900, false, 461}, {1970, false, 478}, {2000, true, 485}, {2023, false, 491}, {2024, true, 491},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CLudTime::IsLeapYear(c.year), c.leap) << c.year;
        EXPECT_EQ(CLudTime::GetLeapDaysBefore(c.year), c.leapDaysBefore) << c.year;
        EXPECT_EQ(CLudTime::GetDaysInMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
    }
    const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int32_t nMonth = 1; nMonth <= 12; ++nMonth)
    {
        EXPECT_EQ(CLudTime::GetDaysInMonth(2023, nMonth), kDays[nMonth - 1]) << nMonth;
    }
    // Month numbers outside 1..12 give 0 days instead of an error.
    EXPECT_EQ(CLudTime::GetDaysInMonth(2023, 0), 0);
    EXPECT_EQ(CLudTime::GetDaysInMonth(2023, 13), 0);
}

TEST(TimeCalendar, DayNumbersAndWeekdays)
{
    struct Case
    {
        int32_t year, month, day;
        int64_t number;
        int32_t weekday;
    };
    // Day numbers count from 01.01.0000 as 0. For example, 01.03.0000 is 31 + 29 = 60 and
    // 01.01.0001 is 366, because year 0 is a leap year. Weekday 0 is Monday: 1970-01-01 gives 3
    // (Thursday) and the Tuesday sample gives 1. MAX_DAY is the day number of 15.07.5845.
    const Case kCases[] = {
        {0, 1, 1, 0, 5},        {0, 3, 1, 60, 2},         {1, 1, 1, 366, 0},
        {1970, 1, 1, 719528, 3}, {2000, 1, 1, 730485, 5}, {2024, 3, 5, 739315, 1},
        {5845, 7, 15, CLudTime::MAX_DAY, 1},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CLudTime::GetDayNumber(c.year, c.month, c.day), c.number) << c.year;
        EXPECT_EQ(CLudTime::GetDayOfWeek(c.number), c.weekday) << c.year;
        int32_t nYear = -1, nMonth = -1, nDay = -1;
        CLudTime::SplitDayNumber(c.number, nYear, nMonth, nDay);
        EXPECT_EQ(nYear, c.year);
        EXPECT_EQ(nMonth, c.month);
        EXPECT_EQ(nDay, c.day);
    }
    EXPECT_EQ(kSample.GetDayOfWeek(), 1);
}

TEST(TimeCalendar, EveryDayNumberConvertsBackToItself)
{
    int32_t nPreviousYear = 0;
    // Walks every day number up to MAX_DAY and checks that splitting it and building it again
    // gives the same number, that years never go backwards and that each month and day is in
    // range.
    for (int64_t nNumber = 0; nNumber <= CLudTime::MAX_DAY; ++nNumber)
    {
        int32_t nYear = 0, nMonth = 0, nDay = 0;
        CLudTime::SplitDayNumber(nNumber, nYear, nMonth, nDay);
        ASSERT_GE(nYear, nPreviousYear) << nNumber;
        ASSERT_TRUE(nMonth >= 1 && nMonth <= 12) << nNumber;
        ASSERT_TRUE(nDay >= 1 && nDay <= CLudTime::GetDaysInMonth(nYear, nMonth)) << nNumber;
        ASSERT_EQ(CLudTime::GetDayNumber(nYear, nMonth, nDay), nNumber);
        nPreviousYear = nYear;
    }
}

TEST(TimeSet, EpochHasTheKnownTickCount)
{
    CLudTime oTime;
    oTime.Set(1, 1, 1970, 0, 0, 0, 0, 0, 0);
    const uint64_t nTicks = static_cast<uint64_t>(oTime.GetTicks());
    // Compares the epoch tick count in its high and low 32-bit halves, then again as 719528 days
    // of ticks.
    EXPECT_EQ(nTicks >> 32, 0x56463BA6u);
    EXPECT_EQ(nTicks & 0xFFFFFFFFu, 0x0CFC0000u);
    EXPECT_EQ(oTime.GetTicks(), 719528 * DAY);
    EXPECT_TRUE(oTime.IsValid());
    // The timeval starts at {1, 1} so that the zeros read back prove GetTimeval overwrote both
    // fields.
    timeval oTimeval{1, 1};
    oTime.GetTimeval(oTimeval);
    EXPECT_EQ(oTimeval.tv_sec, 0);
    EXPECT_EQ(oTimeval.tv_usec, 0);
}

TEST(TimeSet, FieldsAreClampedAndValidityReported)
{
    struct Case
    {
        int32_t day, month, year, hour, minute, second, ms, us, ns;
        const char* stored;  // format 4
        bool valid;
    };
    // Read together, the rows show the clamping. Day 0 becomes 1 and day -1 becomes the month's
    // last day. Months 0, 13 and -1 become 1, 12 and 12. Hour -1 or 24 becomes 23, and each
    // sub-second field over its range becomes its maximum. A year outside 0..5845, or a date past
    // 15.07.5845, becomes that last day while keeping the time fields. Every clamp clears the
    // validity flag, but dropping nanoseconds below the 10 ns tick does not.
    const Case kCases[] = {
        {5, 3, 2024, 8, 7, 9, 123, 456, 780, "05.03.2024 08:07:09.123.456.780", true},
        {29, 2, 2000, 0, 0, 0, 0, 0, 0, "29.02.2000 00:00:00.000.000.000", true},
        {31, 2, 2023, 0, 0, 0, 0, 0, 0, "28.02.2023 00:00:00.000.000.000", false},
        {29, 2, 1900, 0, 0, 0, 0, 0, 0, "28.02.1900 00:00:00.000.000.000", false},
        {0, 3, 2024, 0, 0, 0, 0, 0, 0, "01.03.2024 00:00:00.000.000.000", false},
        {-1, 4, 2024, 0, 0, 0, 0, 0, 0, "30.04.2024 00:00:00.000.000.000", false},
        {1, 0, 2024, 0, 0, 0, 0, 0, 0, "01.01.2024 00:00:00.000.000.000", false},
        {1, 13, 2024, 0, 0, 0, 0, 0, 0, "01.12.2024 00:00:00.000.000.000", false},
        {1, -1, 2024, 0, 0, 0, 0, 0, 0, "01.12.2024 00:00:00.000.000.000", false},
        {1, 1, 2024, 24, 60, 60, 1000, 1000, 1000, "01.01.2024 23:59:59.999.999.990", false},
        {1, 1, 2024, -1, 0, 0, 0, 0, 0, "01.01.2024 23:00:00.000.000.000", false},
        {1, 1, 2024, 0, 0, 0, 0, 0, 9, "01.01.2024 00:00:00.000.000.000", true},
        {1, 1, 0, 0, 0, 0, 0, 0, 0, "01.01.0000 00:00:00.000.000.000", true},
        {15, 7, 5845, 23, 59, 59, 999, 999, 999, "15.07.5845 23:59:59.999.999.990", true},
        // Past the last representable day: the last day, not a wrapped count.
        {16, 7, 5845, 0, 0, 0, 0, 0, 0, "15.07.5845 00:00:00.000.000.000", false},
        {31, 12, 9999, 1, 0, 0, 0, 0, 0, "15.07.5845 01:00:00.000.000.000", false},
        {1, 1, -1, 0, 0, 0, 0, 0, 0, "15.07.5845 00:00:00.000.000.000", false},
    };
    for (const Case& c : kCases)
    {
        const CLudTime oTime(c.day, c.month, c.year, c.hour, c.minute, c.second, c.ms, c.us, c.ns);
        EXPECT_EQ(Fields(oTime), c.stored) << c.day << "." << c.month << "." << c.year;
        EXPECT_EQ(oTime.IsValid(), c.valid) << c.day << "." << c.month << "." << c.year;
    }
}

TEST(TimeSet, GettersGiveFields)
{
    EXPECT_EQ(kSample.GetYear(), 2024);
    EXPECT_EQ(kSample.GetMonth(), 3);
    EXPECT_EQ(kSample.GetDay(), 5);
    EXPECT_EQ(kSample.GetHour(), 8);
    EXPECT_EQ(kSample.GetMinute(), 7);
    EXPECT_EQ(kSample.GetSecond(), 9);
    EXPECT_EQ(kSample.GetMillisecond(), 123);
    EXPECT_EQ(kSample.GetMicrosecond(), 456);
    EXPECT_EQ(kSample.GetNanosecond(), 780);
    // The month index is year * 12 + month, here 2024 * 12 + 3 = 24291.
    EXPECT_EQ(kSample.GetMonthIndex(), 2024 * 12 + 3);
    EXPECT_EQ(kSample.GetMicroseconds(), static_cast<uint64_t>(kSample.GetTicks()) / 100);
    EXPECT_EQ(kSample.GetMilliseconds(), static_cast<uint64_t>(kSample.GetTicks()) / 100000);
}

TEST(TimeConstruction, MillisecondsAndTextAndCopies)
{
    const CLudTime oFromMs(kSample.GetMilliseconds());
    EXPECT_TRUE(oFromMs.IsValid());
    EXPECT_EQ(Fields(oFromMs), "05.03.2024 08:07:09.123.000.000");

    const CLudTime oFromText("05.03.2024 08:07:09.123", CLudTime::FORMAT_DATE_TIME_MS);
    EXPECT_TRUE(oFromText.IsValid());
    EXPECT_EQ(oFromText, oFromMs);

    CLudTime oCopy;
    oCopy = kSample;
    EXPECT_EQ(oCopy, kSample);
    EXPECT_TRUE(oCopy.IsValid());

    // A default-built time is not valid, and SetTicks changes only the tick count. The copy
    // through SetTicks therefore equals kSample but keeps the flag cleared, while plain assignment
    // carries the flag across.
    CLudTime oTicks;
    oTicks.SetTicks(kSample.GetTicks());
    EXPECT_FALSE(oTicks.IsValid());  // SetTicks leaves the flag alone
    EXPECT_EQ(oTicks, kSample);
    oTicks.SetMilliseconds(1);
    EXPECT_EQ(oTicks.GetTicks(), MS);
}

TEST(TimeNow, LiesBetweenTwoClockReadings)
{
    timespec oBefore{};
    timespec oAfter{};
    clock_gettime(CLOCK_REALTIME, &oBefore);
    const CLudTime oNow = CLudTime::Now();
    clock_gettime(CLOCK_REALTIME, &oAfter);
    timeval oTimeval{};
    oNow.GetTimeval(oTimeval);
    const int64_t nNowUs = static_cast<int64_t>(oTimeval.tv_sec) * 1000000 + oTimeval.tv_usec;
    EXPECT_LE(static_cast<int64_t>(oBefore.tv_sec) * 1000000 + oBefore.tv_nsec / 1000, nNowUs);
    EXPECT_LE(nNowUs, static_cast<int64_t>(oAfter.tv_sec) * 1000000 + oAfter.tv_nsec / 1000);
    // Now() gives whole microseconds, so its tick count is a multiple of US, and it leaves the
    // validity flag cleared.
    EXPECT_EQ(oNow.GetTicks() % US, 0);
    EXPECT_FALSE(oNow.IsValid());
}

TEST(TimeTimeval, UnixSecondsAndMicroseconds)
{
    struct Case
    {
        CLudTime time;
        long sec, usec;
    };
    // For kSample, 05.03.2024 is 1709596800 Unix seconds. Adding 8*3600 + 7*60 + 9 = 29229 gives
    // 1709626029. The microseconds are 123456, since the 780 ns cannot be held in a timeval.
    const Case kCases[] = {
        {CLudTime(1, 1, 1970), 0, 0},
        {CLudTime(1, 1, 1970, 0, 0, 1, 0, 2, 0), 1, 2},
        {CLudTime(5, 3, 2024), 1709596800, 0},
        {kSample, 1709626029, 123456},
    };
    for (const Case& c : kCases)
    {
        timeval oTimeval{};
        c.time.GetTimeval(oTimeval);
        EXPECT_EQ(oTimeval.tv_sec, c.sec) << Fields(c.time);
        EXPECT_EQ(oTimeval.tv_usec, c.usec) << Fields(c.time);
    }
}

TEST(TimeTruncate, StartOfEachUnit)
{
    struct Case
    {
        int unit;
        const char* result;
    };
    // Truncate sets every field below the given unit to its start. Units 0 and 7 are outside the
    // named units, so they leave the time unchanged.
    const Case kCases[] = {
        {CLudTime::YEAR, "01.01.2024 00:00:00.000.000.000"},
        {CLudTime::MONTH, "01.03.2024 00:00:00.000.000.000"},
        {CLudTime::DAY, "05.03.2024 00:00:00.000.000.000"},
        {CLudTime::HOUR, "05.03.2024 08:00:00.000.000.000"},
        {CLudTime::MINUTE, "05.03.2024 08:07:00.000.000.000"},
        {CLudTime::SECOND, "05.03.2024 08:07:09.000.000.000"},
        {0, "05.03.2024 08:07:09.123.456.780"},
        {7, "05.03.2024 08:07:09.123.456.780"},
    };
    for (const Case& c : kCases)
    {
        CLudTime oTime = kSample;
        oTime.Truncate(c.unit);
        EXPECT_EQ(Fields(oTime), c.result) << c.unit;
        EXPECT_TRUE(oTime.IsValid()) << c.unit;
    }
}

TEST(TimeMove, AddAndSubtractTable)
{
    // The base is 30 s before midnight at the end of January 2024, so small moves cross into
    // February, and +29 days lands on the leap day 29.02.
    const CLudTime oBase(31, 1, 2024, 23, 59, 30);
    struct Case
    {
        bool add;
        int32_t days, hours, minutes, seconds, ms, us, ns;
        const char* result;
        bool valid;
    };
    // Adding negative values moves backwards just as Subtract does. For example, -24 hours equals
    // one day back. In the mixed row, +25 ns is stored as 20 because a tick is 10 ns.
    const Case kCases[] = {
        {false, 0, 0, 0, 30, 0, 0, 0, "31.01.2024 23:59:00.000.000.000", true},
        {true, 0, 0, 0, 30, 0, 0, 0, "01.02.2024 00:00:00.000.000.000", true},
        {true, 1, 0, 0, 0, 0, 0, 0, "01.02.2024 23:59:30.000.000.000", true},
        {true, 29, 0, 0, 0, 0, 0, 0, "29.02.2024 23:59:30.000.000.000", true},
        {true, -1, 0, 0, 0, 0, 0, 0, "30.01.2024 23:59:30.000.000.000", true},
        {false, 1, 0, 0, 0, 0, 0, 0, "30.01.2024 23:59:30.000.000.000", true},
        {true, 0, -24, 0, 0, 0, 0, 0, "30.01.2024 23:59:30.000.000.000", true},
        {true, 0, 0, 1, 0, 1, 2, 25, "01.02.2024 00:00:30.001.002.020", true},
        {false, 0, 0, 0, 0, 0, 0, 0, "31.01.2024 23:59:30.000.000.000", true},
        // Out of range: clamped to the ends, flag cleared.
        {false, 800000, 0, 0, 0, 0, 0, 0, "01.01.0000 00:00:00.000.000.000", false},
        {true, 2000000, 0, 0, 0, 0, 0, 0, "15.07.5845 23:59:59.999.999.990", false},
        {true, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647,
         "15.07.5845 23:59:59.999.999.990", false},
        {false, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647,
         "01.01.0000 00:00:00.000.000.000", false},
    };
    for (const Case& c : kCases)
    {
        CLudTime oTime = oBase;
        if (c.add)
        {
            oTime.Add(c.days, c.hours, c.minutes, c.seconds, c.ms, c.us, c.ns);
        }
        else
        {
            oTime.Subtract(c.days, c.hours, c.minutes, c.seconds, c.ms, c.us, c.ns);
        }
        EXPECT_EQ(Fields(oTime), c.result) << c.result;
        EXPECT_EQ(oTime.IsValid(), c.valid) << c.result;
    }
}

TEST(TimeMove, SpanOperators)
{
    // One hour and 10 ns: since a tick is 10 ns, this is HOUR + 1 ticks, as the checks below use.
    const CLudTimeSpan oSpan(0, 1, 0, 0, 0, 0, 10);
    const CLudTime oLater = kSample + oSpan;
    EXPECT_EQ(oLater.GetTicks(), kSample.GetTicks() + HOUR + 1);
    // Results of the binary + and - operators are not marked valid, whereas += and -= keep the
    // flag of the time they change.
    EXPECT_FALSE(oLater.IsValid());
    const CLudTime oEarlier = kSample - oSpan;
    EXPECT_EQ(oEarlier.GetTicks(), kSample.GetTicks() - HOUR - 1);
    EXPECT_FALSE(oEarlier.IsValid());

    CLudTime oTime = kSample;
    oTime += oSpan;
    EXPECT_EQ(oTime, oLater);
    EXPECT_TRUE(oTime.IsValid());
    oTime -= oSpan;
    // Subtracting the span twice undoes the += and then moves one span further back, giving the
    // same ticks as kSample - oSpan.
    oTime -= oSpan;
    EXPECT_EQ(oTime, oEarlier);
}

TEST(TimeDifference, EitherOrderGivesOppositeSpans)
{
    const CLudTime oA(5, 3, 2024, 8, 0, 0);
    // Ten nanoseconds past the epoch, so the difference is not a whole number of seconds.
    const CLudTime oB(1, 1, 1970, 0, 0, 0, 0, 0, 10);
    const CLudTimeSpan oAB = oA - oB;
    const CLudTimeSpan oBA = oB - oA;
    // Spans are signed tick differences, so swapping the operands gives the negated count.
    EXPECT_EQ(oAB.GetTicks(), oA.GetTicks() - oB.GetTicks());
    EXPECT_EQ(oBA.GetTicks(), -oAB.GetTicks());
    EXPECT_GT(oAB, CLudTimeSpan());
    EXPECT_EQ((oA - oA).GetTicks(), 0);
}

TEST(TimeCompare, StoredTicks)
{
    const CLudTime oA(5, 3, 2024);
    // The two differ by a single 10 ns tick, which the comparisons must still see.
    const CLudTime oB(5, 3, 2024, 0, 0, 0, 0, 0, 10);
    EXPECT_TRUE(oA < oB);
    EXPECT_TRUE(oA <= oB);
    EXPECT_TRUE(oB > oA);
    EXPECT_TRUE(oB >= oA);
    EXPECT_TRUE(oA != oB);
    EXPECT_FALSE(oA == oB);
    EXPECT_TRUE(oA == CLudTime(5, 3, 2024));
    EXPECT_TRUE(oA <= CLudTime(5, 3, 2024));
    EXPECT_TRUE(oA >= CLudTime(5, 3, 2024));
}

TEST(TimeFormat, WriteTableAllFormats)
{
    struct Case
    {
        CLudTime time;
        int format;
        const char* text;
    };
    // Formats 7 and 8 end with a space. Format 11 writes the day without a leading zero, the
    // English month abbreviation and a two-digit year, so 1999 becomes 99. Format numbers 12 and
    // -1 are outside 0..11 and produce an empty string.
    const Case kCases[] = {
        {kSample, 0, "05.03.2024 08:07:09.123"},
        {kSample, 1, "05.03.2024 08:07:09"},
        {kSample, 2, "05.03.2024"},
        {kSample, 3, "05.03.2024 08:07:09.123.456"},
        {kSample, 4, "05.03.2024 08:07:09.123.456.780"},
        {kSample, 5, "08:07:09"},
        {kSample, 6, "03/05/2024 08:07:09"},
        {kSample, 7, "03/05/2024 "},
        {kSample, 8, "2024-03-05 "},
        {kSample, 9, "08:07:09.123"},
        {kSample, 10, "2024-03-05 08:07:09.123"},
        // A UTC time stamp has the zone +0000.
        {kSample, 11, "5 Mar 24 08:07 +0000"},
        {kSample, 12, ""},
        {kSample, -1, ""},
        {CLudTime(5, 3, 2024, 0, 0, 0, 1), 0, "05.03.2024 00:00:00.001"},
        {CLudTime(1, 1, 2000), 2, "01.01.2000"},
        {CLudTime(29, 2, 2000), 2, "29.02.2000"},
        {CLudTime(1, 1, 1600), 2, "01.01.1600"},
        {CLudTime(31, 12, 1999, 23, 59), 11, "31 Dec 99 23:59 +0000"},
        {CLudTime(1, 1, 0), 4, "01.01.0000 00:00:00.000.000.000"},
        {CLudTime(15, 7, 5845, 23, 59, 59, 999, 999, 999), 10, "5845-07-15 23:59:59.999"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(ToString(c.time, c.format), c.text) << "format " << c.format;
    }
}

TEST(TimeFormat, ReadTableAllFormats)
{
    struct Case
    {
        const char* text;
        int format;
        bool ok;
        bool valid;
        const char* stored;  // format 4
    };
    // In format 2, a two-digit year is read as it stands: 49 becomes year 0049. In format 11, 24
    // and 45 become 2024 and 2045, while 46 becomes 1946. A field that stops the reading leaves
    // the later fields at 0, which is then clamped. For example, "05-03-2024" keeps day 5 and gets
    // January of year 0: the read succeeds, but the time is not valid.
    const Case kCases[] = {
        {"05.03.2024 08:07:09.123", 0, true, true, "05.03.2024 08:07:09.123.000.000"},
        {"  05.03.2024 08:07:09.123", 0, true, true, "05.03.2024 08:07:09.123.000.000"},
        {"05.03.2024 08:07:09", 1, true, true, "05.03.2024 08:07:09.000.000.000"},
        {"05.03.2024", 2, true, true, "05.03.2024 00:00:00.000.000.000"},
        {"12.07.49", 2, true, true, "12.07.0049 00:00:00.000.000.000"},
        {"5.3.2024", 2, true, true, "05.03.2024 00:00:00.000.000.000"},
        {"05-03-2024", 2, true, false, "05.01.0000 00:00:00.000.000.000"},
        {"05.03.2024 08:07:09.123.456", 3, true, true, "05.03.2024 08:07:09.123.456.000"},
        {"05.03.2024 08:07:09.123.456.789", 4, true, true, "05.03.2024 08:07:09.123.456.780"},
        {"08:15:00", 5, true, false, "01.01.0000 08:15:00.000.000.000"},
        {"03/05/2024 08:07:09", 6, true, true, "05.03.2024 08:07:09.000.000.000"},
        {"03/05/2024 ", 7, true, true, "05.03.2024 00:00:00.000.000.000"},
        {"03/05/2024", 7, true, true, "05.03.2024 00:00:00.000.000.000"},
        {"2024-03-05 ", 8, true, true, "05.03.2024 00:00:00.000.000.000"},
        {"08:07:09.123", 9, true, false, "01.01.0000 08:07:09.123.000.000"},
        {"2024-03-05 08:07:09.123", 10, true, true, "05.03.2024 08:07:09.123.000.000"},
        {"05 03 24 08:07:09", 11, true, true, "05.03.2024 08:07:09.000.000.000"},
        {"05 03 46 08:07:09", 11, true, true, "05.03.1946 08:07:09.000.000.000"},
        {"05 03 45 08:07:09", 11, true, true, "05.03.2045 08:07:09.000.000.000"},
        // Month names are not read: month 0.
        {"5 Mar 24 08:07 +0100", 11, true, false, "05.01.2000 00:00:00.000.000.000"},
        // Text ends early: the stream fails, the fields read so far are kept.
        {"05.03.2024", 0, false, false, "05.03.2024 00:00:00.000.000.000"},
        {"08:15", 5, false, false, "01.01.0000 08:15:00.000.000.000"},
        {"", 2, false, false, "01.01.0000 00:00:00.000.000.000"},
    };
    for (const Case& c : kCases)
    {
        // The time starts one second past day 0, so the midnight result of the empty-text row
        // shows the old value is replaced even when the read fails.
        CLudTime oTime(1000);
        EXPECT_EQ(FromString(oTime, c.text, c.format), c.ok) << c.text << " format " << c.format;
        EXPECT_EQ(oTime.IsValid(), c.valid) << c.text << " format " << c.format;
        EXPECT_EQ(Fields(oTime), c.stored) << c.text << " format " << c.format;
    }
}

TEST(TimeFormat, UnknownFormatReadsNothingAndFails)
{
    // An unknown format makes FromString return false and clear the validity flag, while the tick
    // count keeps its earlier value.
    for (const int nFormat : {-1, 12})
    {
        CLudTime oTime = kSample;
        EXPECT_FALSE(FromString(oTime, "05.03.2024", nFormat));
        EXPECT_FALSE(oTime.IsValid());
        EXPECT_EQ(Fields(oTime), Fields(kSample));
    }
}

TEST(TimeFormat, WrittenTextReadsBackToFormatResolution)
{
    struct Case
    {
        int format;
        int truncateTo;  // 0: full resolution of the format's fields
        int64_t keepTicks;
    };
    // Each format is paired with what survives a write and read-back. Either the time is truncated
    // to the day for the date-only formats, or the ticks are cut to a multiple of keepTicks: MS
    // for format 0, and 1 for format 4, which keeps everything. Formats 5, 9 and 11 are left out:
    // the first two read no date, and 11 does not read month names back.
    const Case kCases[] = {
        {0, 0, MS},   {1, 0, SEC}, {2, CLudTime::DAY, 0}, {3, 0, US},
        {4, 0, 1},    {6, 0, SEC}, {7, CLudTime::DAY, 0}, {8, CLudTime::DAY, 0},
        {10, 0, MS},
    };
    const CLudTime kTimes[] = {kSample, CLudTime(31, 12, 1999, 23, 59, 59, 999, 999, 990),
                               CLudTime(29, 2, 2000, 0, 0, 0, 0, 0, 10)};
    for (const Case& c : kCases)
    {
        for (const CLudTime& oTime : kTimes)
        {
            CLudTime oExpected = oTime;
            if (c.truncateTo != 0)
            {
                oExpected.Truncate(c.truncateTo);
            }
            else
            {
                oExpected.SetTicks(oTime.GetTicks() - oTime.GetTicks() % c.keepTicks);
            }
            CLudTime oRead;
            ASSERT_TRUE(FromString(oRead, ToString(oTime, c.format), c.format)) << c.format;
            EXPECT_TRUE(oRead.IsValid()) << c.format;
            EXPECT_EQ(Fields(oRead), Fields(oExpected)) << c.format;
        }
    }
}

TEST(TimeFormat, ManipulatorStaysOnStreamAndFillStaysZero)
{
    std::ostringstream oText;
    // SetTimeFormat stays set on the stream, so both insertions use format 2. The time-span format
    // stays 0 and the fill character is '0'. A separate stream, which never received the
    // manipulator, writes format 0.
    oText << SetTimeFormat(2) << kSample << '|' << kSample;
    EXPECT_EQ(oText.str(), "05.03.2024|05.03.2024");
    EXPECT_EQ(GetTimeFormat(oText), 2);
    EXPECT_EQ(GetTimeSpanFormat(oText), 0);
    EXPECT_EQ(oText.fill(), '0');

    std::ostringstream oOther;
    oOther << kSample;
    EXPECT_EQ(oOther.str(), "05.03.2024 08:07:09.123");

    std::istringstream oInput("05.03.2024 06.03.2024");
    CLudTime oFirst;
    CLudTime oSecond;
    // The manipulator also works on input, and the space between the two dates lets the second
    // extraction start cleanly.
    oInput >> SetTimeFormat(2) >> oFirst >> oSecond;
    EXPECT_FALSE(oInput.fail());
    EXPECT_EQ(oFirst, CLudTime(5, 3, 2024));
    EXPECT_EQ(oSecond, CLudTime(6, 3, 2024));
}

TEST(TimeFormat, MailFormatFlushes)
{
    class CSyncCounter : public std::stringbuf
    {
    public:
        int m_nSyncs = 0;

    protected:
        int sync() override
        {
            ++m_nSyncs;
            return std::stringbuf::sync();
        }
    };
    CSyncCounter oBuffer;
    std::ostream oStream(&oBuffer);
    // Only the format 11 write calls sync on the buffer, exactly once. Both texts are written with
    // no separator between them, which is why the expected string runs them together.
    oStream << SetTimeFormat(0) << kSample;
    EXPECT_EQ(oBuffer.m_nSyncs, 0);
    oStream << SetTimeFormat(11) << kSample;
    EXPECT_EQ(oBuffer.m_nSyncs, 1);
    EXPECT_EQ(oBuffer.str(), "05.03.2024 08:07:09.1235 Mar 24 08:07 +0000");
}

TEST(TimeFormat, GenericValueToTextUsesFormatZero)
{
    EXPECT_EQ(ToString(kSample), "05.03.2024 08:07:09.123");
    EXPECT_EQ(ToString(kSample, CLudTime::FORMAT_DATE), "05.03.2024");
    CLudTime oTime;
    // Without a format argument, FromString and ToString use format 0 for times. A span is read
    // and written as a plain millisecond count unless a span format such as FORMAT_HMS_MS is
    // given.
    ASSERT_TRUE(FromString(oTime, std::string("05.03.2024 08:07:09.123")));
    EXPECT_EQ(oTime.GetMilliseconds(), kSample.GetMilliseconds());
    CLudTimeSpan oSpan;
    ASSERT_TRUE(FromString(oSpan, std::string("1500")));
    EXPECT_EQ(oSpan.GetMilliseconds(), 1500);
    EXPECT_EQ(ToString(oSpan), "1500");
    EXPECT_EQ(ToString(oSpan, CLudTimeSpan::FORMAT_HMS_MS), "0:00:01.500");
}
