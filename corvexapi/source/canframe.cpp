// CAN frame record: data and time stamp splitting, time difference, and the
// printed line built in a character buffer.
#include "canframe.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "ludtime.h"
#include "wirebytes.h"

namespace
{
constexpr uint64_t TICKS_PER_DAY = CLudTimeSpan::TICKS_PER_DAY;
constexpr uint64_t TICKS_PER_HOUR = CLudTimeSpan::TICKS_PER_HOUR;
constexpr uint64_t TICKS_PER_MINUTE = CLudTimeSpan::TICKS_PER_MINUTE;
constexpr uint64_t TICKS_PER_SECOND = CLudTimeSpan::TICKS_PER_SECOND;
constexpr uint64_t TICKS_PER_MILLISECOND = CLudTimeSpan::TICKS_PER_MILLISECOND;
constexpr uint64_t TICKS_PER_MICROSECOND = CLudTimeSpan::TICKS_PER_MICROSECOND;

const char kHexDigits[] = "0123456789abcdef";

// Appends to a fixed buffer; what does not fit is dropped.
class CLineWriter
{
public:
    CLineWriter(char* pBuffer, size_t nSize) : m_pBuffer(pBuffer), m_nSize(nSize) {}

    size_t GetLength() const { return m_nLength; }

    void Put(char c)
    {
        if (m_nLength < m_nSize)
        {
            m_pBuffer[m_nLength] = c;
        }
        ++m_nLength;
    }
    void Put(const char* p, size_t nLength)
    {
        if (nLength <= m_nSize - std::min(m_nLength, m_nSize))
        {
            std::memcpy(m_pBuffer + m_nLength, p, nLength);
            m_nLength += nLength;
            return;
        }
        for (size_t i = 0; i < nLength; ++i)
        {
            Put(p[i]);
        }
    }
    void Put(const char* psz)
    {
        while (*psz != '\0')
        {
            Put(*psz++);
        }
    }
    void Repeat(char c, int nCount)
    {
        for (int i = 0; i < nCount; ++i)
        {
            Put(c);
        }
    }
    // Decimal digits, at least nMinWidth of them (filled with cFill in front).
    void Decimal(uint64_t nValue, int nMinWidth, char cFill = '0')
    {
        char aDigits[24];
        int nDigits = 0;
        do
        {
            aDigits[nDigits++] = static_cast<char>('0' + nValue % 10);
            nValue /= 10;
        } while (nValue != 0);
        Repeat(cFill, nMinWidth - nDigits);
        while (nDigits > 0)
        {
            Put(aDigits[--nDigits]);
        }
    }
    // A signed number right-aligned in nWidth characters filled with blanks,
    // as a stream writes it with setw and a blank fill.
    void SignedRight(int32_t nValue, int nWidth)
    {
        const uint64_t nMagnitude = nValue < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(nValue))
                                               : static_cast<uint64_t>(nValue);
        int nDigits = 1;
        for (uint64_t n = nMagnitude; n >= 10; n /= 10)
        {
            ++nDigits;
        }
        Repeat(' ', nWidth - nDigits - (nValue < 0 ? 1 : 0));
        if (nValue < 0)
        {
            Put('-');
        }
        Decimal(nMagnitude, 0);
    }
    // Lower-case hexadecimal digits, at least nMinWidth of them filled with "0".
    void Hex(uint32_t nValue, int nMinWidth)
    {
        char aDigits[8];
        int nDigits = 0;
        do
        {
            aDigits[nDigits++] = kHexDigits[nValue & 0xF];
            nValue >>= 4;
        } while (nValue != 0);
        Repeat('0', nMinWidth - nDigits);
        while (nDigits > 0)
        {
            Put(aDigits[--nDigits]);
        }
    }

private:
    char* m_pBuffer;
    size_t m_nSize;
    size_t m_nLength = 0;
};

// "DD.MM.YYYY HH:MM:SS" of the last local second printed on this thread:
// the frames of a busy bus come by the thousand within one second, so the
// calendar is worked out once per second, not once per frame.
struct SSecondText
{
    static constexpr size_t LENGTH = 19;
    bool m_bValid;
    uint64_t m_nSecond;
    char m_acText[LENGTH];
};
thread_local SSecondText t_oSecondText{};

// "DD.MM.YYYY HH:MM:SS" of a local second (seconds since 01.01.0000).
void PutSecond(CLineWriter& oLine, uint64_t nSecond)
{
    constexpr uint64_t SECONDS_PER_DAY = TICKS_PER_DAY / TICKS_PER_SECOND;
    int32_t nYear = 0, nMonth = 0, nDay = 0;
    CLudTime::SplitDayNumber(static_cast<int64_t>(nSecond / SECONDS_PER_DAY), nYear, nMonth, nDay);
    const uint64_t nOfDay = nSecond % SECONDS_PER_DAY;
    oLine.Decimal(static_cast<uint64_t>(nDay), 2);
    oLine.Put('.');
    oLine.Decimal(static_cast<uint64_t>(nMonth), 2);
    oLine.Put('.');
    oLine.Decimal(static_cast<uint64_t>(nYear), 4);
    oLine.Put(' ');
    oLine.Decimal(nOfDay / 3600, 2);
    oLine.Put(':');
    oLine.Decimal(nOfDay / 60 % 60, 2);
    oLine.Put(':');
    oLine.Decimal(nOfDay % 60, 2);
}

// Time format 0 (DD.MM.YYYY HH:MM:SS.mmm) or, with bMicroseconds, format 3
// (and .uuu), from the reading of the time as CLudTime::Write takes it.
void PutTime(CLineWriter& oLine, const CLudTime& oTime, bool bMicroseconds)
{
    const uint64_t nTicks = static_cast<uint64_t>(oTime.GetTicks());
    const uint64_t nSecond = nTicks / TICKS_PER_SECOND;
    SSecondText& oText = t_oSecondText;
    if (!oText.m_bValid || oText.m_nSecond != nSecond)
    {
        CLineWriter oSlot(oText.m_acText, SSecondText::LENGTH);
        PutSecond(oSlot, nSecond);
        // A year beyond 9999 does not fit the slot; such a second is not kept.
        oText.m_bValid = oSlot.GetLength() == SSecondText::LENGTH;
        oText.m_nSecond = nSecond;
    }
    if (oText.m_bValid)
    {
        oLine.Put(oText.m_acText, SSecondText::LENGTH);
    }
    else
    {
        PutSecond(oLine, nSecond);
    }
    oLine.Put('.');
    oLine.Decimal(nTicks / TICKS_PER_MILLISECOND % 1000, 3);
    if (bMicroseconds)
    {
        oLine.Put('.');
        oLine.Decimal(nTicks / TICKS_PER_MICROSECOND % 1000, 3);
    }
}

// Span format 3 (H:MM:SS.mmm) or, with bMicroseconds, format 4 (and .uuu),
// as CLudTimeSpan::Write writes them.
void PutSpan(CLineWriter& oLine, const CLudTimeSpan& oSpan, bool bMicroseconds)
{
    const int64_t nTicks = oSpan.GetTicks();
    const uint64_t nMagnitude = nTicks < 0 ? 0 - static_cast<uint64_t>(nTicks) : static_cast<uint64_t>(nTicks);
    if (nTicks < 0)
    {
        oLine.Put('-');
    }
    oLine.Decimal(nMagnitude / TICKS_PER_HOUR, 0);
    oLine.Put(':');
    oLine.Decimal(nMagnitude / TICKS_PER_MINUTE % 60, 2);
    oLine.Put(':');
    oLine.Decimal(nMagnitude / TICKS_PER_SECOND % 60, 2);
    oLine.Put('.');
    oLine.Decimal(nMagnitude / TICKS_PER_MILLISECOND % 1000, 3);
    if (bMicroseconds)
    {
        oLine.Put('.');
        oLine.Decimal(nMagnitude / TICKS_PER_MICROSECOND % 1000, 3);
    }
}

int32_t ReadInt32(const uint8_t* p)
{
    return static_cast<int32_t>(WireBytes::GetU32(p));
}
}  // namespace

CCANFrame::CCANFrame() : m_oTime(CLudLocalTime::Now())
{
}

CCANFrame::CCANFrame(int32_t nIdentifier, const void* pData, uint32_t nLength, int32_t nFlags, bool bReceived,
                     bool bShowDiff)
    : m_nIdentifier(nIdentifier),
      m_oTime(CLudLocalTime::Now()),
      m_bShowDiff(bShowDiff ? 1 : 0),
      m_bReceived(bReceived ? 1 : 0),
      m_nFlags(nFlags)
{
    SetData(pData, nLength);
}

void CCANFrame::SetData(const void* pData, uint32_t nLength)
{
    const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
    if (pBytes == nullptr)
    {
        nLength = 0;
    }
    uint32_t nCount = nLength;
    if ((m_nFlags & FLAG_TIMESTAMP) != 0)
    {
        if (nLength >= TIMESTAMP_SIZE)
        {
            nCount = nLength - TIMESTAMP_SIZE;
            SetTime(ReadInt32(pBytes + nCount), ReadInt32(pBytes + nCount + 4));
        }
        else
        {
            nCount = 0;
        }
    }
    if (nCount > static_cast<uint32_t>(MAX_DATA))
    {
        nCount = MAX_DATA;
    }
    if (nCount != 0)
    {
        std::memcpy(m_aData, pBytes, nCount);
    }
    m_nLength = static_cast<int32_t>(nCount);
}

void CCANFrame::SetTime(int32_t nSeconds, int32_t nMicroseconds)
{
    // With a 32-bit time_t the C library may not convert every value; with
    // a 64-bit one every 32-bit count converts, so the call is spared on the
    // hot path of stamped frames.
    if constexpr (sizeof(time_t) < 8)
    {
        const time_t nUnixSeconds = nSeconds;
        tm oFields{};
        if (gmtime_r(&nUnixSeconds, &oFields) == nullptr)
        {
            return;
        }
    }
    // The stored count is UTC; the zone stays and is added when read.
    m_oTime.SetTicks(CLudTime::TICKS_1970 + static_cast<int64_t>(nSeconds) * CLudTimeSpan::TICKS_PER_SECOND +
                     static_cast<int64_t>(nMicroseconds) * CLudTimeSpan::TICKS_PER_MICROSECOND);
}

void CCANFrame::UpdateTimeDiff(CLudLocalTime& oPrevious)
{
    m_oTimeDiff = m_oTime - oPrevious;
    oPrevious = m_oTime;
}

size_t CCANFrame::Format(char* pBuffer, size_t nSize) const
{
    CLineWriter oLine(pBuffer, nSize);
    const bool bStamp = HasTimestamp();
    if (m_bShowDiff != 0)
    {
        oLine.Put("Diff:");
        PutSpan(oLine, m_oTimeDiff, bStamp);
        if (!bStamp)
        {
            oLine.Repeat(' ', 4);
        }
        oLine.Repeat(' ', 7);
    }
    else
    {
        PutTime(oLine, m_oTime, bStamp);
        if (!bStamp)
        {
            oLine.Repeat(' ', 4);
        }
    }
    if (IsTCP())
    {
        oLine.Put(" TCP ");
    }
    oLine.Put(' ');
    oLine.SignedRight(m_nIdentifier, 4);
    oLine.Put(IsExtended() ? 'E' : ' ');
    oLine.Put("(0x");
    oLine.Hex(static_cast<uint32_t>(m_nIdentifier), 4);
    oLine.Put(") : ");
    if (IsRemote())
    {
        oLine.Put("RMT ");
    }
    for (int32_t i = 0; i < m_nLength && i < MAX_DATA; ++i)
    {
        oLine.Put(" 0x");
        oLine.Hex(m_aData[i], 2);
        oLine.Put(' ');
    }
    return oLine.GetLength() < nSize ? oLine.GetLength() : nSize;
}

std::ostream& CCANFrame::Print(std::ostream& oStream) const
{
    char acLine[MAX_LINE_LENGTH];
    const size_t nLength = Format(acLine, sizeof(acLine));
    const bool bStamp = HasTimestamp();
    if (m_bShowDiff != 0)
    {
        SetTimeSpanFormat(oStream, bStamp ? CLudTimeSpan::FORMAT_HMS_US : CLudTimeSpan::FORMAT_HMS_MS);
    }
    else
    {
        SetTimeFormat(oStream, bStamp ? CLudTime::FORMAT_DATE_TIME_US : CLudTime::FORMAT_DATE_TIME_MS);
    }
    oStream.write(acLine, static_cast<std::streamsize>(nLength));
    oStream << std::dec;
    oStream.fill('0');
    return oStream;
}

std::ostream& operator<<(std::ostream& oStream, const CCANFrame& oFrame)
{
    return oFrame.Print(oStream);
}
