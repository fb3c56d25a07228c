// Test aids for byte-by-byte checks: hexadecimal text to bytes and back,
// so that tables of cases can be written as "05 00 01 02".
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace hexbytes
{
// "05 00 01 02" -> bytes; anything but hexadecimal digits is skipped.
std::string Bytes(const char* pszHex);
// {0x05, 0x00, 0x01} -> bytes.
std::string Bytes(std::initializer_list<int> oValues);

// Bytes -> "05 00 01 02", so that a failed comparison shows readable bytes.
std::string Hex(const std::string& strBytes);
std::string Hex(const uint8_t* pBytes, size_t nCount);
}  // namespace hexbytes
