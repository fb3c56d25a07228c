// Result-code and device-type texts.
#include "corvexerror.h"

namespace
{
struct SErrorText
{
    int32_t m_nCode;
    const char* m_pszText;
};

// Searched front to back for an exact match of the whole code; the first equal entry gives the
// text.
const SErrorText s_aoErrorTexts[] = {
    {0x0, "no error"},
    {0x20000, "TCP/IP socket error"},
    {0x30000, "Not connected to TCP/IP partner"},
    {0x40000, "TCP/IP timeout occured"},
    {0x50000, "TCP/IP request not allowed now, stack is intializing"},
    {0x60000, "TCP/IP stack is not initialized"},
    {0xA0000, "Corvex TCP/IP telegram has invalid CRC"},
    {0xB0000, "Corvex TCP/IP telegram is not confirmed by partner"},
    {0xC0000, "Corvex TCP/IP telegram confirmation is invalid"},
    {0x900000, "Device handle is invalid"},
    {0x910000, "Device type invalid (handle is connected device type, which does not support called function"},
    {0x920000, "Invalid function parameter"},
    {0x1, "Open failed, maximum number of connections reached"},
    {0x2, "Read/write request to internal eeprom failed"},
    {0xFF, "Corvex command failed"},
    {0x120, "I2C NACK (No Acknowledge)"},
    {0x121, "I2C timeout occured (no response)"},
    {0x125, "I2C Acknowledge Polling timeout occured"},
    {0x220, "CAN NACK (No Acknowledge)"},
    {0x221, "CAN transmit error"},
    {0x222, "CAN buffer overflow"},
    {0x223, "CAN lost arbitration"},
    {0x224, "CAN no valid baudrate"},
    {0x2FC, "CANOpen block timeout"},
    {0x2FD, "CANOpen NACK (No Acknowledge)"},
    {0x2FE, "CANOpen mode not switched on"},
    {0x320, "SPI inconsistent telegram data"},
    {0x321, "SPI error while sending"},
    {0x330, "SPI sequence unknown command op code"},
    {0x331, "SPI sequence timeout"},
    {0x920, "Renesas timeout"},
    {0x921, "Renesas invalid ID"},
    {0x922, "Renesas failed erase the flash"},
    {0x923, "Renesas program the page failed"},
    {0xA20, "Display wrong bitmap size x"},
    {0xA21, "Display wrong bitmap size y"},
    {0xA22, "Display wrong bitmap size data"},
};

// Indexed by device type minus one: type 1 is the first text, type 9 the ninth and last.
const char* const s_apszDeviceTypes[] = {
    "Corvex I2C", "Corvex CAN",   "Corvex SPI", "Corvex RS232", "Corvex DIO",
    "Corvex Audio", "Corvex AD", "Corvex Universal Programmer", "Corvex Renesas",
};
}  // namespace

std::string ErrorString(int32_t nResult)
{
    for (const SErrorText& oEntry : s_aoErrorTexts)
    {
        // Exact matches come first, so listed codes such as 0x320 keep their own text even though
        // they have bits set in 0xFF00.
        if (oEntry.m_nCode == nResult)
        {
            return oEntry.m_pszText;
        }
    }
    // With no exact match, bits 8 to 15 are cleared and the lookup is repeated once, because the
    // cleared code no longer has them set. For example, 0x30100 has 0x100 there and falls back to
    // 0x30000; a code with those bits already zero goes straight to the unknown text.
    if ((nResult & 0xFF00) != 0)
    {
        return ErrorString(nResult & ~0xFF00);
    }
    return "Unknown error code: " + std::to_string(nResult);
}

std::string DeviceTypeString(int32_t nDeviceType)
{
    // Types 0, negative or above 9 have no entry and get the fallback text.
    if (nDeviceType >= 1 && nDeviceType <= 9)
    {
        return s_apszDeviceTypes[nDeviceType - 1];
    }
    return "Corvex ???";
}
