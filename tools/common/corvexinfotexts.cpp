// Device information texts.
#include "corvexinfotexts.h"

#include "ludstring.h"

std::string CCorvexInfoTexts::HardwareVersion(uint32_t nHWVersion)
{
    // The ZPT value is checked before the split, so it never shows as numbers.
    if (nHWVersion == HW_VERSION_ZPT)
    {
        return "ZPT-GW";
    }
    // Bits 24-31 are ignored. Example: 0x0001020A gives "1.2.A" (10 + 0x37 is 'A'), and 0x0002030B
    // gives "2.3.11".
    const uint32_t nMajor = (nHWVersion >> 16) & 0xFF;
    const uint32_t nMinor = (nHWVersion >> 8) & 0xFF;
    const uint32_t nLow = nHWVersion & 0xFF;
    std::string strText = std::to_string(nMajor) + "." + std::to_string(nMinor) + ".";
    if (nMajor == 1)
    {
        strText += static_cast<char>(nLow + 0x37);
    }
    else
    {
        strText += std::to_string(nLow);
    }
    return strText;
}

std::string CCorvexInfoTexts::FirmwareVersion(uint32_t nSWVersion)
{
    // Example: 0x00010203 gives "1.2.3", and bits 24-31 are ignored.
    return std::to_string((nSWVersion >> 16) & 0xFF) + "." + std::to_string((nSWVersion >> 8) & 0xFF) + "." +
           std::to_string(nSWVersion & 0xFF);
}

std::string CCorvexInfoTexts::MACAddress(const uint8_t (&aMAC)[6])
{
    // The bytes' part of a hex-dump line: after the 6-character offset.
    return HexDumpLine(aMAC, sizeof(aMAC), 0).substr(6, 18);
}
