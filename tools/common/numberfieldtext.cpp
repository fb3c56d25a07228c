// Texts of the number fields.
#include "numberfieldtext.h"

#include <cstdio>

namespace
{
bool IsBlank(char c)
{
    // Only space and tab count as blanks; a newline does not.
    return c == ' ' || c == '\t';
}

int DigitValue(char c, int32_t nBase)
{
    int nDigit = -1;
    if (c >= '0' && c <= '9')
    {
        nDigit = c - '0';
    }
    else if (c >= 'a' && c <= 'f')
    {
        nDigit = c - 'a' + 10;
    }
    else if (c >= 'A' && c <= 'F')
    {
        nDigit = c - 'A' + 10;
    }
    // Letters are 10 to 15, so the base check rejects them in base 10: 'b' gives 11, and 11 is not
    // below 10, so the result is -1. A non-digit stays -1, which is also below nBase.
    return nDigit < nBase ? nDigit : -1;
}

// Skips blanks, a sign and (base 16) the prefix; returns the index of the first digit.
size_t SkipLead(const std::string& strText, int32_t nBase, bool& bNegative)
{
    size_t i = 0;
    while (i < strText.size() && IsBlank(strText[i]))
    {
        ++i;
    }
    bNegative = false;
    if (i < strText.size() && (strText[i] == '-' || strText[i] == '+'))
    {
        bNegative = strText[i] == '-';
        ++i;
    }
    // The prefix is skipped only when both characters are present, so a lone "0" stays a digit.
    if (nBase == 16 && i + 1 < strText.size() && strText[i] == '0' &&
        (strText[i + 1] == 'x' || strText[i + 1] == 'X'))
    {
        i += 2;
    }
    return i;
}
}

std::string CNumberFieldText::FormatInt(int32_t nValue, int32_t nBase)
{
    char szText[32];
    if (nBase == 16)
    {
        // The conversion to uint32_t prints the two's-complement bits, so -1 becomes "0xffffffff".
        std::snprintf(szText, sizeof(szText), "0x%x", static_cast<unsigned>(static_cast<uint32_t>(nValue)));
    }
    else
    {
        std::snprintf(szText, sizeof(szText), "%d", static_cast<int>(nValue));
    }
    return szText;
}

uint32_t CNumberFieldText::ParseMagnitude(const std::string& strText, int32_t nBase, bool& bNegative)
{
    if (nBase != 16)
    {
        nBase = 10;
    }
    uint32_t nValue = 0;
    // Reading stops at the first non-digit and ignores the rest: "12ab" in base 10 reads as 12.
    for (size_t i = SkipLead(strText, nBase, bNegative); i < strText.size(); ++i)
    {
        const int nDigit = DigitValue(strText[i], nBase);
        if (nDigit < 0)
        {
            break;
        }
        // Unsigned arithmetic wraps modulo 2^32 on overflow.
        nValue = nValue * static_cast<uint32_t>(nBase) + static_cast<uint32_t>(nDigit);
    }
    return nValue;
}

int32_t CNumberFieldText::ParseInt(const std::string& strText, int32_t nBase)
{
    // Converting the unsigned result to int32_t turns "0xffffffff" into -1.
    return static_cast<int32_t>(ParseUInt(strText, nBase));
}

uint32_t CNumberFieldText::ParseUInt(const std::string& strText, int32_t nBase)
{
    bool bNegative = false;
    const uint32_t nMagnitude = ParseMagnitude(strText, nBase, bNegative);
    // Negation happens in unsigned arithmetic, so "-1" gives 0xffffffff.
    return bNegative ? 0u - nMagnitude : nMagnitude;
}

bool CNumberFieldText::IsAcceptable(const std::string& strText, int32_t& nBase)
{
    if (nBase != 16)
    {
        nBase = 10;
    }
    bool bNegative = false;
    size_t i = SkipLead(strText, nBase, bNegative);
    // Digits may be followed only by blanks: "12 " is accepted and "1 2" is rejected.
    while (i < strText.size() && DigitValue(strText[i], nBase) >= 0)
    {
        ++i;
    }
    while (i < strText.size() && IsBlank(strText[i]))
    {
        ++i;
    }
    return i == strText.size();
}

bool CNumberFieldText::IsWithinLimit(const std::string& strText, int32_t& nBase, uint32_t nMax)
{
    if (nBase != 16)
    {
        nBase = 10;
    }
    size_t i = 0;
    // The prefix is checked at index 0 only, because this check allows no leading blanks or sign.
    if (nBase == 16 && strText.size() >= 2 && strText[0] == '0' && (strText[1] == 'x' || strText[1] == 'X'))
    {
        i = 2;
    }
    // The 64-bit sum is compared with nMax after every digit, so it stays at most nMax (below
    // 2^32) before each multiply by at most 16 and cannot overflow.
    uint64_t nValue = 0;
    for (; i < strText.size(); ++i)
    {
        const int nDigit = DigitValue(strText[i], nBase);
        if (nDigit < 0)
        {
            // A sign, a blank or any other non-digit rejects the text.
            return false;
        }
        nValue = nValue * static_cast<uint64_t>(nBase) + static_cast<uint64_t>(nDigit);
        if (nValue > nMax)
        {
            return false;
        }
    }
    return true;
}
