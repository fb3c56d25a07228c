// Time span arithmetic and its text formats.
#include "ludtimespan.h"

#include <sstream>

#include "ludstreamhelpers.h"

namespace
{
// Two's complement arithmetic without undefined overflow.
int64_t WrapAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t WrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

int64_t WrapMul(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

int SpanFormatIndex()
{
    static const int s_nIndex = std::ios_base::xalloc();
    return s_nIndex;
}

// Number of ticks of nCount units, or false when it does not fit.
bool CheckedTicks(int64_t nCount, int64_t nTicksPerUnit, int64_t& nTicks)
{
    return !__builtin_mul_overflow(nCount, nTicksPerUnit, &nTicks);
}
}  // namespace

// Milliseconds become ticks by a wrapping multiply, so a count too large for 64 bits gives a
// wrapped span rather than an error.
CLudTimeSpan::CLudTimeSpan(int64_t nMilliseconds)
    : m_nTicks(WrapMul(nMilliseconds, TICKS_PER_MILLISECOND))
{
}

// Nanoseconds become ticks by dividing by 10 and truncating toward zero, so 15 ns gives 1 tick and
// -15 ns gives -1; the three parts are summed with wrapping.
CLudTimeSpan::CLudTimeSpan(int64_t nMilliseconds, int64_t nMicroseconds, int64_t nNanoseconds)
    : m_nTicks(WrapAdd(WrapAdd(WrapMul(nMilliseconds, TICKS_PER_MILLISECOND),
                               WrapMul(nMicroseconds, TICKS_PER_MICROSECOND)),
                       nNanoseconds / 10))
{
}

// Fields need not be normalised or share a sign: 1 hour and 90 minutes simply add up, and a
// negative field subtracts. Each field is widened, scaled and added with wrapping, and the
// nanoseconds are truncated to whole ticks as in the millisecond constructor.
CLudTimeSpan::CLudTimeSpan(int32_t nDays, int32_t nHours, int32_t nMinutes, int32_t nSeconds,
                           int32_t nMilliseconds, int32_t nMicroseconds, int32_t nNanoseconds)
{
    int64_t nTicks = WrapMul(nDays, TICKS_PER_DAY);
    nTicks = WrapAdd(nTicks, WrapMul(nHours, TICKS_PER_HOUR));
    nTicks = WrapAdd(nTicks, WrapMul(nMinutes, TICKS_PER_MINUTE));
    nTicks = WrapAdd(nTicks, WrapMul(nSeconds, TICKS_PER_SECOND));
    nTicks = WrapAdd(nTicks, WrapMul(nMilliseconds, TICKS_PER_MILLISECOND));
    nTicks = WrapAdd(nTicks, WrapMul(nMicroseconds, TICKS_PER_MICROSECOND));
    m_nTicks = WrapAdd(nTicks, nNanoseconds / 10);
}

// bRaw chooses whether nValue is already a tick count or a number of milliseconds to scale.
void CLudTimeSpan::Set(int64_t nValue, bool bRaw)
{
    m_nTicks = bRaw ? nValue : WrapMul(nValue, TICKS_PER_MILLISECOND);
}

void CLudTimeSpan::Truncate(int nUnit)
{
    static const int64_t s_aUnitTicks[] = {TICKS_PER_DAY, TICKS_PER_HOUR, TICKS_PER_MINUTE,
                                           TICKS_PER_SECOND};
    // Units outside this range leave the span unchanged.
    if (nUnit >= DAY && nUnit <= SECOND)
    {
        // The remainder truncates toward zero, so a negative span moves up: -90 minutes truncated
        // to hours gives -60 minutes.
        m_nTicks -= m_nTicks % s_aUnitTicks[nUnit];
    }
}

int64_t CLudTimeSpan::GetNanoseconds() const
{
    // Ticks are 10 ns each, so this multiplies by 10; spans beyond about a tenth of the 64-bit
    // range wrap.
    return WrapMul(m_nTicks, 10);
}

void CLudTimeSpan::GetTimeval(timeval& oTimeval) const
{
    // Division and remainder truncate toward zero, so for -1.5 s both fields come out negative:
    // tv_sec -1 and tv_usec -500000.
    const int64_t nMicroseconds = GetMicroseconds();
    oTimeval.tv_sec = static_cast<time_t>(nMicroseconds / 1000000);
    oTimeval.tv_usec = static_cast<suseconds_t>(nMicroseconds % 1000000);
}

std::string CLudTimeSpan::ToString() const
{
    std::ostringstream oText;
    // The text is the raw tick count, not a span format from the stream.
    WriteInt64(oText, m_nTicks);
    return oText.str();
}

CLudTimeSpan CLudTimeSpan::operator+(const CLudTimeSpan& oOther) const
{
    CLudTimeSpan oResult(*this);
    return oResult += oOther;
}

CLudTimeSpan CLudTimeSpan::operator-(const CLudTimeSpan& oOther) const
{
    CLudTimeSpan oResult(*this);
    return oResult -= oOther;
}

CLudTimeSpan& CLudTimeSpan::operator+=(const CLudTimeSpan& oOther)
{
    m_nTicks = WrapAdd(m_nTicks, oOther.m_nTicks);
    return *this;
}

CLudTimeSpan& CLudTimeSpan::operator-=(const CLudTimeSpan& oOther)
{
    m_nTicks = WrapSub(m_nTicks, oOther.m_nTicks);
    return *this;
}

CLudTimeSpan CLudTimeSpan::operator*(int64_t nFactor) const
{
    CLudTimeSpan oResult(*this);
    return oResult *= nFactor;
}

CLudTimeSpan& CLudTimeSpan::operator*=(int64_t nFactor)
{
    m_nTicks = WrapMul(m_nTicks, nFactor);
    return *this;
}

CLudTimeSpan CLudTimeSpan::operator/(int64_t nDivisor) const
{
    CLudTimeSpan oResult(*this);
    return oResult /= nDivisor;
}

CLudTimeSpan& CLudTimeSpan::operator/=(int64_t nDivisor)
{
    // Division by zero leaves the span as it is; every other divisor truncates toward zero.
    if (nDivisor == -1)
    {
        // The one quotient that can overflow: the smallest count divided by -1.
        m_nTicks = WrapSub(0, m_nTicks);
    }
    else if (nDivisor != 0)
    {
        m_nTicks /= nDivisor;
    }
    return *this;
}

CLudTimeSpan operator*(int64_t nFactor, const CLudTimeSpan& oSpan)
{
    return oSpan * nFactor;
}

void CLudTimeSpan::Write(std::ostream& oStream) const
{
    const int nFormat = GetTimeSpanFormat(oStream);
    // Fields come from the magnitude; unsigned, since the smallest count has no
    // positive counterpart.
    const uint64_t nMagnitude = m_nTicks < 0 ? 0 - static_cast<uint64_t>(m_nTicks)
                                             : static_cast<uint64_t>(m_nTicks);
    const uint64_t nTicksPerHour = TICKS_PER_HOUR;
    std::string strText = m_nTicks < 0 ? "-" : "";
    // The formats from FORMAT_HM to FORMAT_HMS_NS are ordered so that each higher value adds one
    // more field, which is why plain comparisons select the fields.
    if (nFormat >= FORMAT_HM && nFormat <= FORMAT_HMS_NS)
    {
        // Hours are not wrapped into days and have no fixed width, so 26 h 5 min 3 s in FORMAT_HMS
        // is written as 26:05:03.
        strText += FormatDigits(nMagnitude / nTicksPerHour);
        strText += ':' + FormatDigits(nMagnitude / TICKS_PER_MINUTE % 60, 2);
        if (nFormat >= FORMAT_HMS)
        {
            strText += ':' + FormatDigits(nMagnitude / TICKS_PER_SECOND % 60, 2);
        }
        if (nFormat >= FORMAT_HMS_MS)
        {
            strText += '.' + FormatDigits(nMagnitude / TICKS_PER_MILLISECOND % 1000, 3);
        }
        if (nFormat >= FORMAT_HMS_US)
        {
            strText += '.' + FormatDigits(nMagnitude / TICKS_PER_MICROSECOND % 1000, 3);
        }
        if (nFormat >= FORMAT_HMS_NS)
        {
            // A tick is 10 ns, so the nanosecond field comes from the last two tick digits: ticks
            // ending in 37 give 370.
            strText += '.' + FormatDigits(nMagnitude % 100 * 10, 3);
        }
    }
    else if (nFormat == FORMAT_MILLISECONDS)
    {
        strText += FormatDigits(nMagnitude / TICKS_PER_MILLISECOND);
    }
    else if (nFormat == FORMAT_DAYS_HMS)
    {
        strText += FormatDigits(nMagnitude / TICKS_PER_DAY);
        strText += '#' + FormatDigits(nMagnitude / nTicksPerHour % 24, 2);
        strText += ':' + FormatDigits(nMagnitude / TICKS_PER_MINUTE % 60, 2);
        strText += ':' + FormatDigits(nMagnitude / TICKS_PER_SECOND % 60, 2);
    }
    else if (nFormat == FORMAT_MICROSECONDS)
    {
        strText += FormatDigits(nMagnitude / TICKS_PER_MICROSECOND);
    }
    else
    {
        // An unknown format writes a fixed marker text in place of a value, after any minus sign.
        strText += "Fehler ";
    }
    oStream << strText;
    oStream.fill('0');
}

void CLudTimeSpan::Read(std::istream& oStream)
{
    // The span is zeroed first, so every failed read leaves a zero span.
    m_nTicks = 0;
    const std::istream::sentry oSentry(oStream);
    if (!oSentry)
    {
        return;
    }
    const int nFormat = GetTimeSpanFormat(oStream);
    if (nFormat == FORMAT_MILLISECONDS || nFormat == FORMAT_MICROSECONDS)
    {
        // In the two count formats the text is a plain signed number. Scaling it to ticks is
        // checked, so a count too large for 64 bits fails the stream instead of wrapping.
        const int64_t nCount = ReadInt64(oStream);
        const int64_t nUnit =
            nFormat == FORMAT_MILLISECONDS ? TICKS_PER_MILLISECOND : TICKS_PER_MICROSECOND;
        int64_t nTicks = 0;
        if (oStream.fail() || !CheckedTicks(nCount, nUnit, nTicks))
        {
            oStream.setstate(std::ios_base::failbit);
            return;
        }
        m_nTicks = nTicks;
        return;
    }
    if (nFormat < 0 || nFormat >= FORMAT_COUNT)
    {
        // No format to read by: the text cannot be taken as a span.
        oStream.setstate(std::ios_base::failbit);
        return;
    }

    int nCount = 0;
    int32_t nDays = 0;
    int32_t nMilliseconds = 0;
    int32_t nMicroseconds = 0;
    int32_t nNanoseconds = 0;
    // Days only lead in FORMAT_DAYS_HMS, separated by '#', matching what Write produces.
    if (nFormat == FORMAT_DAYS_HMS)
    {
        nDays = static_cast<int32_t>(ReadDigits(oStream, 4, nCount, false));
        ExpectChar(oStream, '#', true);
    }
    const int32_t nHours = static_cast<int32_t>(ReadDigits(oStream, 2, nCount, false));
    ExpectChar(oStream, ':', true);
    const int32_t nMinutes = static_cast<int32_t>(ReadDigits(oStream, 2, nCount, false));
    int32_t nSeconds = 0;
    if (nFormat != FORMAT_HM)
    {
        ExpectChar(oStream, ':', true);
        nSeconds = static_cast<int32_t>(ReadDigits(oStream, 2, nCount, false));
    }
    // Fractional fields follow the same ordering as in Write: milliseconds for FORMAT_HMS_MS and
    // above, then microseconds, then nanoseconds.
    if (nFormat >= FORMAT_HMS_MS && nFormat <= FORMAT_HMS_NS)
    {
        ExpectChar(oStream, '.', true);
        nMilliseconds = static_cast<int32_t>(ReadDigits(oStream, 3, nCount, false));
    }
    if (nFormat == FORMAT_HMS_US || nFormat == FORMAT_HMS_NS)
    {
        ExpectChar(oStream, '.', true);
        nMicroseconds = static_cast<int32_t>(ReadDigits(oStream, 3, nCount, false));
    }
    if (nFormat == FORMAT_HMS_NS)
    {
        ExpectChar(oStream, '.', true);
        nNanoseconds = static_cast<int32_t>(ReadDigits(oStream, 3, nCount, false));
    }
    // The fields are combined only when no step failed, so a partly read text keeps the zero set
    // above. A read span carries no sign.
    if (!oStream.fail())
    {
        *this = CLudTimeSpan(nDays, nHours, nMinutes, nSeconds, nMilliseconds, nMicroseconds,
                             nNanoseconds);
    }
}

std::ostream& operator<<(std::ostream& oStream, const CLudTimeSpan& oSpan)
{
    oSpan.Write(oStream);
    return oStream;
}

std::istream& operator>>(std::istream& oStream, CLudTimeSpan& oSpan)
{
    oSpan.Read(oStream);
    return oStream;
}

void SetTimeSpanFormat(std::ios_base& oStream, int nFormat)
{
    // The format lives in a per-stream iword slot, so each stream keeps its own and an unset
    // stream reads 0.
    oStream.iword(SpanFormatIndex()) = nFormat;
}

int GetTimeSpanFormat(std::ios_base& oStream)
{
    return static_cast<int>(oStream.iword(SpanFormatIndex()));
}

std::ostream& operator<<(std::ostream& oStream, CLudTimeSpanFormat oFormat)
{
    SetTimeSpanFormat(oStream, oFormat.m_nFormat);
    return oStream;
}

std::istream& operator>>(std::istream& oStream, CLudTimeSpanFormat oFormat)
{
    SetTimeSpanFormat(oStream, oFormat.m_nFormat);
    return oStream;
}

std::string ToString(const CLudTimeSpan& oSpan, int nFormat)
{
    std::ostringstream oText;
    // A fresh stream is used, so the requested format never leaks into other streams.
    SetTimeSpanFormat(oText, nFormat);
    oText << oSpan;
    return oText.str();
}

bool FromString(CLudTimeSpan& oSpan, const std::string& strText, int nFormat)
{
    std::istringstream oText(strText);
    SetTimeSpanFormat(oText, nFormat);
    oText >> oSpan;
    // True means only that the stream did not fail: text left after the span is not checked.
    return !oText.fail();
}
