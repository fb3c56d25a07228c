// The texts of the device information box: device type, hardware and
// firmware version and MAC address of a gateway's INFO record.
#pragma once

#include <cstdint>
#include <string>

#include "deviceinfo.h"

class CCorvexInfoTexts
{
public:
    // The hardware version that names the ZPT gateway.
    static constexpr uint32_t HW_VERSION_ZPT = 0xAABBCCDD;

    // "major.minor." and, for major 1, the character low + 0x37 (10 -> 'A'),
    // else low in decimal; "ZPT-GW" for HW_VERSION_ZPT.
    static std::string HardwareVersion(uint32_t nHWVersion);
    // "major.minor.build" from bits 16-23, 8-15, 0-7.
    static std::string FirmwareVersion(uint32_t nSWVersion);
    // A blank, then the six bytes in lower-case hexadecimal separated by blanks.
    static std::string MACAddress(const uint8_t (&aMAC)[6]);
};
