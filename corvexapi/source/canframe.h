// One CAN frame as the program shows, logs and sends it: identifier, up to 8
// data bytes, flags, the time it was seen (or the gateway's time stamp), the
// direction, and the one-line text of the message windows and data files.
//
// Notes:
// - The printed line is the hottest text of the program (every received
//   frame may become one), so Format builds it into a caller's character
//   buffer without touching the heap, and Print writes that buffer to the
//   stream and leaves the stream's formats as the time and span inserters
//   would have left them. The time and span columns equal what those
//   inserters write; the tests hold the two side by side. The date and time
//   of day down to the second are worked out once per second and thread and
//   kept as text; the frame's own time (CLudLocalTime::Now) keeps its zone
//   offset per second likewise.
// - The gateway's time stamp is seconds since 01.01.1970 UTC and
//   microseconds; the frame keeps its local zone, so a stamped frame reads
//   and prints as local time like every other frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "ludlocaltime.h"
#include "ludtimespan.h"

class CCANFrame
{
public:
    // Frame flags: one byte on the wire, a 32-bit word in memory.
    enum EFlag : int32_t
    {
        FLAG_EXTENDED = 0x01,
        FLAG_REMOTE = 0x02,
        FLAG_TIMESTAMP = 0x04,
        FLAG_TCP = 0x08,
    };

    static constexpr int32_t MAX_DATA = 8;
    // Size of the gateway's time stamp behind the data.
    static constexpr uint32_t TIMESTAMP_SIZE = 8;
    // Longest printed line, without a terminating zero; a Format buffer of
    // this size (plus one for the zero) always suffices.
    static constexpr size_t MAX_LINE_LENGTH = 160;

    CCANFrame();
    CCANFrame(int32_t nIdentifier, const void* pData, uint32_t nLength, int32_t nFlags, bool bReceived = false,
              bool bShowDiff = false);
    CCANFrame(const CCANFrame&) = default;
    CCANFrame& operator=(const CCANFrame&) = default;
    virtual ~CCANFrame() = default;

    // With flag bit 2 the last 8 of nLength bytes are the gateway's time
    // stamp (fewer than 8: no stamp, no data); at most 8 data bytes are kept.
    void SetData(const void* pData, uint32_t nLength);
    // Seconds since 01.01.1970 UTC and microseconds; the time stays as it was
    // when the C library cannot convert the seconds.
    void SetTime(int32_t nSeconds, int32_t nMicroseconds);
    // The difference becomes this frame's time minus oPrevious, and oPrevious
    // this frame's time (one previous time per direction, kept by the caller).
    void UpdateTimeDiff(CLudLocalTime& oPrevious);

    int32_t GetLength() const { return m_nLength; }
    const uint8_t* GetData() const { return m_aData; }
    int32_t GetIdentifier() const { return m_nIdentifier; }
    CLudLocalTime GetTime() const { return m_oTime; }
    CLudTimeSpan GetTimeDiff() const { return m_oTimeDiff; }
    int32_t GetFlags() const { return m_nFlags; }
    bool IsExtended() const { return (m_nFlags & FLAG_EXTENDED) != 0; }
    bool IsRemote() const { return (m_nFlags & FLAG_REMOTE) != 0; }
    bool HasTimestamp() const { return (m_nFlags & FLAG_TIMESTAMP) != 0; }
    bool IsTCP() const { return (m_nFlags & FLAG_TCP) != 0; }
    bool IsReceived() const { return m_bReceived != 0; }
    bool IsShowDiff() const { return m_bShowDiff != 0; }

    // Writes the printed line (no line end, no terminating zero) into
    // pBuffer and returns its length; a buffer shorter than MAX_LINE_LENGTH
    // gets the line's beginning only.
    size_t Format(char* pBuffer, size_t nSize) const;
    // Writes the line; the stream keeps the time format (or the span format
    // with show-difference) of the line, decimal output and fill "0".
    virtual std::ostream& Print(std::ostream& oStream) const;

private:
    int32_t m_nLength = 0;
    uint8_t m_aData[MAX_DATA] = {};
    int32_t m_nIdentifier = 0;
    CLudLocalTime m_oTime;
    uint8_t m_bShowDiff = 0;
    CLudTimeSpan m_oTimeDiff;
    uint8_t m_bReceived = 0;
    int32_t m_nFlags = 0;
};

std::ostream& operator<<(std::ostream& oStream, const CCANFrame& oFrame);
