// I2C client: the EEPROM slave address and address byte arithmetic.
#include <gtest/gtest.h>

#include "corvexclienti2c.h"

TEST(I2CEepromAddress, SlaveAddressOfEveryMode)
{
    struct Case
    {
        uint32_t nChipType;
        uint16_t nChip;
        uint32_t nMemory;
        uint16_t nSlave;
    };
    const Case kCases[] = {
        // mode 0: three chip-select bits in bits 3-1
        {0x008, 5, 0x00, 0xAA},
        {0x008, 7, 0xFF, 0xAE},
        {0x008, 8, 0x00, 0xA0},
        // mode 1: two in bits 3-2
        {0x108, 3, 0x00, 0xAC},
        {0x108, 1, 0x00, 0xA4},
        // mode 2: one in bit 3
        {0x208, 1, 0x00, 0xA8},
        {0x208, 2, 0x00, 0xA0},
        // mode 3: none; three memory bits above n land in bits 3-1
        {0x308, 0, 0x5A3, 0xAA},
        {0x308, 7, 0x0A3, 0xA0},
        // mode 4 and 7: none
        {0x408, 3, 0x123, 0xA0},
        {0x708, 3, 0x7FF, 0xA0 | 0x0E},
        // mode 5: two in bits 2-1, memory bits from bit 3 upward
        {0x510, 1, 0x10000, 0xAA},
        {0x510, 3, 0x00000, 0xA6},
        // mode 6: one in bit 1, memory bits from bit 2 upward (k = 2)
        {0x610, 1, 0x30000, 0xAE},
        {0x610, 0, 0x10000, 0xA4},
        // n beyond 16 counts as 16
        {0x120, 0, 0x10000, 0xA2},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CCorvexClientI2C::SlaveAddress(c.nChip, c.nMemory, c.nChipType), c.nSlave)
            << std::hex << "type 0x" << c.nChipType << " chip " << c.nChip << " memory 0x" << c.nMemory;
    }
}

TEST(I2CEepromAddress, SmallAndHugeBitCountsStayDefined)
{
    // n below the landing bit moves the memory bits up instead of down.
    EXPECT_EQ(CCorvexClientI2C::SlaveAddress(0, 0x7, 0x300), 0xAE);  // mode 3, n 0: bits 0-2 to bits 1-3
    EXPECT_EQ(CCorvexClientI2C::SlaveAddress(0, 0x3, 0x501), 0xA0 | (0x2 << 2));  // mode 5, n 1, k 1: bit 1 to bit 3
    EXPECT_EQ(CCorvexClientI2C::SlaveAddress(0, 0x1, 0x601), 0xA0);                // bit 1 of 0x1 is clear
    // Every code gives a byte-sized address.
    for (uint32_t nType = 0; nType < 0x800; nType += 0x3)
    {
        EXPECT_LE(CCorvexClientI2C::SlaveAddress(0xFFFF, 0xFFFFFFFFu, nType), 0xFF) << std::hex << nType;
    }
}

TEST(I2CEepromAddress, AddressBytesMostSignificantFirst)
{
    struct Case
    {
        uint32_t nMemory;
        uint32_t nChipType;
        uint8_t acBytes[4];
        uint8_t nLength;
    };
    const Case kCases[] = {
        {0x5A3, 0x308, {0x00, 0x00, 0x05, 0xA3}, 1},
        {0xFFFFFFFF, 0x008, {0x00, 0x00, 0x00, 0xFF}, 1},
        {0x12345678, 0x010, {0x00, 0x00, 0x56, 0x78}, 2},
        {0x12375678, 0x110, {0x00, 0x01, 0x56, 0x78}, 2},
        {0x12345678, 0x009, {0x00, 0x00, 0x00, 0x78}, 2},
        {0x12345678, 0x01F, {0x12, 0x34, 0x56, 0x78}, 2},
        {0xFFFFFFFF, 0x01F, {0x7F, 0xFF, 0xFF, 0xFF}, 2},
        // 32 bits and more keep the whole address
        {0xFFFFFFFF, 0x020, {0xFF, 0xFF, 0xFF, 0xFF}, 2},
        {0x89ABCDEF, 0x3FF, {0x89, 0xAB, 0xCD, 0xEF}, 2},
        {0x89ABCDEF, 0x31E, {0x89, 0xAB, 0xCD, 0xEF}, 2},
        {0x89ABCDEF, 0x000, {0x00, 0x00, 0x00, 0x00}, 1},
    };
    for (const Case& c : kCases)
    {
        uint8_t acBytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        CCorvexClientI2C::AddressBytes(c.nMemory, c.nChipType, acBytes);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(acBytes[i], c.acBytes[i]) << std::hex << "type 0x" << c.nChipType << " byte " << i;
        }
        EXPECT_EQ(CCorvexClientI2C::AddressLength(c.nChipType), c.nLength) << std::hex << c.nChipType;
    }
}
