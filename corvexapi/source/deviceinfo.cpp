// INFO record in its wire form.
#include "deviceinfo.h"

#include <algorithm>
#include <cstring>

void CDeviceInfo::ToBytes(uint8_t (&aBytes)[SIZE]) const
{
    for (int i = 0; i < 4; ++i)
    {
        // Least significant byte first: byte i carries bits 8i to 8i+7 of each version.
        aBytes[i] = static_cast<uint8_t>(SWVersion >> (8 * i));
        aBytes[4 + i] = static_cast<uint8_t>(HWVersion >> (8 * i));
    }
    std::memcpy(aBytes + 8, Serial, sizeof(Serial));
    std::memcpy(aBytes + 12, MAC, sizeof(MAC));
    aBytes[18] = DeviceID;
    aBytes[19] = SWDerivateID;
}

void CDeviceInfo::CopyFrom(const void* pData, size_t nLength)
{
    uint8_t aBytes[SIZE];
    // Starts from the current wire form, so bytes past nLength keep their present values.
    ToBytes(aBytes);
    if (pData != nullptr && nLength > 0)
    {
        // A longer source is cut to 20 bytes; a null or empty source leaves the record as it was.
        std::memcpy(aBytes, pData, std::min(nLength, SIZE));
    }
    SWVersion = 0;
    HWVersion = 0;
    for (int i = 0; i < 4; ++i)
    {
        SWVersion |= uint32_t(aBytes[i]) << (8 * i);
        HWVersion |= uint32_t(aBytes[4 + i]) << (8 * i);
    }
    std::memcpy(Serial, aBytes + 8, sizeof(Serial));
    std::memcpy(MAC, aBytes + 12, sizeof(MAC));
    DeviceID = aBytes[18];
    SWDerivateID = aBytes[19];
}
