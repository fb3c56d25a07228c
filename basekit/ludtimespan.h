// Signed duration in ticks of 10 ns: construction from units, arithmetic,
// whole-unit getters and eight text formats selected per stream.
//
// Notes: arithmetic that leaves the 64-bit range (about 2,900 years) wraps
// around like two's complement numbers instead of being undefined; a read
// number that does not fit fails the stream instead.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

class CLudTimeSpan
{
public:
    static constexpr int64_t TICKS_PER_MICROSECOND = 100;
    static constexpr int64_t TICKS_PER_MILLISECOND = 100000;
    static constexpr int64_t TICKS_PER_SECOND = 100000000;
    static constexpr int64_t TICKS_PER_MINUTE = 6000000000;
    static constexpr int64_t TICKS_PER_HOUR = 360000000000;
    static constexpr int64_t TICKS_PER_DAY = 8640000000000;

    // Units of Truncate.
    enum EUnit : int
    {
        DAY = 0,
        HOUR = 1,
        MINUTE = 2,
        SECOND = 3,
    };

    // Text formats of the stream operators (SetTimeSpanFormat).
    enum EFormat : int
    {
        FORMAT_MILLISECONDS = 0,  // whole milliseconds
        FORMAT_HM = 1,            // H:MM
        FORMAT_HMS = 2,           // H:MM:SS
        FORMAT_HMS_MS = 3,        // H:MM:SS.mmm
        FORMAT_HMS_US = 4,        // H:MM:SS.mmm.uuu
        FORMAT_HMS_NS = 5,        // H:MM:SS.mmm.uuu.nnn
        FORMAT_DAYS_HMS = 6,      // D#HH:MM:SS
        FORMAT_MICROSECONDS = 7,  // whole microseconds
        FORMAT_COUNT = 8,
    };

    CLudTimeSpan() = default;
    explicit CLudTimeSpan(int64_t nMilliseconds);
    CLudTimeSpan(int64_t nMilliseconds, int64_t nMicroseconds, int64_t nNanoseconds);
    CLudTimeSpan(int32_t nDays, int32_t nHours, int32_t nMinutes, int32_t nSeconds,
                 int32_t nMilliseconds, int32_t nMicroseconds, int32_t nNanoseconds);
    CLudTimeSpan(const CLudTimeSpan&) = default;
    CLudTimeSpan& operator=(const CLudTimeSpan&) = default;

    // bRaw: nValue is the tick count; otherwise milliseconds.
    void Set(int64_t nValue, bool bRaw);
    // Whole multiple of the unit (EUnit), toward zero; other units change nothing.
    void Truncate(int nUnit);

    int64_t GetTicks() const { return m_nTicks; }
    // Whole units, truncated toward zero.
    int64_t GetDays() const { return m_nTicks / TICKS_PER_DAY; }
    int64_t GetHours() const { return m_nTicks / TICKS_PER_HOUR; }
    int64_t GetMinutes() const { return m_nTicks / TICKS_PER_MINUTE; }
    int64_t GetSeconds() const { return m_nTicks / TICKS_PER_SECOND; }
    int64_t GetMilliseconds() const { return m_nTicks / TICKS_PER_MILLISECOND; }
    int64_t GetMicroseconds() const { return m_nTicks / TICKS_PER_MICROSECOND; }
    int64_t GetNanoseconds() const;
    void GetTimeval(timeval& oTimeval) const;

    // The tick count in decimal.
    std::string ToString() const;

    // Writes and reads in the stream's span format. Reading skips leading
    // white space; a separator that is not where the format puts it, a number
    // too large, or an unknown format fails the stream and leaves the span 0.
    // Formats 1-6 read no sign, so a negative span written in them does not
    // read back.
    void Write(std::ostream& oStream) const;
    void Read(std::istream& oStream);

    CLudTimeSpan operator+(const CLudTimeSpan& oOther) const;
    CLudTimeSpan operator-(const CLudTimeSpan& oOther) const;
    CLudTimeSpan& operator+=(const CLudTimeSpan& oOther);
    CLudTimeSpan& operator-=(const CLudTimeSpan& oOther);
    CLudTimeSpan operator*(int64_t nFactor) const;
    CLudTimeSpan& operator*=(int64_t nFactor);
    // Truncates toward zero; a divisor of 0 leaves the span unchanged.
    CLudTimeSpan operator/(int64_t nDivisor) const;
    CLudTimeSpan& operator/=(int64_t nDivisor);

    bool operator==(const CLudTimeSpan& o) const { return m_nTicks == o.m_nTicks; }
    bool operator!=(const CLudTimeSpan& o) const { return m_nTicks != o.m_nTicks; }
    bool operator<(const CLudTimeSpan& o) const { return m_nTicks < o.m_nTicks; }
    bool operator<=(const CLudTimeSpan& o) const { return m_nTicks <= o.m_nTicks; }
    bool operator>(const CLudTimeSpan& o) const { return m_nTicks > o.m_nTicks; }
    bool operator>=(const CLudTimeSpan& o) const { return m_nTicks >= o.m_nTicks; }

private:
    int64_t m_nTicks = 0;
};

CLudTimeSpan operator*(int64_t nFactor, const CLudTimeSpan& oSpan);

std::ostream& operator<<(std::ostream& oStream, const CLudTimeSpan& oSpan);
std::istream& operator>>(std::istream& oStream, CLudTimeSpan& oSpan);

// Span format of a stream (0 until one is set).
void SetTimeSpanFormat(std::ios_base& oStream, int nFormat);
int GetTimeSpanFormat(std::ios_base& oStream);

// Manipulator form: oStream << SetTimeSpanFormat(3) << oSpan.
struct CLudTimeSpanFormat
{
    int m_nFormat;
};
inline CLudTimeSpanFormat SetTimeSpanFormat(int nFormat)
{
    return CLudTimeSpanFormat{nFormat};
}
std::ostream& operator<<(std::ostream& oStream, CLudTimeSpanFormat oFormat);
std::istream& operator>>(std::istream& oStream, CLudTimeSpanFormat oFormat);

// Text of a span in a format, and back; FromString is true when the text
// read without failing the stream.
std::string ToString(const CLudTimeSpan& oSpan, int nFormat);
bool FromString(CLudTimeSpan& oSpan, const std::string& strText, int nFormat);
