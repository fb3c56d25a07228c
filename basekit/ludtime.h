// Point in time: 10 ns ticks since 01.01.0000 00:00 UTC (proleptic Gregorian
// calendar), calendar fields, Unix time and twelve text formats per stream.
//
// Notes:
// - The calendar reads the tick count as an unsigned number, so days
//   0 .. MAX_DAY (about the year 5845) are representable; Set clamps dates
//   beyond that and reports them through the validity flag. Comparisons and
//   differences take the count as signed, which agrees up to the year 2921.
// - Every reading goes through the virtual GetTicks/GetMilliseconds, so a
//   derived class that presents another reading (CLudLocalTime) changes what
//   is shown. Operations that move the point (Add, Subtract, Truncate, += and
//   -=) work on that reading and store the result shifted back by the
//   difference between reading and stored count: the stored instant moves by
//   exactly the requested amount. Set and Read store their fields as given.
// - Day part of Add/Subtract: days move the point by whole days like every
//   other unit; a result outside 0 .. MAX_DAY days is clamped to the nearest
//   end and the flag cleared. Otherwise the flag stays as it was.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "ludtimespan.h"

class CLudTime
{
public:
    // Largest day number whose every tick fits an unsigned 64-bit count.
    static constexpr int64_t MAX_DAY = 2135038;
    // Tick count of 01.01.1970 00:00 (day 719,528).
    static constexpr int64_t TICKS_1970 = 0x56463BA60CFC0000;

    // Units of Truncate.
    enum EUnit : int
    {
        YEAR = 1,
        MONTH = 2,
        DAY = 3,
        HOUR = 4,
        MINUTE = 5,
        SECOND = 6,
    };

    // Text formats of the stream operators (SetTimeFormat).
    enum EFormat : int
    {
        FORMAT_DATE_TIME_MS = 0,     // DD.MM.YYYY HH:MM:SS.mmm
        FORMAT_DATE_TIME = 1,        // DD.MM.YYYY HH:MM:SS
        FORMAT_DATE = 2,             // DD.MM.YYYY
        FORMAT_DATE_TIME_US = 3,     // DD.MM.YYYY HH:MM:SS.mmm.uuu
        FORMAT_DATE_TIME_NS = 4,     // DD.MM.YYYY HH:MM:SS.mmm.uuu.nnn
        FORMAT_TIME = 5,             // HH:MM:SS
        FORMAT_US_DATE_TIME = 6,     // MM/DD/YYYY HH:MM:SS
        FORMAT_US_DATE = 7,          // MM/DD/YYYY and a blank
        FORMAT_ISO_DATE = 8,         // YYYY-MM-DD and a blank
        FORMAT_TIME_MS = 9,          // HH:MM:SS.mmm
        FORMAT_ISO_DATE_TIME_MS = 10,  // YYYY-MM-DD HH:MM:SS.mmm
        FORMAT_MAIL = 11,            // D Mon YY HH:MM +ZZ00
        FORMAT_COUNT = 12,
    };

    CLudTime() = default;
    explicit CLudTime(uint64_t nMilliseconds);
    CLudTime(int32_t nDay, int32_t nMonth, int32_t nYear, int32_t nHour = 0, int32_t nMinute = 0,
             int32_t nSecond = 0, int32_t nMillisecond = 0, int32_t nMicrosecond = 0,
             int32_t nNanosecond = 0);
    CLudTime(const std::string& strText, int nFormat);
    CLudTime(const CLudTime&) = default;
    CLudTime& operator=(const CLudTime&) = default;
    virtual ~CLudTime() = default;

    virtual void Read(std::istream& oStream);
    virtual void Write(std::ostream& oStream) const;
    virtual uint64_t GetMilliseconds() const;
    virtual int64_t GetTicks() const;
    virtual void SetMilliseconds(uint64_t nMilliseconds);
    virtual void SetTicks(int64_t nTicks);

    // Clamped fields give the ticks; the flag tells whether they were in range.
    void Set(int32_t nDay, int32_t nMonth, int32_t nYear, int32_t nHour = 0, int32_t nMinute = 0,
             int32_t nSecond = 0, int32_t nMillisecond = 0, int32_t nMicrosecond = 0,
             int32_t nNanosecond = 0);

    // Current UTC time, 1 µs resolution.
    static CLudTime Now();

    int32_t GetYear() const;
    int32_t GetMonth() const;
    int32_t GetDay() const;
    int32_t GetHour() const;
    int32_t GetMinute() const;
    int32_t GetSecond() const;
    int32_t GetMillisecond() const;
    int32_t GetMicrosecond() const;
    int32_t GetNanosecond() const;
    uint64_t GetMicroseconds() const;
    int32_t GetMonthIndex() const;
    int32_t GetDayOfWeek() const;  // 0 Monday .. 6 Sunday
    bool IsValid() const { return m_bValid; }

    static bool IsLeapYear(int32_t nYear);
    static int64_t GetLeapDaysBefore(int32_t nYear);
    // 0 for a month outside 1..12.
    static int32_t GetDaysInMonth(int32_t nYear, int32_t nMonth);
    // Months outside 1..12 count as the nearest of them.
    static int64_t GetDayNumber(int32_t nYear, int32_t nMonth, int32_t nDay);
    // A negative day number gives 01.01.0000.
    static void SplitDayNumber(int64_t nDayNumber, int32_t& nYear, int32_t& nMonth, int32_t& nDay);
    static int32_t GetDayOfWeek(int64_t nDayNumber);

    void Truncate(int nUnit);
    void Add(int32_t nDays, int32_t nHours, int32_t nMinutes, int32_t nSeconds,
             int32_t nMilliseconds, int32_t nMicroseconds, int32_t nNanoseconds);
    void Subtract(int32_t nDays, int32_t nHours, int32_t nMinutes, int32_t nSeconds,
                  int32_t nMilliseconds, int32_t nMicroseconds, int32_t nNanoseconds);

    CLudTime operator+(const CLudTimeSpan& oSpan) const;
    CLudTime operator-(const CLudTimeSpan& oSpan) const;
    CLudTime& operator+=(const CLudTimeSpan& oSpan);
    CLudTime& operator-=(const CLudTimeSpan& oSpan);

    bool operator==(const CLudTime& o) const { return m_oTicks == o.m_oTicks; }
    bool operator!=(const CLudTime& o) const { return m_oTicks != o.m_oTicks; }
    bool operator<(const CLudTime& o) const { return m_oTicks < o.m_oTicks; }
    bool operator<=(const CLudTime& o) const { return m_oTicks <= o.m_oTicks; }
    bool operator>(const CLudTime& o) const { return m_oTicks > o.m_oTicks; }
    bool operator>=(const CLudTime& o) const { return m_oTicks >= o.m_oTicks; }

    // Seconds and microseconds of the reading since 01.01.1970 00:00.
    void GetTimeval(timeval& oTimeval) const;

    std::string ToString(int nFormat) const;

protected:
    // Difference between the reading (GetTicks) and the stored count.
    int64_t GetReadingOffset() const;
    // Stores a new reading: the stored count becomes nTicks less the offset.
    void SetReading(int64_t nTicks);
    // Add (nSign 1) or Subtract (nSign -1) within 0 .. MAX_DAY days.
    void Move(int nSign, int32_t nDays, int32_t nHours, int32_t nMinutes, int32_t nSeconds,
              int32_t nMilliseconds, int32_t nMicroseconds, int32_t nNanoseconds);

    CLudTimeSpan m_oTicks;
    bool m_bValid = false;
};

// Signed difference a - b of the two readings.
CLudTimeSpan operator-(const CLudTime& oA, const CLudTime& oB);

std::ostream& operator<<(std::ostream& oStream, const CLudTime& oTime);
std::istream& operator>>(std::istream& oStream, CLudTime& oTime);

// Time format of a stream (0 until one is set).
void SetTimeFormat(std::ios_base& oStream, int nFormat);
int GetTimeFormat(std::ios_base& oStream);

// Manipulator form: oStream << SetTimeFormat(3) << oTime.
struct CLudTimeFormat
{
    int m_nFormat;
};
inline CLudTimeFormat SetTimeFormat(int nFormat)
{
    return CLudTimeFormat{nFormat};
}
std::ostream& operator<<(std::ostream& oStream, CLudTimeFormat oFormat);
std::istream& operator>>(std::istream& oStream, CLudTimeFormat oFormat);

// Text of a time stamp in a format, and back; FromString is true when the
// text read without failing the stream (the validity flag tells the rest).
std::string ToString(const CLudTime& oTime, int nFormat);
bool FromString(CLudTime& oTime, const std::string& strText, int nFormat);
