// Cuts a received byte stream into monitor protocol frames by start marker
// and length: it waits for the 8 bytes of marker and length, then for the
// whole frame, so several frames in one block and a frame split across
// blocks are both read.
//
// Notes: the stream cannot find the next frame after a wrong start marker,
// a negative or too large length or a wrong end marker, so each of these
// ends it (Feed reports the fault; the owner drops the connection). What
// waits in the buffer is bounded by the largest frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CLudTelegramStream
{
public:
    enum EResult : int32_t
    {
        RESULT_OK = 0,
        RESULT_BAD_START = 1,
        RESULT_BAD_LENGTH = 2,
        RESULT_BAD_END = 3,
        // The frame handler asked to stop; the rest of the block was not read.
        RESULT_STOPPED = 4,
    };

    // Largest payload a peer may announce.
    static constexpr uint32_t MAX_PAYLOAD = 1024u * 1024u;

    // Gets one whole frame (markers included); false stops reading.
    using FrameHandler = std::function<bool(const char* pFrame, size_t nLength)>;

    CLudTelegramStream(uint32_t nStartMarker, uint32_t nEndMarker, uint32_t nMaxPayload = MAX_PAYLOAD);

    // Reads the bytes; after any result other than RESULT_OK the stream is
    // spent and reads nothing until Reset.
    EResult Feed(const char* pData, size_t nLength, const FrameHandler& pOnFrame);
    void Reset();

    size_t GetPending() const { return m_strBuffer.size(); }
    // The length field of the frame that ended the stream with RESULT_BAD_LENGTH.
    int64_t GetBadLength() const { return m_nBadLength; }
    static const char* GetResultText(EResult nResult);

private:
    // Checks the frame at pFrame (nAvailable bytes there); its whole length in nFrame, 0 while incomplete.
    EResult Check(const char* pFrame, size_t nAvailable, size_t& nFrame);

    const uint32_t m_nStartMarker;
    const uint32_t m_nEndMarker;
    const uint32_t m_nMaxPayload;
    std::string m_strBuffer;
    bool m_bSpent = false;
    int64_t m_nBadLength = 0;
};
