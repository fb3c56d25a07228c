// Frame of the remote trace monitor's protocol: start marker, 32-bit payload
// length, payload, end marker (all integers little-endian), and the field
// reads and appends that fill and take apart its payload.
//
// Notes:
// - All length arithmetic is done in 64 bits, so a length field near the
//   32-bit limit cannot wrap a bounds check.
// - A frame whose length field does not fit the received bytes is not valid
//   and keeps an empty payload (and length 0); its command reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CLudTelegram
{
public:
    // Bytes around the payload: two markers and the length field.
    static constexpr size_t FRAME_OVERHEAD = 12;
    // Offset of the length field.
    static constexpr size_t LENGTH_OFFSET = 4;
    // Bytes needed before the length of a frame is known.
    static constexpr size_t HEADER_LENGTH = 8;

    CLudTelegram(uint32_t nStartMarker, uint32_t nEndMarker);
    // Parses a received frame; bytes after its end marker are ignored.
    CLudTelegram(uint32_t nStartMarker, uint32_t nEndMarker, const char* pData, size_t nLength);
    CLudTelegram(const CLudTelegram&) = default;
    CLudTelegram& operator=(const CLudTelegram&) = default;
    virtual ~CLudTelegram() = default;

    virtual bool IsValid() const { return m_bValid; }
    // Read position back to its start value.
    virtual void Reset() { m_nReadPos = 0; }

    int32_t GetLength() const { return m_nLength; }
    int64_t GetFrameLength() const { return static_cast<int64_t>(m_nLength) + static_cast<int64_t>(FRAME_OVERHEAD); }
    const std::string& GetPayload() const { return m_strPayload; }
    uint32_t GetStartMarker() const { return m_nStartMarker; }
    uint32_t GetEndMarker() const { return static_cast<uint32_t>(m_nEndMarker); }

    // The whole frame; empty when a marker is 0 or the payload is too long for the length field.
    std::string Serialize() const;

    void AppendInt32(uint32_t nValue);
    void AppendBytes(const std::string& strBytes);
    // A text field: its length, then its bytes.
    void AppendText(const std::string& strText);

    // False (nothing copied) when the payload is shorter than nOffset + nCount.
    bool ReadBytes(std::string& strBytes, size_t nOffset, size_t nCount) const;
    bool ReadInt32At(uint32_t& nValue, size_t nOffset) const;
    // At the read position; advances past the field only when it could be read.
    bool ReadInt32(uint32_t& nValue);
    bool ReadInt32(int32_t& nValue);
    // A length that runs past the payload leaves the position after the length field.
    bool ReadString(std::string& strText);

    static uint32_t GetUInt32(const char* pData);
    static void PutUInt32(std::string& strTarget, uint32_t nValue);

protected:
    int32_t m_nReadPos = 0;

private:
    void Parse(const char* pData, size_t nLength);

    uint32_t m_nStartMarker;
    int32_t m_nEndMarker;
    std::string m_strPayload;
    int32_t m_nLength = 0;
    bool m_bValid = true;
};
