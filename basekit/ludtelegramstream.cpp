// Frame extraction of the monitor protocol.
//
// Notes: frames that lie whole in a received block are handed on straight
// from the block; only the unfinished frame at its end is copied into the
// buffer, and completed from the following blocks.
#include "ludtelegramstream.h"

#include <algorithm>

#include "ludtelegram.h"

// nMaxPayload bounds the length a peer may announce, and so the bytes the buffer can ever hold.
CLudTelegramStream::CLudTelegramStream(uint32_t nStartMarker, uint32_t nEndMarker, uint32_t nMaxPayload)
    : m_nStartMarker(nStartMarker), m_nEndMarker(nEndMarker), m_nMaxPayload(nMaxPayload)
{
}

void CLudTelegramStream::Reset()
{
    // Reset is the only way out of the spent state left by a fault or a stopping handler.
    m_strBuffer.clear();
    m_bSpent = false;
    m_nBadLength = 0;
}

const char* CLudTelegramStream::GetResultText(EResult nResult)
{
    // Any value outside the enum gets the default text.
    switch (nResult)
    {
    case RESULT_OK:
        return "in Ordnung";
    case RESULT_BAD_START:
        return "falsche Startmarke";
    case RESULT_BAD_LENGTH:
        return "falsche Länge";
    case RESULT_BAD_END:
        return "falsche Endmarke";
    case RESULT_STOPPED:
        return "abgebrochen";
    default:
        return "unbekannt";
    }
}

CLudTelegramStream::EResult CLudTelegramStream::Check(const char* pFrame, size_t nAvailable, size_t& nFrame)
{
    // nFrame stays 0 while fewer than 8 bytes are there, which callers take as a sign to wait for
    // more.
    nFrame = 0;
    if (nAvailable < CLudTelegram::HEADER_LENGTH)
    {
        return RESULT_OK;
    }
    if (CLudTelegram::GetUInt32(pFrame) != m_nStartMarker)
    {
        return RESULT_BAD_START;
    }
    // The length is read as signed, as in CLudTelegram. A field of 0xFFFFFFFF is -1 and fails, and
    // its value is kept for GetBadLength.
    const int64_t nPayload = static_cast<int32_t>(CLudTelegram::GetUInt32(pFrame + CLudTelegram::LENGTH_OFFSET));
    if (nPayload < 0 || nPayload > static_cast<int64_t>(m_nMaxPayload))
    {
        m_nBadLength = nPayload;
        return RESULT_BAD_LENGTH;
    }
    nFrame = static_cast<size_t>(nPayload) + CLudTelegram::FRAME_OVERHEAD;
    // The end marker is checked only once the whole frame is at hand. A payload of 4 gives a
    // 16-byte frame with its end marker in bytes 12 to 15.
    if (nAvailable >= nFrame && CLudTelegram::GetUInt32(pFrame + nFrame - 4) != m_nEndMarker)
    {
        return RESULT_BAD_END;
    }
    return RESULT_OK;
}

CLudTelegramStream::EResult CLudTelegramStream::Feed(const char* pData, size_t nLength, const FrameHandler& pOnFrame)
{
    // A null block with a nonzero length is refused without spending the stream.
    if (m_bSpent || (pData == nullptr && nLength != 0))
    {
        return RESULT_STOPPED;
    }
    EResult nResult = RESULT_OK;
    size_t nFrame = 0;
    // First the frame begun in an earlier block.
    if (!m_strBuffer.empty())
    {
        if (m_strBuffer.size() < CLudTelegram::HEADER_LENGTH)
        {
            // The header is completed first so Check can see the length: with 5 bytes buffered, up
            // to 3 are taken.
            const size_t nTake = std::min(CLudTelegram::HEADER_LENGTH - m_strBuffer.size(), nLength);
            m_strBuffer.append(pData, nTake);
            pData += nTake;
            nLength -= nTake;
        }
        nResult = Check(m_strBuffer.data(), m_strBuffer.size(), nFrame);
        if (nResult == RESULT_OK && nFrame != 0)
        {
            // Only bytes up to the end of the buffered frame are taken, so the next frame stays in
            // the block.
            const size_t nTake = std::min(nFrame - m_strBuffer.size(), nLength);
            m_strBuffer.append(pData, nTake);
            pData += nTake;
            nLength -= nTake;
            // Checked again now that the end marker may have arrived.
            nResult = Check(m_strBuffer.data(), m_strBuffer.size(), nFrame);
        }
        if (nResult != RESULT_OK)
        {
            m_bSpent = true;
            m_strBuffer.clear();
            return nResult;
        }
        if (nFrame == 0 || m_strBuffer.size() < nFrame)
        {
            // Still incomplete, and the block is used up, so wait for the next block.
            return RESULT_OK;
        }
        const bool bGoOn = pOnFrame(m_strBuffer.data(), m_strBuffer.size());
        // The buffer is cleared before the handler's answer is acted on, so a stop leaves nothing
        // pending.
        m_strBuffer.clear();
        if (!bGoOn)
        {
            m_bSpent = true;
            return RESULT_STOPPED;
        }
    }
    // Then the frames of this block, straight from it.
    while (nLength != 0)
    {
        nResult = Check(pData, nLength, nFrame);
        if (nResult != RESULT_OK)
        {
            m_bSpent = true;
            return nResult;
        }
        if (nFrame == 0 || nLength < nFrame)
        {
            // The rest is less than one frame, so the buffer never holds more than a single
            // unfinished frame.
            m_strBuffer.assign(pData, nLength);
            return RESULT_OK;
        }
        if (!pOnFrame(pData, nFrame))
        {
            m_bSpent = true;
            return RESULT_STOPPED;
        }
        pData += nFrame;
        nLength -= nFrame;
    }
    return RESULT_OK;
}
