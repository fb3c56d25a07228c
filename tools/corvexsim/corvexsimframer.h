// Stand-in gateway: cuts a received byte stream into telegram frames by their
// 16-bit length prefix, and writes telegrams into a send buffer.
//
// Notes:
// - The rule is the client's: a frame is the length field's value + 2 bytes,
//   whatever that value is. A value below 5 gives a frame too short to hold a
//   telegram (2 to 6 bytes); it is still cut off and handed on, so that the
//   caller can log and drop it and the stream stays in step.
// - The buffer has a fixed size: one largest frame (65537 bytes) plus one
//   read. After Compact an unfinished frame never holds more than the largest
//   frame, so a peer can never make it grow, and nothing is read past the
//   bytes that arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CCorvexSimFramer
{
public:
    static constexpr size_t LENGTH_FIELD_SIZE = 2;
    // The most bytes one receive may add.
    static constexpr size_t READ_CHUNK = 65536;

    CCorvexSimFramer();
    CCorvexSimFramer(const CCorvexSimFramer&) = delete;
    CCorvexSimFramer& operator=(const CCorvexSimFramer&) = delete;

    // Room for the next receive (at least READ_CHUNK bytes); Commit the count
    // that arrived.
    uint8_t* GetWriteSpace(size_t& nSpace);
    void Commit(size_t nReceived);
    // Copies bytes in (tests and callers without a socket); false when they do
    // not fit, which cannot happen for blocks up to READ_CHUNK after Next has
    // returned false.
    bool Append(const void* pData, size_t nLength);

    // The next whole frame, length field included, or false when the bytes of
    // one are not all there yet. The view stays valid until the next call of
    // GetWriteSpace, Append or Clear.
    bool Next(const uint8_t*& pFrame, size_t& nFrameLength);

    // Bytes received and not yet handed out as a frame.
    size_t GetBuffered() const { return m_nEnd - m_nStart; }
    void Clear();

    // Appends the wire form of one telegram to strOut (reusing its capacity);
    // false, and nothing appended, when the payload does not fit the length field.
    static bool AppendTelegram(std::string& strOut, uint16_t nCommand, uint16_t nNumber, const void* pPayload,
                               size_t nPayload);

private:
    void Compact();

    static const size_t BUFFER_SIZE;

    std::unique_ptr<uint8_t[]> m_pBuffer;
    size_t m_nStart = 0;
    size_t m_nEnd = 0;
};
