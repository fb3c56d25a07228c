// Everyday text helpers of the base library: quoting, trimming, splitting,
// joining, hex dumps of byte buffers, and the text forms of FromString.
#include "ludstring.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <iomanip>

namespace
{

bool IsSpace(char c)
{
    // The cast to unsigned char keeps bytes above 0x7F from reaching isspace as negative values,
    // which is undefined.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Printable and not a control character: 0x20 to 0x7E.
bool IsPrintable(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E;
}

const char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& strOut, unsigned char c)
{
    // High nibble first: byte 0xA7 gives "a7".
    strOut += kHexDigits[c >> 4];
    strOut += kHexDigits[c & 0x0F];
}

// At least nMinDigits lower-case digits, more when the value needs them.
void AppendHex(std::string& strOut, uint64_t nValue, int nMinDigits)
{
    char szDigits[16];
    int nCount = 0;
    do
    {
        szDigits[nCount++] = kHexDigits[nValue & 0x0F];
        nValue >>= 4;
    } while (nValue != 0 && nCount < 16);
    for (int i = nCount; i < nMinDigits; ++i)
    {
        strOut += '0';
    }
    while (nCount > 0)
    {
        strOut += szDigits[--nCount];
    }
}

} // namespace

void StripQuotes(std::string& strText)
{
    // One pair only: "\"\"" becomes empty, and a lone "\"" stays as it is.
    if (strText.size() >= 2 && strText.front() == '"' && strText.back() == '"')
    {
        strText = strText.substr(1, strText.size() - 2);
    }
}

void Quote(std::string& strText, bool bOnlyWhenWhiteSpace)
{
    // Stripping first keeps quoted input from being quoted twice: "\"a b\"" becomes a b, then gets
    // its quotes back. With bQuote always true, empty text becomes "\"\"".
    StripQuotes(strText);
    bool bQuote = true;
    if (bOnlyWhenWhiteSpace)
    {
        bQuote = false;
        for (char c : strText)
        {
            if (IsSpace(c))
            {
                bQuote = true;
                break;
            }
        }
    }
    if (bQuote)
    {
        strText = "\"" + strText + "\"";
    }
}

std::string TrimLeft(const char* pszText)
{
    if (pszText == nullptr)
    {
        return std::string();
    }
    while (*pszText != '\0' && IsSpace(*pszText))
    {
        ++pszText;
    }
    return std::string(pszText);
}

std::string TrimRight(const char* pszText)
{
    if (pszText == nullptr)
    {
        return std::string();
    }
    std::size_t nLength = std::strlen(pszText);
    while (nLength > 0 && IsSpace(pszText[nLength - 1]))
    {
        --nLength;
    }
    return std::string(pszText, nLength);
}

std::string Trim(const char* pszText)
{
    // The right end is trimmed first, and the left trim works on that temporary copy.
    return TrimLeft(TrimRight(pszText).c_str());
}

std::vector<std::string> Split(const char* pszText, char cSeparator)
{
    std::vector<std::string> oPieces;
    if (pszText == nullptr)
    {
        return oPieces;
    }
    const char* pszStart = pszText;
    for (const char* p = pszText; *p != '\0'; ++p)
    {
        if (*p == cSeparator)
        {
            oPieces.emplace_back(pszStart, static_cast<std::size_t>(p - pszStart));
            pszStart = p + 1;
        }
    }
    // The rest after the last separator is always added. An empty text gives one empty piece;
    // "a,,b" gives "a", "", "b"; "a," gives "a", "".
    oPieces.emplace_back(pszStart);
    return oPieces;
}

// ["x","y"] gives "x . y . ". An empty list gives an empty string.
std::string Join(const std::vector<std::string>& oList)
{
    std::string strResult;
    for (const std::string& strElement : oList)
    {
        strResult += strElement;
        strResult += " . ";
    }
    return strResult;
}

std::string HexDumpLine(const void* pData, std::size_t nLength, std::size_t nOffset)
{
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    // Bytes present from the offset on, at most one line's worth; none at all
    // without data or past the end, so nothing outside the buffer is read.
    std::size_t nPresent = 0;
    if (pBytes != nullptr && nOffset < nLength)
    {
        nPresent = nLength - nOffset;
        if (nPresent > 16)
        {
            nPresent = 16;
        }
    }

    // The layout is "0x", the offset with at least 4 hex digits, a space, 16 cells of 3
    // characters, an extra space after the eighth, and 16 text characters. That is 72 characters
    // when the offset fits in 4 digits. Missing bytes become blanks, so every line has the same
    // width.
    std::string strLine;
    strLine.reserve(72);
    strLine += "0x";
    AppendHex(strLine, nOffset, 4);
    strLine += ' ';
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (i == 8)
        {
            strLine += ' ';
        }
        if (i < nPresent)
        {
            AppendHexByte(strLine, pBytes[nOffset + i]);
            strLine += ' ';
        }
        else
        {
            strLine += "   ";
        }
    }
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (i < nPresent)
        {
            const unsigned char c = pBytes[nOffset + i];
            strLine += IsPrintable(c) ? static_cast<char>(c) : '.';
        }
        else
        {
            strLine += ' ';
        }
    }
    return strLine;
}

std::string HexDump(const void* pData, std::size_t nLength, int nHeadLines, int nTailLines)
{
    if (pData == nullptr)
    {
        return std::string();
    }
    std::string strDump = "Address: 0x";
    AppendHex(strDump, reinterpret_cast<uintptr_t>(pData), 8);
    strDump += "  Length : 0x";
    AppendHex(strDump, nLength, 8);
    strDump += "\n";

    // The line count rounds up: 33 bytes give 3 lines.
    const std::size_t nLines = nLength / 16 + (nLength % 16 != 0 ? 1 : 0);
    // long long, so a count of -1 and the unsigned line count compare without wrapping around.
    const long long nHead = nHeadLines;
    const long long nTail = nTailLines;
    const bool bAll = (nHeadLines == -1 && nTailLines == -1) ||
                      nHead + nTail >= static_cast<long long>(nLines);
    for (std::size_t nLine = 0; nLine < nLines; ++nLine)
    {
        const bool bHead = static_cast<long long>(nLine) < nHead;
        const bool bTail = static_cast<long long>(nLines - nLine) <= nTail;
        if (!bAll && !bHead && !bTail)
        {
            // The elided middle is one "..." line, written where it begins.
            if (static_cast<long long>(nLine) == (nHead > 0 ? nHead : 0))
            {
                strDump += "...\n";
            }
            continue;
        }
        strDump += HexDumpLine(pData, nLength, nLine * 16);
        strDump += "\n";
    }
    return strDump;
}

bool FromString(std::string& strValue, const std::string& strText)
{
    // The whole text is copied and this never fails, unlike the template, which stops its
    // extraction at white space.
    strValue = strText;
    return true;
}

bool FromString(char* pszBuffer, std::size_t nBufferSize, const std::string& strText)
{
    if (pszBuffer == nullptr || nBufferSize == 0)
    {
        return false;
    }
    // With nBufferSize 4, "abcd" does not fit: three characters and the zero are written, "abc",
    // and the result is false. An empty text always fits.
    const bool bFits = strText.size() < nBufferSize;
    const std::size_t nCopy = bFits ? strText.size() : nBufferSize - 1;
    std::memcpy(pszBuffer, strText.data(), nCopy);
    pszBuffer[nCopy] = '\0';
    return bFits;
}
