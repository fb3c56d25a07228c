// Digit fields, separators and 64-bit integers on standard streams.
#include "ludstreamhelpers.h"

#include <limits>

namespace
{
bool IsDigit(int c)
{
    // A plain range test, so the EOF value that peek returns is never a digit and the locale plays
    // no part.
    return c >= '0' && c <= '9';
}

// Reads digits while they fit below nLimit; the first one that would not fit
// stays in the stream.
uint64_t ReadBoundedDigits(std::istream& oStream, uint64_t nLimit, int nMaxDigits, int& nCount)
{
    uint64_t nValue = 0;
    nCount = 0;
    while (nCount < nMaxDigits)
    {
        const int c = oStream.peek();
        if (!IsDigit(c))
        {
            break;
        }
        const uint64_t nDigit = static_cast<uint64_t>(c - '0');
        // This test asks if the value would overflow before it computes it. With nLimit
        // 18446744073709551615 and nValue 1844674407370955161, digit 5 gives (…615−5)/10 =
        // 1844674407370955161. That is not greater, so it is taken and the value reaches the
        // limit. Digit 6 gives …160, so the digit stays in the stream.
        if (nValue > (nLimit - nDigit) / 10)
        {
            break;
        }
        nValue = nValue * 10 + nDigit;
        oStream.get();
        ++nCount;
    }
    return nValue;
}

// Skips to the first digit; returns false (stream failed) when there is none.
// With bSigned a '-' or '+' directly in front of the digit sets bNegative.
bool SkipToDigit(std::istream& oStream, bool bSigned, bool& bNegative)
{
    // Every character in front of the first digit is consumed, a sign included. "x--5" drops x and
    // the first '-', and the second '-' sets bNegative. Without bSigned, a '-' is skipped like any
    // other character.
    bNegative = false;
    for (;;)
    {
        const int c = oStream.peek();
        if (c == std::char_traits<char>::eof())
        {
            oStream.setstate(std::ios_base::failbit);
            return false;
        }
        if (IsDigit(c))
        {
            return true;
        }
        oStream.get();
        if (bSigned && (c == '-' || c == '+') && IsDigit(oStream.peek()))
        {
            bNegative = (c == '-');
            return true;
        }
    }
}
}  // namespace

std::string FormatDigits(uint64_t nValue, int nMinWidth)
{
    // Digits are collected least significant first. 24 places hold the 20 digits of the largest
    // value. The do-while makes 0 give "0".
    char aDigits[24];
    int nLength = 0;
    do
    {
        aDigits[nLength++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    std::string strText;
    // Value 7 with width 3 gives one digit after two zeros: "007". A width that is negative or
    // smaller than the digit count adds nothing.
    if (nMinWidth > nLength)
    {
        strText.assign(static_cast<size_t>(nMinWidth - nLength), '0');
    }
    while (nLength > 0)
    {
        strText += aDigits[--nLength];
    }
    return strText;
}

uint64_t ReadDigits(std::istream& oStream, int nMaxDigits, int& nCount, bool bStrict)
{
    const uint64_t nValue =
        ReadBoundedDigits(oStream, std::numeric_limits<uint64_t>::max(), nMaxDigits, nCount);
    // With nMaxDigits 2, strict reading of "5:" returns 5 and nCount 1, and fails the stream. With
    // nMaxDigits 0, nothing is read and nothing fails.
    if (bStrict && nCount < nMaxDigits)
    {
        oStream.setstate(std::ios_base::failbit);
    }
    return nValue;
}

bool ExpectChar(std::istream& oStream, char c, bool bStrict)
{
    // to_int_type turns a char with its top bit set into the non-negative value that peek returns,
    // so such characters compare equal. EOF never matches.
    if (oStream.peek() == std::char_traits<char>::to_int_type(c))
    {
        oStream.get();
        return true;
    }
    if (bStrict)
    {
        oStream.setstate(std::ios_base::failbit);
    }
    return false;
}

void SkipNonDigit(std::istream& oStream)
{
    const int c = oStream.peek();
    // At most one character is consumed. At the end of the stream or in front of a digit, the
    // stream is untouched.
    if (c != std::char_traits<char>::eof() && !IsDigit(c))
    {
        oStream.get();
    }
}

std::ostream& WriteInt64(std::ostream& oStream, int64_t nValue)
{
    // The magnitude in unsigned arithmetic: -INT64_MIN does not exist as int64_t.
    const uint64_t nMagnitude =
        nValue < 0 ? 0 - static_cast<uint64_t>(nValue) : static_cast<uint64_t>(nValue);
    // For INT64_MIN, the cast gives 2^63 and 0 minus that wraps back to 2^63, so the text is
    // "-9223372036854775808". The stream's base flag plays no part, because a string is inserted.
    return oStream << ((nValue < 0 ? "-" : "") + FormatDigits(nMagnitude));
}

std::ostream& WriteUInt64(std::ostream& oStream, uint64_t nValue)
{
    return oStream << FormatDigits(nValue);
}

int64_t ReadInt64(std::istream& oStream)
{
    bool bNegative = false;
    if (!SkipToDigit(oStream, true, bNegative))
    {
        return 0;
    }
    // The limit depends on the sign: 2^63 for a negative number, INT64_MAX otherwise. For
    // "9223372036854775808" without a sign, the first 18 digits are read and the final 8 stays in
    // the stream.
    const uint64_t nLimit = bNegative
                                ? uint64_t{1} << 63
                                : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    int nCount = 0;
    const uint64_t nMagnitude =
        ReadBoundedDigits(oStream, nLimit, std::numeric_limits<int>::max(), nCount);
    if (!bNegative)
    {
        return static_cast<int64_t>(nMagnitude);
    }
    // -(2^63) is representable only through the unsigned detour.
    return nMagnitude == nLimit ? std::numeric_limits<int64_t>::min()
                                : -static_cast<int64_t>(nMagnitude);
}

uint64_t ReadUInt64(std::istream& oStream)
{
    bool bNegative = false;
    if (!SkipToDigit(oStream, false, bNegative))
    {
        return 0;
    }
    int nCount = 0;
    // No sign is taken here, so "-5" reads 5.
    return ReadBoundedDigits(oStream, std::numeric_limits<uint64_t>::max(),
                             std::numeric_limits<int>::max(), nCount);
}
