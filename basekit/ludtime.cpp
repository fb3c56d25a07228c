// Time stamps: calendar conversion, arithmetic and the twelve text formats.
#include "ludtime.h"

#include <time.h>

#include <sstream>

#include "ludstreamhelpers.h"

namespace
{
// Local names for the span units, which all the tick arithmetic below uses.
constexpr uint64_t TICKS_PER_DAY = CLudTimeSpan::TICKS_PER_DAY;
constexpr uint64_t TICKS_PER_HOUR = CLudTimeSpan::TICKS_PER_HOUR;
constexpr uint64_t TICKS_PER_MINUTE = CLudTimeSpan::TICKS_PER_MINUTE;
constexpr uint64_t TICKS_PER_SECOND = CLudTimeSpan::TICKS_PER_SECOND;
constexpr uint64_t TICKS_PER_MILLISECOND = CLudTimeSpan::TICKS_PER_MILLISECOND;
constexpr uint64_t TICKS_PER_MICROSECOND = CLudTimeSpan::TICKS_PER_MICROSECOND;

// Any year above this lies beyond MAX_DAY; it keeps the day arithmetic small.
constexpr uint32_t YEAR_BEYOND_RANGE = 6000;

// Codes of the format rows.
enum ECode : uint8_t
{
    // Codes 0 to 9 name the fields and also index g_aFieldWidths and the field arrays of Write and
    // Read. C_END closes a row, and the remaining codes are separators.
    C_DAY = 0,
    C_MONTH = 1,
    C_YEAR = 2,
    C_YEAR2 = 3,
    C_HOUR = 4,
    C_MINUTE = 5,
    C_SECOND = 6,
    C_MILLI = 7,
    C_MICRO = 8,
    C_NANO = 9,
    C_DOT = 10,
    C_SLASH = 11,
    C_COLON = 12,
    C_NONDIGIT = 13,
    C_BLANK = 14,
    C_END = 15,
    C_DASH = 16,
};

// Rows of up to 17 codes; the extra slot keeps every row ended by C_END.
const uint8_t g_aFormatRows[CLudTime::FORMAT_COUNT][18] = {
    {0, 10, 1, 10, 2, 14, 4, 12, 5, 12, 6, 10, 7, 15},
    {0, 10, 1, 10, 2, 14, 4, 12, 5, 12, 6, 15},
    {0, 10, 1, 10, 2, 15},
    {0, 10, 1, 10, 2, 14, 4, 12, 5, 12, 6, 10, 7, 10, 8, 15},
    {0, 10, 1, 10, 2, 14, 4, 12, 5, 12, 6, 10, 7, 10, 8, 10, 9, 15},
    {4, 12, 5, 12, 6, 15},
    {1, 11, 0, 11, 2, 14, 4, 12, 5, 12, 6, 15},
    {1, 11, 0, 11, 2, 14, 15},
    {2, 16, 1, 16, 0, 14, 15},
    {4, 12, 5, 12, 6, 10, 7, 15},
    {2, 16, 1, 16, 0, 14, 4, 12, 5, 12, 6, 10, 7, 15},
    {0, 14, 1, 14, 3, 14, 4, 12, 5, 12, 6, 15},
};

// Month names, used only by the mail format.
const char* const g_apszMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Field order of the codes 0..9 and their widths.
const int g_aFieldWidths[10] = {2, 2, 4, 2, 2, 2, 2, 3, 3, 3};

// One iword slot, allocated once on first use, holds the time format of every stream. A stream
// that was never given a format reads 0 there, which is the first format.
int TimeFormatIndex()
{
    static const int s_nIndex = std::ios_base::xalloc();
    return s_nIndex;
}

int64_t WrapAdd(int64_t a, int64_t b)
{
    // Adds as unsigned, so an overflow wraps modulo 2^64 instead of being undefined signed
    // overflow.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t WrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

uint32_t ClampUnsigned(int32_t nValue, uint32_t nLow, uint32_t nHigh)
{
    // A negative value turns into a large unsigned one and clamps to nHigh: -1 with a range of 0
    // to 23 gives 23.
    const uint32_t nUnsigned = static_cast<uint32_t>(nValue);
    return nUnsigned < nLow ? nLow : (nUnsigned > nHigh ? nHigh : nUnsigned);
}

bool InRange(int32_t nValue, uint32_t nLow, uint32_t nHigh)
{
    // Negative values fail the same way, since they become larger than any bound used here.
    const uint32_t nUnsigned = static_cast<uint32_t>(nValue);
    return nUnsigned >= nLow && nUnsigned <= nHigh;
}

// White space between fields; the end of the text is no error here.
void SkipWhiteSpace(std::istream& oStream)
{
    if (oStream.good())
    {
        oStream >> std::ws;
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Calendar

bool CLudTime::IsLeapYear(int32_t nYear)
{
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    return nYear % 4 == 0 && (nYear % 100 != 0 || nYear % 400 == 0);
}

int64_t CLudTime::GetLeapDaysBefore(int32_t nYear)
{
    const int64_t nY = nYear;
    // Counts the leap years in 0 to nYear - 1, with year 0 included. For 2000 this gives 500 + 4 -
    // 19 = 485.
    return (nY + 3) / 4 + (nY - 1) / 400 - (nY - 1) / 100;
}

int32_t CLudTime::GetDaysInMonth(int32_t nYear, int32_t nMonth)
{
    static const int32_t s_aDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (nMonth < 1 || nMonth > 12)
    {
        // Returns 0 for a month outside 1 to 12, which makes the callers' day range checks fail.
        return 0;
    }
    return nMonth == 2 && IsLeapYear(nYear) ? 29 : s_aDays[nMonth - 1];
}

int64_t CLudTime::GetDayNumber(int32_t nYear, int32_t nMonth, int32_t nDay)
{
    static const int32_t s_aDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Only the month is clamped; a day beyond the month's length runs on into the next month's
    // numbers.
    const int32_t nClampedMonth = nMonth < 1 ? 1 : (nMonth > 12 ? 12 : nMonth);
    // Day 0 is 01.01.0000, so 01.01.1970 gives 1970 * 365 + 478 leap days = 719528.
    int64_t nDays = static_cast<int64_t>(nYear) * 365 + GetLeapDaysBefore(nYear) +
                    s_aDaysBefore[nClampedMonth - 1] + static_cast<int64_t>(nDay) - 1;
    // The leap day counts only from March of a leap year on.
    if (nClampedMonth > 2 && IsLeapYear(nYear))
    {
        ++nDays;
    }
    return nDays;
}

void CLudTime::SplitDayNumber(int64_t nDayNumber, int32_t& nYear, int32_t& nMonth, int32_t& nDay)
{
    // Bounded so that the year fits its 32 bits.
    constexpr int64_t MAX_SPLIT_DAY = 700000000000;
    // Out-of-range day numbers are clamped, so the split always yields a date.
    if (nDayNumber < 0)
    {
        nDayNumber = 0;
    }
    else if (nDayNumber > MAX_SPLIT_DAY)
    {
        nDayNumber = MAX_SPLIT_DAY;
    }
    // 146,097 days make 400 years; the estimate is off by at most one year.
    int32_t nY = static_cast<int32_t>(nDayNumber * 400 / 146097);
    while (nY > 0 && GetDayNumber(nY, 1, 1) > nDayNumber)
    {
        --nY;
    }
    while (GetDayNumber(nY + 1, 1, 1) <= nDayNumber)
    {
        ++nY;
    }
    int64_t nRest = nDayNumber - GetDayNumber(nY, 1, 1);
    int32_t nM = 1;
    // Capped at 12, so December takes whatever days remain.
    while (nM < 12 && nRest >= GetDaysInMonth(nY, nM))
    {
        nRest -= GetDaysInMonth(nY, nM);
        ++nM;
    }
    nYear = nY;
    nMonth = nM;
    nDay = static_cast<int32_t>(nRest + 1);
}

// The added 7 keeps a negative remainder positive. Day 719528 has remainder 5, giving (5 + 7 + 5)
// % 7 = 3, a Thursday.
int32_t CLudTime::GetDayOfWeek(int64_t nDayNumber)
{
    // Day 0, 01.01.0000, was a Saturday (5).
    return static_cast<int32_t>(((nDayNumber % 7) + 7 + 5) % 7);
}

// ---------------------------------------------------------------------------
// Construction and the virtual slots

CLudTime::CLudTime(uint64_t nMilliseconds)
    : m_bValid(true)
{
    // Milliseconds become ticks directly with no calendar check, and the time counts as valid.
    m_oTicks.Set(static_cast<int64_t>(nMilliseconds * TICKS_PER_MILLISECOND), true);
}

CLudTime::CLudTime(int32_t nDay, int32_t nMonth, int32_t nYear, int32_t nHour, int32_t nMinute,
                   int32_t nSecond, int32_t nMillisecond, int32_t nMicrosecond, int32_t nNanosecond)
{
    Set(nDay, nMonth, nYear, nHour, nMinute, nSecond, nMillisecond, nMicrosecond, nNanosecond);
}

CLudTime::CLudTime(const std::string& strText, int nFormat)
{
    // Reads through a string stream so the same format rows and Read serve both text and streams.
    std::istringstream oText(strText);
    SetTimeFormat(oText, nFormat);
    Read(oText);
}

uint64_t CLudTime::GetMilliseconds() const
{
    return static_cast<uint64_t>(m_oTicks.GetTicks()) / TICKS_PER_MILLISECOND;
}

int64_t CLudTime::GetTicks() const
{
    return m_oTicks.GetTicks();
}

void CLudTime::SetMilliseconds(uint64_t nMilliseconds)
{
    m_oTicks.Set(static_cast<int64_t>(nMilliseconds * TICKS_PER_MILLISECOND), true);
}

void CLudTime::SetTicks(int64_t nTicks)
{
    m_oTicks.Set(nTicks, true);
}

void CLudTime::Set(int32_t nDay, int32_t nMonth, int32_t nYear, int32_t nHour, int32_t nMinute,
                   int32_t nSecond, int32_t nMillisecond, int32_t nMicrosecond, int32_t nNanosecond)
{
    const uint32_t nYearUnsigned = static_cast<uint32_t>(nYear);
    // A negative year wraps to a large unsigned value and becomes 6000, which lies beyond MAX_DAY,
    // so it ends up clamped and invalid.
    const int32_t nClampedYear = static_cast<int32_t>(
        nYearUnsigned > YEAR_BEYOND_RANGE ? YEAR_BEYOND_RANGE : nYearUnsigned);
    const int32_t nClampedMonth = static_cast<int32_t>(ClampUnsigned(nMonth, 1, 12));
    const uint32_t nMonthDays =
        static_cast<uint32_t>(GetDaysInMonth(nClampedYear, nClampedMonth));
    // The day is clamped to the clamped month's length: 31 in April becomes 30.
    const int32_t nClampedDay = static_cast<int32_t>(ClampUnsigned(nDay, 1, nMonthDays));

    int64_t nDayNumber = GetDayNumber(nClampedYear, nClampedMonth, nClampedDay);
    // Later dates are pinned to MAX_DAY and reported invalid through bInRange.
    const bool bInRange = nDayNumber <= MAX_DAY;
    if (!bInRange)
    {
        nDayNumber = MAX_DAY;
    }
    // Each clamped field adds its ticks. Nanoseconds go in as tens, so 999 adds 99 ticks.
    const uint64_t nTicks = static_cast<uint64_t>(nDayNumber) * TICKS_PER_DAY +
                            ClampUnsigned(nHour, 0, 23) * TICKS_PER_HOUR +
                            ClampUnsigned(nMinute, 0, 59) * TICKS_PER_MINUTE +
                            ClampUnsigned(nSecond, 0, 59) * TICKS_PER_SECOND +
                            ClampUnsigned(nMillisecond, 0, 999) * TICKS_PER_MILLISECOND +
                            ClampUnsigned(nMicrosecond, 0, 999) * TICKS_PER_MICROSECOND +
                            ClampUnsigned(nNanosecond, 0, 999) / 10;
    SetTicks(static_cast<int64_t>(nTicks));

    // Validity is judged on the values as given, so a clamped time is stored but marked invalid.
    // For example, 31.04. is stored as 30.04. and m_bValid is false.
    m_bValid = bInRange && InRange(nMonth, 1, 12) &&
               InRange(nDay, 1, static_cast<uint32_t>(GetDaysInMonth(nYear, nMonth))) &&
               InRange(nHour, 0, 23) && InRange(nMinute, 0, 59) && InRange(nSecond, 0, 59) &&
               InRange(nMillisecond, 0, 999) && InRange(nMicrosecond, 0, 999) &&
               InRange(nNanosecond, 0, 999);
}

CLudTime CLudTime::Now()
{
    timespec oNow{};
    clock_gettime(CLOCK_REALTIME, &oNow);
    // Sub-microsecond digits of the clock are dropped.
    const int64_t nMicroseconds = oNow.tv_nsec / 1000;
    CLudTime oTime;
    // Seconds since 1970 are counted on from TICKS_1970, so Now lands on the same scale as the
    // calendar.
    oTime.m_oTicks.Set(WrapAdd(WrapAdd(TICKS_1970, static_cast<int64_t>(oNow.tv_sec) *
                                                       CLudTimeSpan::TICKS_PER_SECOND),
                               nMicroseconds * CLudTimeSpan::TICKS_PER_MICROSECOND),
                       true);
    return oTime;
}

// ---------------------------------------------------------------------------
// Calendar getters: date from GetTicks, time of day from GetMilliseconds.

int32_t CLudTime::GetYear() const
{
    int32_t nYear = 0, nMonth = 0, nDay = 0;
    // Each getter splits the day number anew, so reading year, month and day together repeats that
    // work three times.
    SplitDayNumber(static_cast<int64_t>(static_cast<uint64_t>(GetTicks()) / TICKS_PER_DAY), nYear,
                   nMonth, nDay);
    return nYear;
}

int32_t CLudTime::GetMonth() const
{
    int32_t nYear = 0, nMonth = 0, nDay = 0;
    SplitDayNumber(static_cast<int64_t>(static_cast<uint64_t>(GetTicks()) / TICKS_PER_DAY), nYear,
                   nMonth, nDay);
    return nMonth;
}

int32_t CLudTime::GetDay() const
{
    int32_t nYear = 0, nMonth = 0, nDay = 0;
    SplitDayNumber(static_cast<int64_t>(static_cast<uint64_t>(GetTicks()) / TICKS_PER_DAY), nYear,
                   nMonth, nDay);
    return nDay;
}

int32_t CLudTime::GetHour() const
{
    // The time of day comes from the millisecond count: 3600000 ms make an hour, taken modulo 24.
    return static_cast<int32_t>(GetMilliseconds() / 3600000 % 24);
}

int32_t CLudTime::GetMinute() const
{
    return static_cast<int32_t>(GetMilliseconds() / 60000 % 60);
}

int32_t CLudTime::GetSecond() const
{
    return static_cast<int32_t>(GetMilliseconds() / 1000 % 60);
}

int32_t CLudTime::GetMillisecond() const
{
    return static_cast<int32_t>(GetMilliseconds() % 1000);
}

int32_t CLudTime::GetMicrosecond() const
{
    // The microsecond digits within the current millisecond.
    return static_cast<int32_t>(static_cast<uint64_t>(GetTicks()) / TICKS_PER_MICROSECOND % 1000);
}

int32_t CLudTime::GetNanosecond() const
{
    // The last two digits of the tick count, times 10, so nanoseconds come in steps of 10.
    return static_cast<int32_t>(static_cast<uint64_t>(GetTicks()) % 100 * 10);
}

uint64_t CLudTime::GetMicroseconds() const
{
    return static_cast<uint64_t>(GetTicks()) / TICKS_PER_MICROSECOND;
}

int32_t CLudTime::GetMonthIndex() const
{
    // Months counted from year 0: March 2024 gives 2024 * 12 + 3 = 24291.
    return GetYear() * 12 + GetMonth();
}

int32_t CLudTime::GetDayOfWeek() const
{
    return GetDayOfWeek(static_cast<int64_t>(static_cast<uint64_t>(GetTicks()) / TICKS_PER_DAY));
}

// ---------------------------------------------------------------------------
// Moving the point

int64_t CLudTime::GetReadingOffset() const
{
    // How far GetTicks lies from the stored count. With the GetTicks shown here both agree and the
    // offset is 0.
    return WrapSub(GetTicks(), m_oTicks.GetTicks());
}

void CLudTime::SetReading(int64_t nTicks)
{
    // Stores nTicks minus the offset, so that GetTicks afterwards returns nTicks.
    SetTicks(WrapSub(nTicks, GetReadingOffset()));
}

void CLudTime::Truncate(int nUnit)
{
    const uint64_t nTicks = static_cast<uint64_t>(GetTicks());
    uint64_t nResult = 0;
    // Year and month go through the calendar because their lengths vary; the smaller units are cut
    // with a modulo.
    switch (nUnit)
    {
        case YEAR:
        case MONTH:
        {
            int32_t nYear = 0, nMonth = 0, nDay = 0;
            SplitDayNumber(static_cast<int64_t>(nTicks / TICKS_PER_DAY), nYear, nMonth, nDay);
            nResult = static_cast<uint64_t>(GetDayNumber(nYear, nUnit == YEAR ? 1 : nMonth, 1)) *
                      TICKS_PER_DAY;
            break;
        }
        case DAY:
            nResult = nTicks - nTicks % TICKS_PER_DAY;
            break;
        case HOUR:
            nResult = nTicks - nTicks % TICKS_PER_HOUR;
            break;
        case MINUTE:
            nResult = nTicks - nTicks % TICKS_PER_MINUTE;
            break;
        case SECOND:
            nResult = nTicks - nTicks % TICKS_PER_SECOND;
            break;
        default:
            // An unknown unit leaves the time as it is.
            return;
    }
    // The cut value is a reading, so it goes back through SetReading.
    SetReading(static_cast<int64_t>(nResult));
}

void CLudTime::Move(int nSign, int32_t nDays, int32_t nHours, int32_t nMinutes, int32_t nSeconds,
                    int32_t nMilliseconds, int32_t nMicroseconds, int32_t nNanoseconds)
{
    // 128 bits hold every sum of 32-bit fields times their units exactly.
    using Wide = __int128;
    // Negative fields are allowed and move the time the other way.
    const Wide nDelta = Wide{nDays} * Wide{CLudTimeSpan::TICKS_PER_DAY} +
                        Wide{nHours} * Wide{CLudTimeSpan::TICKS_PER_HOUR} +
                        Wide{nMinutes} * Wide{CLudTimeSpan::TICKS_PER_MINUTE} +
                        Wide{nSeconds} * Wide{CLudTimeSpan::TICKS_PER_SECOND} +
                        Wide{nMilliseconds} * Wide{CLudTimeSpan::TICKS_PER_MILLISECOND} +
                        Wide{nMicroseconds} * Wide{CLudTimeSpan::TICKS_PER_MICROSECOND} +
                        Wide{nNanoseconds / 10};
    // The last tick of MAX_DAY, the largest count a move may reach.
    const Wide nMaxTicks = Wide{MAX_DAY + 1} * Wide{CLudTimeSpan::TICKS_PER_DAY} - 1;
    Wide nResult = Wide{static_cast<uint64_t>(GetTicks())} + (nSign < 0 ? -nDelta : nDelta);
    // A move past either end stops there and marks the time invalid. A move inside the range
    // leaves the flag as it was.
    if (nResult < 0)
    {
        nResult = 0;
        m_bValid = false;
    }
    else if (nResult > nMaxTicks)
    {
        nResult = nMaxTicks;
        m_bValid = false;
    }
    SetReading(static_cast<int64_t>(static_cast<uint64_t>(nResult)));
}

void CLudTime::Add(int32_t nDays, int32_t nHours, int32_t nMinutes, int32_t nSeconds,
                   int32_t nMilliseconds, int32_t nMicroseconds, int32_t nNanoseconds)
{
    Move(1, nDays, nHours, nMinutes, nSeconds, nMilliseconds, nMicroseconds, nNanoseconds);
}

void CLudTime::Subtract(int32_t nDays, int32_t nHours, int32_t nMinutes, int32_t nSeconds,
                        int32_t nMilliseconds, int32_t nMicroseconds, int32_t nNanoseconds)
{
    Move(-1, nDays, nHours, nMinutes, nSeconds, nMilliseconds, nMicroseconds, nNanoseconds);
}

CLudTime CLudTime::operator+(const CLudTimeSpan& oSpan) const
{
    CLudTime oResult;
    // Writes the stored count of a fresh object directly, whereas += goes through SetReading.
    oResult.m_oTicks.Set(WrapAdd(GetTicks(), oSpan.GetTicks()), true);
    return oResult;
}

CLudTime CLudTime::operator-(const CLudTimeSpan& oSpan) const
{
    CLudTime oResult;
    oResult.m_oTicks.Set(WrapSub(GetTicks(), oSpan.GetTicks()), true);
    return oResult;
}

CLudTime& CLudTime::operator+=(const CLudTimeSpan& oSpan)
{
    SetReading(WrapAdd(GetTicks(), oSpan.GetTicks()));
    return *this;
}

CLudTime& CLudTime::operator-=(const CLudTimeSpan& oSpan)
{
    SetReading(WrapSub(GetTicks(), oSpan.GetTicks()));
    return *this;
}

CLudTimeSpan operator-(const CLudTime& oA, const CLudTime& oB)
{
    CLudTimeSpan oSpan;
    // The span is negative when oB is later than oA; the unsigned subtraction keeps that well
    // defined.
    oSpan.Set(WrapSub(oA.GetTicks(), oB.GetTicks()), true);
    return oSpan;
}

void CLudTime::GetTimeval(timeval& oTimeval) const
{
    CLudTime oEpoch;
    oEpoch.SetTicks(TICKS_1970);
    // Microseconds since 1970, split into seconds and the remainder.
    const int64_t nMicroseconds = (*this - oEpoch).GetMicroseconds();
    oTimeval.tv_sec = static_cast<time_t>(nMicroseconds / 1000000);
    oTimeval.tv_usec = static_cast<suseconds_t>(nMicroseconds % 1000000);
}

// ---------------------------------------------------------------------------
// Text

void CLudTime::Write(std::ostream& oStream) const
{
    const int nFormat = GetTimeFormat(oStream);
    // An unknown format writes nothing and leaves the stream state alone.
    if (nFormat < 0 || nFormat >= FORMAT_COUNT)
    {
        return;
    }
    const uint64_t nTicks = static_cast<uint64_t>(GetTicks());
    const uint64_t nMilliseconds = GetMilliseconds();
    int32_t nYear = 0, nMonth = 0, nDay = 0;
    SplitDayNumber(static_cast<int64_t>(nTicks / TICKS_PER_DAY), nYear, nMonth, nDay);
    // Indexed by the codes 0 to 9, so a row's code picks its field directly.
    const uint64_t aFields[10] = {
        static_cast<uint64_t>(nDay),
        static_cast<uint64_t>(nMonth),
        static_cast<uint64_t>(nYear),
        static_cast<uint64_t>(nYear % 100),
        nMilliseconds / 3600000 % 24,
        nMilliseconds / 60000 % 60,
        nMilliseconds / 1000 % 60,
        nMilliseconds % 1000,
        nTicks / TICKS_PER_MICROSECOND % 1000,
        nTicks % 100 * 10,
    };

    std::string strText;
    if (nFormat == FORMAT_MAIL)
    {
        // The zone is what the reading adds to the stored UTC count.
        const int64_t nZoneHours = GetReadingOffset() / CLudTimeSpan::TICKS_PER_HOUR;
        // Whole hours only: the minutes of the zone are always written as 00.
        const uint64_t nZoneMagnitude = nZoneHours < 0 ? 0 - static_cast<uint64_t>(nZoneHours)
                                                       : static_cast<uint64_t>(nZoneHours);
        // Day, month name, two-digit year, hour and minute, then the zone sign and hours.
        strText = FormatDigits(aFields[C_DAY]) + ' ' + g_apszMonthNames[nMonth - 1] + ' ' +
                  FormatDigits(aFields[C_YEAR2], 2) + ' ' + FormatDigits(aFields[C_HOUR], 2) +
                  ':' + FormatDigits(aFields[C_MINUTE], 2) + ' ' + (nZoneHours < 0 ? '-' : '+') +
                  FormatDigits(nZoneMagnitude, 2) + "00";
        oStream << strText;
        oStream.fill('0');
        oStream.flush();
        return;
    }
    // The loop stops at C_END, so the zero-filled slots after it, which would read as C_DAY, are
    // never used.
    for (const uint8_t nCode : g_aFormatRows[nFormat])
    {
        if (nCode == C_END)
        {
            break;
        }
        switch (nCode)
        {
            case C_DOT:
                strText += '.';
                break;
            case C_SLASH:
                strText += '/';
                break;
            case C_COLON:
                strText += ':';
                break;
            case C_BLANK:
                strText += ' ';
                break;
            case C_DASH:
                strText += '-';
                break;
            case C_NONDIGIT:
                break;
            default:
                // A field code writes its value at the width listed for it in g_aFieldWidths.
                strText += FormatDigits(aFields[nCode], g_aFieldWidths[nCode]);
                break;
        }
    }
    oStream << strText;
    oStream.fill('0');
}

void CLudTime::Read(std::istream& oStream)
{
    SkipWhiteSpace(oStream);
    const int nFormat = GetTimeFormat(oStream);
    if (nFormat < 0 || nFormat >= FORMAT_COUNT)
    {
        // Without a format the text cannot become a time stamp.
        oStream.setstate(std::ios_base::failbit);
        m_bValid = false;
        return;
    }
    // Fields that a row lacks stay 0. Set clamps a 0 day or month to 1 and marks the time invalid.
    int32_t aFields[10] = {};
    for (const uint8_t nCode : g_aFormatRows[nFormat])
    {
        if (nCode == C_END)
        {
            break;
        }
        switch (nCode)
        {
            case C_DOT:
                ExpectChar(oStream, '.', false);
                break;
            case C_SLASH:
                ExpectChar(oStream, '/', false);
                break;
            case C_COLON:
                ExpectChar(oStream, ':', false);
                break;
            case C_DASH:
                ExpectChar(oStream, '-', false);
                break;
            case C_BLANK:
                // A blank in the row accepts any run of white space, including none.
                SkipWhiteSpace(oStream);
                break;
            case C_NONDIGIT:
                SkipNonDigit(oStream);
                break;
            default:
            {
                int nCount = 0;
                // Each field is read with the width listed for it.
                aFields[nCode] =
                    static_cast<int32_t>(ReadDigits(oStream, g_aFieldWidths[nCode], nCount, false));
                break;
            }
        }
    }
    // The four-digit year holds unless the row has a two-digit one.
    int32_t nYear = aFields[C_YEAR];
    for (const uint8_t nCode : g_aFormatRows[nFormat])
    {
        if (nCode == C_YEAR2)
        {
            // Two-digit years pivot at 46: 45 reads as 2045, and 46 as 1946.
            nYear = aFields[C_YEAR2] < 46 ? 2000 + aFields[C_YEAR2] : 1900 + aFields[C_YEAR2];
        }
        if (nCode == C_END)
        {
            break;
        }
    }
    // Set clamps what is out of range and judges validity; a failed stream overrides that
    // judgement below.
    Set(aFields[C_DAY], aFields[C_MONTH], nYear, aFields[C_HOUR], aFields[C_MINUTE],
        aFields[C_SECOND], aFields[C_MILLI], aFields[C_MICRO], aFields[C_NANO]);
    if (oStream.fail())
    {
        m_bValid = false;
    }
}

std::string CLudTime::ToString(int nFormat) const
{
    std::ostringstream oText;
    // Formats through a string stream with nFormat set, so Write sees it as on any other stream.
    SetTimeFormat(oText, nFormat);
    Write(oText);
    return oText.str();
}

std::ostream& operator<<(std::ostream& oStream, const CLudTime& oTime)
{
    oTime.Write(oStream);
    return oStream;
}

std::istream& operator>>(std::istream& oStream, CLudTime& oTime)
{
    oTime.Read(oStream);
    return oStream;
}

void SetTimeFormat(std::ios_base& oStream, int nFormat)
{
    // The format stays with the stream until changed, for every later time written or read there.
    oStream.iword(TimeFormatIndex()) = nFormat;
}

int GetTimeFormat(std::ios_base& oStream)
{
    return static_cast<int>(oStream.iword(TimeFormatIndex()));
}

std::ostream& operator<<(std::ostream& oStream, CLudTimeFormat oFormat)
{
    // Only sets the format; nothing is written.
    SetTimeFormat(oStream, oFormat.m_nFormat);
    return oStream;
}

std::istream& operator>>(std::istream& oStream, CLudTimeFormat oFormat)
{
    SetTimeFormat(oStream, oFormat.m_nFormat);
    return oStream;
}

std::string ToString(const CLudTime& oTime, int nFormat)
{
    return oTime.ToString(nFormat);
}

bool FromString(CLudTime& oTime, const std::string& strText, int nFormat)
{
    std::istringstream oText(strText);
    SetTimeFormat(oText, nFormat);
    oTime.Read(oText);
    // True when the stream has not failed. A time that Set judged invalid still returns true as
    // long as the text was read.
    return !oText.fail();
}
