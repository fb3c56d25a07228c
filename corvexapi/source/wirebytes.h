// Little-endian fields of telegram payloads, read and written byte by byte
// from unsigned bytes, so that the host's byte order and alignment never
// matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace WireBytes
{
inline void PutU16(uint8_t* p, uint16_t nValue)
{
    p[0] = static_cast<uint8_t>(nValue);
    p[1] = static_cast<uint8_t>(nValue >> 8);
}

inline void PutU32(uint8_t* p, uint32_t nValue)
{
    for (int i = 0; i < 4; ++i)
    {
        p[i] = static_cast<uint8_t>(nValue >> (8 * i));
    }
}

inline uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The payload's bytes as unsigned bytes.
inline const uint8_t* Bytes(const std::string& strPayload)
{
    return reinterpret_cast<const uint8_t*>(strPayload.data());
}

// Callers check the payload's size before reading at an offset.
inline uint8_t GetU8(const std::string& strPayload, size_t nOffset)
{
    return Bytes(strPayload)[nOffset];
}

inline uint16_t GetU16(const std::string& strPayload, size_t nOffset)
{
    return GetU16(Bytes(strPayload) + nOffset);
}

inline uint32_t GetU32(const std::string& strPayload, size_t nOffset)
{
    return GetU32(Bytes(strPayload) + nOffset);
}
inline void AppendU16(std::string& strOut, uint16_t nValue)
{
    strOut.push_back(static_cast<char>(nValue & 0xFF));
    strOut.push_back(static_cast<char>(nValue >> 8));
}

inline void AppendU32(std::string& strOut, uint32_t nValue)
{
    for (int i = 0; i < 4; ++i)
    {
        strOut.push_back(static_cast<char>((nValue >> (8 * i)) & 0xFF));
    }
}
}  // namespace WireBytes
