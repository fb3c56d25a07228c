// Hexadecimal text to bytes and back.
#include "hexbytes.h"

namespace hexbytes
{
// A first digit waits in nHigh (-1 when none) until its partner comes. Separators may fall between
// the two digits of a byte, so "0 5" gives 0x05, and a final odd digit is dropped.
std::string Bytes(const char* pszHex)
{
    std::string strBytes;
    int nHigh = -1;
    for (const char* p = pszHex; *p != '\0'; ++p)
    {
        int nDigit = -1;
        if (*p >= '0' && *p <= '9')
        {
            nDigit = *p - '0';
        }
        else if (*p >= 'a' && *p <= 'f')
        {
            nDigit = *p - 'a' + 10;
        }
        else if (*p >= 'A' && *p <= 'F')
        {
            nDigit = *p - 'A' + 10;
        }
        if (nDigit < 0)
        {
            continue;
        }
        if (nHigh < 0)
        {
            nHigh = nDigit;
        }
        else
        {
            // The waiting digit is the high nibble: 'F' then 'f' gives 0xFF.
            strBytes.push_back(static_cast<char>((nHigh << 4) | nDigit));
            nHigh = -1;
        }
    }
    return strBytes;
}

std::string Bytes(std::initializer_list<int> oValues)
{
    std::string strBytes;
    for (const int nValue : oValues)
    {
        strBytes.push_back(static_cast<char>(nValue));
    }
    return strBytes;
}

std::string Hex(const std::string& strBytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string strText;
    for (const char c : strBytes)
    {
        // A space goes only between bytes, and empty input gives "".
        if (!strText.empty())
        {
            strText.push_back(' ');
        }
        // The cast to uint8_t comes before the shift so bytes of 0x80 and up are not
        // sign-extended; char -1 gives "FF".
        strText.push_back(kDigits[(static_cast<uint8_t>(c) >> 4) & 0xF]);
        strText.push_back(kDigits[static_cast<uint8_t>(c) & 0xF]);
    }
    return strText;
}

std::string Hex(const uint8_t* pBytes, size_t nCount)
{
    return Hex(std::string(reinterpret_cast<const char*>(pBytes), nCount));
}
}  // namespace hexbytes
