// Stand-in gateway: length-prefix framing of the received stream and the
// wire form of sent telegrams.
#include "corvexsimframer.h"

#include <cstring>

#include "gatewaytelegram.h"
#include "ludnew.h"

const size_t CCorvexSimFramer::BUFFER_SIZE = CGatewayTelegram::MAX_FRAME_SIZE + CCorvexSimFramer::READ_CHUNK;

// The buffer is allocated once at its full fixed size and never grows; m_nStart and m_nEnd mark
// the received bytes not yet handed out as frames.
CCorvexSimFramer::CCorvexSimFramer() : m_pBuffer(LUD_NEW uint8_t[BUFFER_SIZE])
{
}

// Moves the held bytes to the front of the buffer so that all free space is one tail after m_nEnd.
// For example, start 10 and end 25 leave 15 bytes, which move to 0..14, so start becomes 0 and end
// 15.
void CCorvexSimFramer::Compact()
{
    if (m_nStart == 0)
    {
        return;
    }
    const size_t nHeld = m_nEnd - m_nStart;
    // memmove, because the old and new ranges may overlap; with nothing held, only the offsets are
    // reset.
    if (nHeld != 0)
    {
        std::memmove(m_pBuffer.get(), m_pBuffer.get() + m_nStart, nHeld);
    }
    m_nStart = 0;
    m_nEnd = nHeld;
}

uint8_t* CCorvexSimFramer::GetWriteSpace(size_t& nSpace)
{
    Compact();
    // After compacting, the space is the buffer size minus the held bytes.
    nSpace = BUFFER_SIZE - m_nEnd;
    return m_pBuffer.get() + m_nEnd;
}

void CCorvexSimFramer::Commit(size_t nReceived)
{
    // Never beyond the buffer, whatever the caller claims.
    const size_t nSpace = BUFFER_SIZE - m_nEnd;
    // Clamped: with 100 bytes of space and a claim of 150, m_nEnd moves on by 100 only.
    m_nEnd += nReceived < nSpace ? nReceived : nSpace;
}

bool CCorvexSimFramer::Append(const void* pData, size_t nLength)
{
    size_t nSpace = 0;
    uint8_t* p = GetWriteSpace(nSpace);
    // The check comes after compaction, so the space counted includes what consumed frames freed;
    // on failure nothing is copied or committed.
    if (nLength > nSpace)
    {
        return false;
    }
    if (nLength != 0)
    {
        std::memcpy(p, pData, nLength);
    }
    Commit(nLength);
    return true;
}

bool CCorvexSimFramer::Next(const uint8_t*& pFrame, size_t& nFrameLength)
{
    const size_t nHeld = m_nEnd - m_nStart;
    // The frame size is unknown until both length bytes are there.
    if (nHeld < LENGTH_FIELD_SIZE)
    {
        return false;
    }
    const uint8_t* p = m_pBuffer.get() + m_nStart;
    // The length field is little-endian and does not count itself: bytes 05 00 give a 7-byte
    // frame, and 00 00 a 2-byte frame.
    const size_t nFrame = (static_cast<size_t>(p[0]) | (static_cast<size_t>(p[1]) << 8)) + LENGTH_FIELD_SIZE;
    // An incomplete frame leaves m_nStart unchanged, so the next call reads the same prefix again.
    if (nHeld < nFrame)
    {
        return false;
    }
    pFrame = p;
    nFrameLength = nFrame;
    m_nStart += nFrame;
    // Once everything is consumed, the offsets go back to zero so the next Compact has nothing to
    // move.
    if (m_nStart == m_nEnd)
    {
        // The view stays readable: only the offsets go back.
        m_nStart = 0;
        m_nEnd = 0;
    }
    return true;
}

void CCorvexSimFramer::Clear()
{
    m_nStart = 0;
    m_nEnd = 0;
}

bool CCorvexSimFramer::AppendTelegram(std::string& strOut, uint16_t nCommand, uint16_t nNumber, const void* pPayload,
                                      size_t nPayload)
{
    if (nPayload > CGatewayTelegram::MAX_PAYLOAD_SIZE)
    {
        return false;
    }
    const size_t nOld = strOut.size();
    // Wire layout is length, command and number (2 bytes each, little-endian), then the payload,
    // then one check byte.
    strOut.resize(nOld + nPayload + CGatewayTelegram::MIN_FRAME_SIZE);
    uint8_t* p = reinterpret_cast<uint8_t*>(&strOut[nOld]);
    const uint16_t nLength = static_cast<uint16_t>(nPayload + CGatewayTelegram::LENGTH_OVERHEAD);
    p[0] = static_cast<uint8_t>(nLength & 0xFF);
    p[1] = static_cast<uint8_t>(nLength >> 8);
    p[2] = static_cast<uint8_t>(nCommand & 0xFF);
    p[3] = static_cast<uint8_t>(nCommand >> 8);
    p[4] = static_cast<uint8_t>(nNumber & 0xFF);
    p[5] = static_cast<uint8_t>(nNumber >> 8);
    // The check byte is the XOR of the command, number and payload bytes, without the length
    // bytes. For example, command 0x8201 with number 3 and no payload gives 01^82^03^00 = 0x80.
    uint8_t cCheck = static_cast<uint8_t>(p[2] ^ p[3] ^ p[4] ^ p[5]);
    const uint8_t* pSource = static_cast<const uint8_t*>(pPayload);
    uint8_t* pTarget = p + CGatewayTelegram::HEADER_SIZE;
    for (size_t i = 0; i < nPayload; ++i)
    {
        pTarget[i] = pSource[i];
        cCheck ^= pSource[i];
    }
    pTarget[nPayload] = cCheck;
    return true;
}
