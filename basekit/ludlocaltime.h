// Local time: a UTC time stamp with a zone offset in whole hours whose
// calendar fields, text formats, arithmetic and comparisons show local time.
//
// Notes:
// - The stored count stays UTC; GetTicks and GetMilliseconds add the zone.
//   SetTicks (like Set and Read, which store through it) takes a UTC count,
//   SetMilliseconds local milliseconds.
// - GetZoneOffset asks the C library (localtime_r, tm_gmtoff) for the offset
//   in force at the instant in question, so daylight saving and southern
//   zones come out right; the hours are truncated toward zero. TZ is read
//   on first use; whoever changes it afterwards calls ReloadZone().
// - The offset of the last second asked for is kept per thread: Now is on
//   the path of every received frame and every trace entry, and the C
//   library's conversion takes a lock and walks the zone's rules. The offset
//   cannot change within a second, only when TZ is changed (ReloadZone).
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "ludtime.h"

class CLudLocalTime : public CLudTime
{
public:
    CLudLocalTime() = default;
    CLudLocalTime(uint64_t nLocalMilliseconds, int32_t nZone);
    CLudLocalTime(int32_t nDay, int32_t nMonth, int32_t nYear, int32_t nHour, int32_t nMinute,
                  int32_t nSecond, int32_t nMillisecond, int32_t nZone);
    CLudLocalTime(int32_t nDay, int32_t nMonth, int32_t nYear, int32_t nHour, int32_t nMinute,
                  int32_t nSecond, int32_t nMillisecond, int32_t nMicrosecond,
                  int32_t nNanosecond, int32_t nZone);
    // The text holds local fields; the zone is taken without a range check.
    CLudLocalTime(const std::string& strText, int nFormat, int32_t nZone);
    CLudLocalTime(const CLudLocalTime&) = default;
    CLudLocalTime& operator=(const CLudLocalTime&) = default;
    ~CLudLocalTime() override = default;

    uint64_t GetMilliseconds() const override;
    int64_t GetTicks() const override;
    void SetMilliseconds(uint64_t nLocalMilliseconds) override;

    // Keeps the instant: the local reading moves. Traces zones outside -12..12.
    void SetZone(int32_t nZone);
    // Keeps the local reading: the instant moves.
    void ChangeZone(int32_t nZone);
    int32_t GetZone() const { return m_nTimezone; }
    // The machine's zone at the stored instant.
    void SetLocalZone();

    // Offset from UTC in whole hours (toward zero) now, or at a Unix time;
    // 0 when the C library cannot tell.
    static int32_t GetZoneOffset();
    static int32_t GetZoneOffset(time_t nUnixSeconds);
    // Reads TZ again (tzset) and drops every thread's kept offset.
    static void ReloadZone();

    // Current time to the millisecond in the machine's zone.
    static CLudLocalTime Now();

    // Whole milliseconds: the sub-millisecond parts of both are dropped.
    CLudLocalTime operator+(const CLudTimeSpan& oSpan) const;
    CLudLocalTime operator-(const CLudTimeSpan& oSpan) const;
    CLudLocalTime& operator+=(const CLudTimeSpan& oSpan);
    CLudLocalTime& operator-=(const CLudTimeSpan& oSpan);

    // Compare the local readings in milliseconds.
    bool operator==(const CLudLocalTime& o) const { return LocalMs() == o.LocalMs(); }
    bool operator!=(const CLudLocalTime& o) const { return LocalMs() != o.LocalMs(); }
    bool operator<(const CLudLocalTime& o) const { return LocalMs() < o.LocalMs(); }
    bool operator<=(const CLudLocalTime& o) const { return LocalMs() <= o.LocalMs(); }
    bool operator>(const CLudLocalTime& o) const { return LocalMs() > o.LocalMs(); }
    bool operator>=(const CLudLocalTime& o) const { return LocalMs() >= o.LocalMs(); }

private:
    int64_t LocalMs() const { return static_cast<int64_t>(GetMilliseconds()); }
    // The zone in ticks, two's complement for zones far outside any real one.
    int64_t ZoneTicks() const;
    // Takes the zone out of the stored count after local fields were stored.
    void RemoveZoneFromStored();

    int32_t m_nTimezone = 0;
};
