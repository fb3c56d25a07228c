// Rules of the send dialogs without a widget: the identifier checked against
// its format, the byte count and interval limits, the counting data, the
// flags of a telegram and the bytes handed to the connection with a time
// stamp.
//
// Notes: an identifier beyond its format is refused, never masked. Its cut
// bits would send the telegram to another target: 0x800 cut to 11 bits is
// 0x000, the NMT broadcast every CANopen node obeys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "canframe.h"

class CSendDataRules
{
public:
    static constexpr uint32_t DATA_SIZE = CCANFrame::MAX_DATA;
    // Data bytes followed by the 8 time-stamp bytes.
    static constexpr uint32_t BUFFER_SIZE = DATA_SIZE + CCANFrame::TIMESTAMP_SIZE;
    static constexpr uint32_t STANDARD_MAX = 0x7FF;
    static constexpr uint32_t EXTENDED_MAX = 0x1FFFFFFF;
    static constexpr uint32_t DEFAULT_BYTE_COUNT = DATA_SIZE;
    static constexpr uint32_t MIN_INTERVAL_MS = 1;
    static constexpr uint32_t MAX_INTERVAL_MS = 5000;
    static constexpr uint32_t DEFAULT_INTERVAL_MS = 1000;

    // Up to 0x7FF in the standard format, 0x1FFFFFFF in the extended one;
    // the identifier is taken unsigned (its field reads 0xFFFFFFFF as -1).
    static bool IdentifierFits(int32_t nIdentifier, bool bExtended)
    {
        return static_cast<uint32_t>(nIdentifier) <= (bExtended ? EXTENDED_MAX : STANDARD_MAX);
    }
    // Null when the identifier fits its format; else why it is not sent, a
    // text to translate that names the format's range.
    static const char* IdentifierRefusal(int32_t nIdentifier, bool bExtended);
    // At most 8 data bytes.
    static uint32_t ClampByteCount(uint32_t nCount) { return nCount > DATA_SIZE ? DATA_SIZE : nCount; }
    // An interval above 5000 ms becomes 5000; 0 stays (the thread takes it as 1).
    static uint32_t ClampInterval(uint32_t nInterval) { return nInterval > MAX_INTERVAL_MS ? MAX_INTERVAL_MS : nInterval; }
    // The period an interval thread sleeps: 0 becomes 1.
    static uint32_t TickInterval(uint32_t nInterval) { return nInterval == 0 ? MIN_INTERVAL_MS : nInterval; }

    // The 8 bytes count up as one 64-bit little-endian counter (byte 0
    // lowest); eight bytes 0xFF wrap to zeros.
    static void IncrementData(uint8_t (&aData)[DATA_SIZE]);

    // Bit 0 extended, bit 1 remote, bit 2 time stamp behind the data.
    static int32_t Flags(bool bExtended, bool bRemote, bool bTimestamp);

    // The bytes for the connection's SendTelegram: nCount data bytes (at most
    // 8), with a time stamp followed by seconds and microseconds since
    // 01.01.1970, each 32-bit little-endian. Returns the length.
    static uint32_t BuildTelegram(const uint8_t* pData, uint32_t nCount, bool bTimestamp, int32_t nSeconds,
                                  int32_t nMicroseconds, uint8_t (&aBuffer)[BUFFER_SIZE]);
};
