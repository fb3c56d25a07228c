// Local time: the zone offset over a UTC count, local readings, operations
// that must keep the instant right, and the machine's zone from the C library.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "ludlocaltime.h"

namespace
{
// Tick counts from CLudTimeSpan, used to check stored counts in whole units.
constexpr int64_t MS = CLudTimeSpan::TICKS_PER_MILLISECOND;
constexpr int64_t SEC = CLudTimeSpan::TICKS_PER_SECOND;
constexpr int64_t HOUR = CLudTimeSpan::TICKS_PER_HOUR;
constexpr int64_t DAY = CLudTimeSpan::TICKS_PER_DAY;

// Sets TZ for the lifetime of a test and restores the previous value.
class CTimeZone
{
public:
    // The old value is copied into a string because the pointer from getenv may not survive the
    // following setenv.
    explicit CTimeZone(const char* pszZone)
    {
        const char* pszOld = getenv("TZ");
        m_bHadOld = pszOld != nullptr;
        if (m_bHadOld)
        {
            m_strOld = pszOld;
        }
        setenv("TZ", pszZone, 1);
        // The zone is reloaded after every TZ change so that CLudLocalTime uses the new zone at
        // once; the destructor does the same after restoring.
        CLudLocalTime::ReloadZone();
    }
    ~CTimeZone()
    {
        if (m_bHadOld)
        {
            setenv("TZ", m_strOld.c_str(), 1);
        }
        else
        {
            unsetenv("TZ");
        }
        CLudLocalTime::ReloadZone();
    }

private:
    bool m_bHadOld = false;
    std::string m_strOld;
};

// The stored UTC count, past the local reading of the override.
int64_t Stored(const CLudLocalTime& oTime)
{
    return oTime.CLudTime::GetTicks();
}

std::string Fields(const CLudTime& oTime)
{
    return oTime.ToString(CLudTime::FORMAT_DATE_TIME_NS);
}

// 15 January and 15 July 2024, 12:00 UTC.
constexpr time_t WINTER_2024 = 1705320000;
// The two stamps are 182 days apart: 15724800 s = 182 × 86400.
constexpr time_t SUMMER_2024 = 1721044800;

// Zones are in hours, east positive, from west of UTC to far east.
const int32_t kZones[] = {-5, 0, 2, 12};
}  // namespace

TEST(LocalTimeConstruction, ZoneOneStoresUtcAndShowsLocal)
{
    // 01:00 read in zone +1 is 00:00 UTC, so the stored count equals midnight.
    const CLudLocalTime oTime(1, 1, 2024, 1, 0, 0, 0, 1);
    EXPECT_EQ(Stored(oTime), CLudTime(1, 1, 2024).GetTicks());
    EXPECT_EQ(oTime.ToString(CLudTime::FORMAT_DATE_TIME_MS), "01.01.2024 01:00:00.000");
    EXPECT_EQ(oTime.GetHour(), 1);
    EXPECT_EQ(oTime.GetZone(), 1);
    EXPECT_TRUE(oTime.IsValid());
}

TEST(LocalTimeConstruction, EveryConstructorReadsLocalFields)
{
    const CLudTime oFields(5, 3, 2024, 8, 7, 9, 123);
    for (const int32_t nZone : kZones)
    {
        // The same local reading through each constructor: a millisecond count, fields to the ms,
        // fields to the ns, and text.
        const CLudLocalTime kTimes[] = {
            CLudLocalTime(oFields.GetMilliseconds(), nZone),
            CLudLocalTime(5, 3, 2024, 8, 7, 9, 123, nZone),
            CLudLocalTime(5, 3, 2024, 8, 7, 9, 123, 0, 0, nZone),
            CLudLocalTime("05.03.2024 08:07:09.123", CLudTime::FORMAT_DATE_TIME_MS, nZone),
        };
        for (const CLudLocalTime& oTime : kTimes)
        {
            EXPECT_EQ(oTime.GetTicks(), oFields.GetTicks()) << nZone;
            // Stored is the reading minus the zone: in zone 2, 08:07 local is stored as 06:07 UTC.
            EXPECT_EQ(Stored(oTime), oFields.GetTicks() - nZone * HOUR) << nZone;
            EXPECT_EQ(oTime.GetMilliseconds(), oFields.GetMilliseconds()) << nZone;
            EXPECT_EQ(oTime.GetZone(), nZone);
            EXPECT_TRUE(oTime.IsValid()) << nZone;
        }
    }
    // 31 February is not a date, and a time-only text has no date, so neither is valid.
    EXPECT_FALSE(CLudLocalTime(31, 2, 2023, 0, 0, 0, 0, 1).IsValid());
    EXPECT_FALSE(CLudLocalTime("08:15:00", CLudTime::FORMAT_TIME, 1).IsValid());
}

TEST(LocalTimeConstruction, TextConstructorTakesAnyZone)
{
    // Zone 14 lies outside kZones and is still taken.
    const CLudLocalTime oTime("05.03.2024", CLudTime::FORMAT_DATE, 14);
    EXPECT_EQ(oTime.GetZone(), 14);
    EXPECT_EQ(Stored(oTime), CLudTime(5, 3, 2024).GetTicks() - 14 * HOUR);
}

TEST(LocalTimeZone, SetZoneKeepsInstantChangeZoneKeepsReading)
{
    CLudLocalTime oTime(5, 3, 2024, 8, 7, 9, 123, 456, 780, 1);
    const int64_t nStored = Stored(oTime);

    // SetZone keeps the instant: 08:07 at +1 is 07:07 UTC, which reads 20:07 at +13.
    oTime.SetZone(13);
    EXPECT_EQ(oTime.GetZone(), 13);
    EXPECT_EQ(Stored(oTime), nStored);
    EXPECT_EQ(Fields(oTime), "05.03.2024 20:07:09.123.456.780");

    // ChangeZone keeps the reading 20:07 and moves the instant: going from +13 to -3 makes it 16
    // hours later.
    oTime.ChangeZone(-3);
    EXPECT_EQ(oTime.GetZone(), -3);
    EXPECT_EQ(Fields(oTime), "05.03.2024 20:07:09.123.456.780");
    EXPECT_EQ(Stored(oTime), nStored + 16 * HOUR);
}

// Moving a local time moves its instant by exactly the amount asked for; the
// zone offset never leaks into the stored count.
TEST(LocalTimeMove, AddSubtractTruncateKeepTheInstant)
{
    for (const int32_t nZone : kZones)
    {
        // 01:30 local lies on the previous UTC day in zones 2 and 12 (23:30 on 4 March at +2), so
        // truncation must act on the local reading.
        const CLudLocalTime oBase(5, 3, 2024, 1, 30, 0, 0, nZone);
        const int64_t nStored = Stored(oBase);

        CLudLocalTime oTime = oBase;
        oTime.Add(0, 0, 0, 5, 0, 0, 0);
        EXPECT_EQ(Stored(oTime), nStored + 5 * SEC) << nZone;
        EXPECT_EQ(Fields(oTime), "05.03.2024 01:30:05.000.000.000") << nZone;
        EXPECT_TRUE(oTime.IsValid()) << nZone;

        oTime = oBase;
        oTime.Subtract(1, 0, 0, 30, 0, 0, 0);
        EXPECT_EQ(Stored(oTime), nStored - DAY - 30 * SEC) << nZone;
        EXPECT_EQ(Fields(oTime), "04.03.2024 01:29:30.000.000.000") << nZone;

        oTime = oBase;
        // Truncating to the day gives local midnight; its stored count is midnight minus the zone.
        oTime.Truncate(CLudTime::DAY);
        EXPECT_EQ(Fields(oTime), "05.03.2024 00:00:00.000.000.000") << nZone;
        EXPECT_EQ(Stored(oTime), CLudTime(5, 3, 2024).GetTicks() - nZone * HOUR) << nZone;

        oTime = oBase;
        oTime.Truncate(CLudTime::MONTH);
        EXPECT_EQ(Fields(oTime), "01.03.2024 00:00:00.000.000.000") << nZone;
        EXPECT_EQ(Stored(oTime), CLudTime(1, 3, 2024).GetTicks() - nZone * HOUR) << nZone;

        // Through the base class as well.
        oTime = oBase;
        CLudTime& oAsBase = oTime;
        // A one-argument span is in milliseconds, since 2000 moves the time by 2 SEC; base-class
        // operators must also keep the offset out.
        oAsBase += CLudTimeSpan(2000);
        EXPECT_EQ(Stored(oTime), nStored + 2 * SEC) << nZone;
        oAsBase -= CLudTimeSpan(3000);
        EXPECT_EQ(Stored(oTime), nStored - SEC) << nZone;
    }
}

TEST(LocalTimeMove, SpanOperatorsWorkInWholeMilliseconds)
{
    const CLudLocalTime oBase(5, 3, 2024, 8, 7, 9, 123, 456, 0, 2);
    const CLudTimeSpan oSpan(1, 500, 0);  // 1.5 ms

    // The reading's 456 µs is dropped: 123.456 ms plus 1.5 ms reads 124.000, and minus 1.5 ms
    // reads 122.000.
    const CLudLocalTime oLater = oBase + oSpan;
    EXPECT_EQ(Fields(oLater), "05.03.2024 08:07:09.124.000.000");
    EXPECT_EQ(oLater.GetZone(), 2);
    EXPECT_FALSE(oLater.IsValid());

    const CLudLocalTime oEarlier = oBase - oSpan;
    EXPECT_EQ(Fields(oEarlier), "05.03.2024 08:07:09.122.000.000");
    EXPECT_FALSE(oEarlier.IsValid());

    CLudLocalTime oTime = oBase;
    oTime += CLudTimeSpan(0, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(Fields(oTime), "05.03.2024 09:07:09.123.000.000");
    // One hour later, less the dropped 456 µs, which is 456 × 100 ticks at 10 ns per tick.
    EXPECT_EQ(Stored(oTime), Stored(oBase) + HOUR - 456 * 100);
    EXPECT_TRUE(oTime.IsValid());
    oTime -= CLudTimeSpan(0, 2, 0, 0, 0, 0, 0);
    EXPECT_EQ(Fields(oTime), "05.03.2024 07:07:09.123.000.000");
}

TEST(LocalTimeCompare, LocalMillisecondsDecide)
{
    const CLudLocalTime oOne(5, 3, 2024, 8, 0, 0, 0, 1);
    const CLudLocalTime oTwo(5, 3, 2024, 8, 0, 0, 0, 2);  // same reading, an hour earlier
    EXPECT_TRUE(oOne == oTwo);
    EXPECT_FALSE(oOne != oTwo);
    // The 999 µs below the millisecond do not count when comparing.
    const CLudLocalTime oSubMs(5, 3, 2024, 8, 0, 0, 0, 999, 0, 1);
    EXPECT_TRUE(oOne == oSubMs);
    // In zone 0 this instant is an hour after oOne's, but only its local reading, one ms later,
    // decides.
    const CLudLocalTime oLater(5, 3, 2024, 8, 0, 0, 1, 0);
    EXPECT_TRUE(oOne < oLater);
    EXPECT_TRUE(oOne <= oLater);
    EXPECT_TRUE(oLater > oTwo);
    EXPECT_TRUE(oLater >= oTwo);
}

TEST(LocalTimeFormat, WritesLocalReadingAndItsZone)
{
    struct Case
    {
        int32_t zone;
        int format;
        const char* text;
    };
    // The expected texts show format 11 adding the zone as ±hhmm, while formats 0 and 10 write the
    // reading alone.
    const Case kCases[] = {
        {1, 11, "5 Mar 24 08:07 +0100"},
        {-3, 11, "5 Mar 24 08:07 -0300"},
        {0, 11, "5 Mar 24 08:07 +0000"},
        {12, 11, "5 Mar 24 08:07 +1200"},
        {-12, 11, "5 Mar 24 08:07 -1200"},
        {-5, 0, "05.03.2024 08:07:09.000"},
        {9, 10, "2024-03-05 08:07:09.000"},
    };
    for (const Case& c : kCases)
    {
        const CLudLocalTime oTime(5, 3, 2024, 8, 7, 9, 0, c.zone);
        EXPECT_EQ(ToString(oTime, c.format), c.text) << c.zone;
    }
}

TEST(LocalTimeFormat, ReadThroughBaseStoresFieldsAsGiven)
{
    // A millisecond count of 0 in zone 2. The date read through the base class is stored as UTC
    // midnight, so the local hour is 2.
    CLudLocalTime oTime(0, 2);
    ASSERT_TRUE(FromString(oTime, "05.03.2024", CLudTime::FORMAT_DATE));
    EXPECT_EQ(Stored(oTime), CLudTime(5, 3, 2024).GetTicks());
    EXPECT_EQ(oTime.GetHour(), 2);
}

TEST(LocalTimeTimeval, CountsTheLocalReading)
{
    // In zone 1, 01:00 local is 00:00 UTC, yet the timeval counts the local reading: 3600 s and 10
    // µs.
    const CLudLocalTime oTime(1, 1, 1970, 1, 0, 0, 0, 10, 0, 1);
    timeval oTimeval{};
    oTime.GetTimeval(oTimeval);
    EXPECT_EQ(oTimeval.tv_sec, 3600);
    EXPECT_EQ(oTimeval.tv_usec, 10);
}

TEST(LocalTimeZoneOffset, FromTheCLibraryForTheInstant)
{
    struct Case
    {
        const char* tz;
        int32_t winter, summer;
    };
    // POSIX TZ strings name the offset west-positive, so CET-1 gives +1. In the southern zone,
    // January is daylight-saving time, so winter there is 11 and summer 10; -9.5 truncates to -9.
    const Case kCases[] = {
        {"UTC0", 0, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1, 2},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 11, 10},
        {"EST5EDT,M3.2.0,M11.1.0", -5, -4},
        // Half-hour zones truncate toward zero.
        {"IST-5:30", 5, 5},
        {"NST3:30NDT,M3.2.0,M11.1.0", -3, -2},
        {"<-0930>9:30", -9, -9},
    };
    for (const Case& c : kCases)
    {
        // TZ is restored at the end of each case.
        const CTimeZone oZone(c.tz);
        EXPECT_EQ(CLudLocalTime::GetZoneOffset(WINTER_2024), c.winter) << c.tz;
        EXPECT_EQ(CLudLocalTime::GetZoneOffset(SUMMER_2024), c.summer) << c.tz;
    }
}

TEST(LocalTimeZoneOffset, CurrentOffsetOfAFixedZone)
{
    const CTimeZone oZone("XXX-3");
    EXPECT_EQ(CLudLocalTime::GetZoneOffset(), 3);
}

TEST(LocalTimeZoneOffset, SetLocalZoneUsesTheStoredInstant)
{
    const CTimeZone oZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 12:00 in zone 0 is 12:00 UTC. SetLocalZone takes the offset for that instant, so January
    // reads 13:00 and July 14:00.
    CLudLocalTime oWinter(15, 1, 2024, 12, 0, 0, 0, 0);
    oWinter.SetLocalZone();
    EXPECT_EQ(oWinter.GetZone(), 1);
    EXPECT_EQ(oWinter.GetHour(), 13);
    CLudLocalTime oSummer(15, 7, 2024, 12, 0, 0, 0, 0);
    oSummer.SetLocalZone();
    EXPECT_EQ(oSummer.GetZone(), 2);
    EXPECT_EQ(oSummer.GetHour(), 14);
}

TEST(LocalTimeNow, MachineZoneAndCurrentInstantToTheMillisecond)
{
    const CTimeZone oZone("XXX-3");
    const CLudTime oBefore = CLudTime::Now();
    const CLudLocalTime oNow = CLudLocalTime::Now();
    const CLudTime oAfter = CLudTime::Now();
    EXPECT_EQ(oNow.GetZone(), 3);
    EXPECT_TRUE(oNow.IsValid());
    // Now keeps whole milliseconds only.
    EXPECT_EQ(Stored(oNow) % MS, 0);
    const uint64_t nUtcMs = static_cast<uint64_t>(Stored(oNow)) / MS;
    EXPECT_LE(oBefore.GetMilliseconds(), nUtcMs);
    EXPECT_LE(nUtcMs, oAfter.GetMilliseconds());
    // The local count is the UTC count plus three hours, 10800000 ms.
    EXPECT_EQ(oNow.GetMilliseconds(), nUtcMs + 3 * 3600000);
}

TEST(LocalTimeNow, ZoneChangedWithReloadZoneIsSeenAtOnce)
{
    // The offset is kept per second; a zone change within that second must
    // still show on the next reading.
    for (const char* pszZone : {"XXX-3", "XXX+7", "XXX-3"})
    {
        const CTimeZone oZone(pszZone);
        // "XXX+7" lies seven hours west, so the offset is -7; both other zones give +3.
        const int32_t nExpected = std::string(pszZone) == "XXX+7" ? -7 : 3;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(CLudLocalTime::Now().GetZone(), nExpected) << pszZone;
            EXPECT_EQ(CLudLocalTime::GetZoneOffset(), nExpected) << pszZone;
        }
    }
}

TEST(LocalTimeNow, KeptOffsetBelongsToItsSecondOnly)
{
    // Seconds around a daylight-saving change in one zone: each gets its own
    // offset though they are asked for one after the other.
    const CTimeZone oZone("CET-1CEST,M3.5.0,M10.5.0/3");
    constexpr time_t SPRING_2024_CHANGE = 1711846800;  // 31.03.2024 01:00 UTC
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        // Asking in both orders, twice over, checks that an offset kept for one second is never
        // given for the other.
        EXPECT_EQ(CLudLocalTime::GetZoneOffset(SPRING_2024_CHANGE - 1), 1);
        EXPECT_EQ(CLudLocalTime::GetZoneOffset(SPRING_2024_CHANGE), 2);
        EXPECT_EQ(CLudLocalTime::GetZoneOffset(SPRING_2024_CHANGE), 2);
        EXPECT_EQ(CLudLocalTime::GetZoneOffset(SPRING_2024_CHANGE - 1), 1);
    }
}
