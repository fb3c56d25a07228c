// Test helpers for byte-by-byte checks: hexadecimal text to bytes and back,
// so that tables of cases can be written as "05 00 01 02".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hexbytes
{
// "05 00 01 02" -> bytes; anything but hexadecimal digits is skipped.
inline std::string Bytes(const char* pszHex)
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
            strBytes.push_back(static_cast<char>((nHigh << 4) | nDigit));
            nHigh = -1;
        }
    }
    return strBytes;
}

// Bytes -> "05 00 01 02", so that a failed comparison shows readable bytes.
inline std::string Hex(const std::string& strBytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string strText;
    for (const char c : strBytes)
    {
        if (!strText.empty())
        {
            strText.push_back(' ');
        }
        strText.push_back(kDigits[(static_cast<uint8_t>(c) >> 4) & 0xF]);
        strText.push_back(kDigits[static_cast<uint8_t>(c) & 0xF]);
    }
    return strText;
}

inline std::string Hex(const uint8_t* pBytes, size_t nCount)
{
    return Hex(std::string(reinterpret_cast<const char*>(pBytes), nCount));
}
}  // namespace hexbytes
