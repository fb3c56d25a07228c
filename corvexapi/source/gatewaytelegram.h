// One telegram of the Corvex gateway protocol: builds its wire form for
// sending, takes a received frame apart, and computes and checks its check byte.
//
// Notes:
// - Wire form, little-endian: length (2, = payload size + 5), command (2),
//   number (2), payload (n), check byte (1, XOR of command, number and payload).
//   A frame is therefore the length field's value + 2 bytes long.
// - The telegram is a plain value object; it neither sends nor traces.
// - The receive path parses one telegram per frame at high rates, so Parse
//   takes a (pointer, length) view and reuses the payload buffer of the object
//   it is called on, and Serialize can write into a caller's reused buffer.
// - Frame and payload sizes are size_t, not 16-bit: the largest valid frame
//   (payload 65530 bytes) is 65537 bytes long, and a caller's oversized
//   payload must not be cut silently to its low 16 bits. A payload above
//   MAX_PAYLOAD_SIZE cannot be described by the length field: such a telegram
//   is neither valid nor serialisable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CGatewayTelegram
{
public:
    // Bytes before the payload: length field, command word, telegram number.
    static constexpr size_t HEADER_SIZE = 6;
    // Header and check byte: the frame of a telegram without payload.
    static constexpr size_t MIN_FRAME_SIZE = HEADER_SIZE + 1;
    // Length field value minus the bytes it counts besides the payload.
    static constexpr size_t LENGTH_OVERHEAD = 5;
    static constexpr size_t MAX_PAYLOAD_SIZE = 0xFFFF - LENGTH_OVERHEAD;
    static constexpr size_t MAX_FRAME_SIZE = MAX_PAYLOAD_SIZE + MIN_FRAME_SIZE;
    static constexpr uint16_t CONFIRMATION_BIT = 0x8000;

    // The empty telegram: command 0, number 0, no payload, length 5, check 0.
    CGatewayTelegram();
    CGatewayTelegram(uint16_t nCommand, int16_t nNumber, const void* pData, size_t nLength);
    // Parses the frame. A frame too short to parse leaves the empty telegram,
    // which is valid: where that matters, call Parse and use its result.
    CGatewayTelegram(const void* pFrame, size_t nFrameLength);
    CGatewayTelegram(const CGatewayTelegram& oOther) = default;
    CGatewayTelegram(CGatewayTelegram&& oOther) noexcept = default;
    CGatewayTelegram& operator=(const CGatewayTelegram& oOther) = default;
    CGatewayTelegram& operator=(CGatewayTelegram&& oOther) noexcept = default;
    virtual ~CGatewayTelegram() = default;

    // The payload becomes a copy of nLength bytes at pData (empty when pData is
    // null or nLength is 0); length field and check byte are made consistent.
    void Set(uint16_t nCommand, int16_t nNumber, const void* pData, size_t nLength);

    // Takes one whole frame apart. A frame shorter than MIN_FRAME_SIZE (or a
    // null pointer) leaves the empty telegram and returns false; otherwise
    // every field holds what arrived and the result is IsValid(). The check
    // byte is not tested here: that is the receiver's business (CheckOK).
    bool Parse(const void* pFrame, size_t nFrameLength);

    // True when the payload fits the 16-bit length field.
    bool IsSerialisable() const { return m_strData.size() <= MAX_PAYLOAD_SIZE; }
    // Size of the wire form: payload size + MIN_FRAME_SIZE.
    size_t GetFrameSize() const { return m_strData.size() + MIN_FRAME_SIZE; }
    // Writes the stored fields as they are (length and check byte are not
    // recomputed, so a received telegram is reproduced byte for byte) into
    // strFrame, replacing its content and reusing its capacity. A telegram that
    // is not serialisable leaves strFrame empty and returns false.
    bool Serialize(std::string& strFrame) const;
    // The wire form, or an empty string when the telegram is not serialisable.
    std::string Serialize() const;

    // True when the length field equals payload size + 5.
    virtual bool IsValid() const;
    // XOR of both bytes of the command word and of the number and of every
    // payload byte.
    virtual uint8_t CalcCheck() const;
    bool CheckOK() const { return m_cCheck == CalcCheck(); }
    bool IsConfirmation() const { return (m_nCommand & CONFIRMATION_BIT) != 0; }

    uint16_t GetLength() const { return m_nLength; }
    uint16_t GetCommand() const { return m_nCommand; }
    int16_t GetNumber() const { return m_nNumber; }
    uint8_t GetCheck() const { return m_cCheck; }
    const std::string& GetPayload() const { return m_strData; }

private:
    void Clear();

    uint16_t m_nLength = LENGTH_OVERHEAD;
    uint16_t m_nCommand = 0;
    int16_t m_nNumber = 0;
    uint8_t m_cCheck = 0;
    std::string m_strData;
};
