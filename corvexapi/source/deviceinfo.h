// The 20-byte answer to INFO: versions, serial number, MAC address and ids.
#pragma once

#include <cstddef>
#include <cstdint>

struct CDeviceInfo
{
    static constexpr size_t SIZE = 20;

    uint32_t SWVersion = 0;  // major << 16 | minor << 8 | build
    uint32_t HWVersion = 0;
    uint8_t Serial[4] = {};
    uint8_t MAC[6] = {};
    uint8_t DeviceID = 0;
    uint8_t SWDerivateID = 0;

    // Wire form, little-endian, byte for byte as the INFO reply.
    void ToBytes(uint8_t (&aBytes)[SIZE]) const;
    // Overwrites the record's first min(nLength, 20) bytes from pData.
    void CopyFrom(const void* pData, size_t nLength);
};
