// The device information texts: hardware and firmware versions and the
// MAC address of a gateway's INFO record.
#include <gtest/gtest.h>

#include "corvexinfotexts.h"

TEST(CorvexInfoTexts, HardwareVersion)
{
    struct Case
    {
        uint32_t nHWVersion;
        const char* pszText;
    };
    // Each case pairs a version word with the exact text expected; a failure prints the word in
    // hex.
    const Case kCases[] = {
        {0x0001020B, "1.2.B"},   {0x0001020A, "1.2.A"},   {0x00020305, "2.3.5"},
        {0x00010200, "1.2.7"},   {0x00010209, "1.2.@"},   {0xAABBCCDD, "ZPT-GW"},
        {0x00FF00FF, "255.0.255"}, {0xFF00000C, "0.0.12"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CCorvexInfoTexts::HardwareVersion(c.nHWVersion), c.pszText) << std::hex << c.nHWVersion;
    }
}

TEST(CorvexInfoTexts, FirmwareVersion)
{
    // Covers an ordinary value, all bits set and zero. The middle byte 0x0A shows as decimal 10.
    EXPECT_EQ(CCorvexInfoTexts::FirmwareVersion(0x00010A03), "1.10.3");
    EXPECT_EQ(CCorvexInfoTexts::FirmwareVersion(0xFFFFFFFF), "255.255.255");
    EXPECT_EQ(CCorvexInfoTexts::FirmwareVersion(0), "0.0.0");
}

TEST(CorvexInfoTexts, MACAddressIsABlankAndSixLowerCaseBytes)
{
    const uint8_t aMAC[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // Each byte is two lower-case hex digits preceded by a blank, so the text begins with a blank.
    EXPECT_EQ(CCorvexInfoTexts::MACAddress(aMAC), " 00 1a 2b 3c 4d 5e");
}
