// One telegram of the Corvex gateway protocol: wire form, parsing and check byte.
#include "gatewaytelegram.h"

#include <cstring>

#include "wirebytes.h"

using WireBytes::GetU16;
using WireBytes::PutU16;

CGatewayTelegram::CGatewayTelegram() = default;

CGatewayTelegram::CGatewayTelegram(uint16_t nCommand, int16_t nNumber, const void* pData, size_t nLength)
{
    Set(nCommand, nNumber, pData, nLength);
}

CGatewayTelegram::CGatewayTelegram(const void* pFrame, size_t nFrameLength)
{
    Parse(pFrame, nFrameLength);
}

void CGatewayTelegram::Set(uint16_t nCommand, int16_t nNumber, const void* pData, size_t nLength)
{
    if (pData != nullptr && nLength != 0)
    {
        m_strData.assign(static_cast<const char*>(pData), nLength);
    }
    else
    {
        m_strData.clear();
    }
    m_nCommand = nCommand;
    m_nNumber = nNumber;
    // Kept to 16 bits as the field is; an oversized payload shows up through
    // IsValid and IsSerialisable, not through a wrapped length.
    m_nLength = static_cast<uint16_t>(m_strData.size() + LENGTH_OVERHEAD);
    m_cCheck = CalcCheck();
}

void CGatewayTelegram::Clear()
{
    m_nLength = LENGTH_OVERHEAD;
    m_nCommand = 0;
    m_nNumber = 0;
    m_cCheck = 0;
    m_strData.clear();
}

bool CGatewayTelegram::Parse(const void* pFrame, size_t nFrameLength)
{
    if (pFrame == nullptr || nFrameLength < MIN_FRAME_SIZE)
    {
        Clear();
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(pFrame);
    m_nLength = GetU16(p);
    m_nCommand = GetU16(p + 2);
    m_nNumber = static_cast<int16_t>(GetU16(p + 4));
    // assign reuses the buffer's capacity: no allocation per telegram once
    // the object has seen a payload of this size.
    m_strData.assign(reinterpret_cast<const char*>(p + HEADER_SIZE), nFrameLength - MIN_FRAME_SIZE);
    m_cCheck = p[nFrameLength - 1];
    return IsValid();
}

bool CGatewayTelegram::Serialize(std::string& strFrame) const
{
    if (!IsSerialisable())
    {
        strFrame.clear();
        return false;
    }
    const size_t nPayload = m_strData.size();
    strFrame.resize(nPayload + MIN_FRAME_SIZE);
    uint8_t* p = reinterpret_cast<uint8_t*>(&strFrame[0]);
    PutU16(p, m_nLength);
    PutU16(p + 2, m_nCommand);
    PutU16(p + 4, static_cast<uint16_t>(m_nNumber));
    if (nPayload != 0)
    {
        std::memcpy(p + HEADER_SIZE, m_strData.data(), nPayload);
    }
    p[HEADER_SIZE + nPayload] = m_cCheck;
    return true;
}

std::string CGatewayTelegram::Serialize() const
{
    std::string strFrame;
    Serialize(strFrame);
    return strFrame;
}

bool CGatewayTelegram::IsValid() const
{
    // Compared at full width: a payload too large for the field must not pass
    // because its size happens to wrap onto the 16-bit value.
    return m_strData.size() <= MAX_PAYLOAD_SIZE && m_nLength == m_strData.size() + LENGTH_OVERHEAD;
}

uint8_t CGatewayTelegram::CalcCheck() const
{
    const uint16_t nNumber = static_cast<uint16_t>(m_nNumber);
    uint8_t cCheck = static_cast<uint8_t>(m_nCommand & 0xFF);
    cCheck ^= static_cast<uint8_t>(m_nCommand >> 8);
    cCheck ^= static_cast<uint8_t>(nNumber & 0xFF);
    cCheck ^= static_cast<uint8_t>(nNumber >> 8);
    for (const char c : m_strData)
    {
        cCheck ^= static_cast<uint8_t>(c);
    }
    return cCheck;
}
