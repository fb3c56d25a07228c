// Monitor protocol frame: building, serialising and parsing.
#include "ludtelegram.h"

#include <algorithm>
#include <limits>

// Assembles the four bytes lowest first, going through unsigned bytes so that bytes above 0x7F are
// not sign-extended. For example, bytes 01 02 00 00 give 513. The caller must supply four readable
// bytes.
uint32_t CLudTelegram::GetUInt32(const char* pData)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pData);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void CLudTelegram::PutUInt32(std::string& strTarget, uint32_t nValue)
{
    // Writes the value lowest byte first, the order GetUInt32 reads back: 513 appends 01 02 00 00.
    const char aBytes[4] = {static_cast<char>(nValue & 0xFF), static_cast<char>((nValue >> 8) & 0xFF),
                            static_cast<char>((nValue >> 16) & 0xFF), static_cast<char>((nValue >> 24) & 0xFF)};
    strTarget.append(aBytes, sizeof(aBytes));
}

CLudTelegram::CLudTelegram(uint32_t nStartMarker, uint32_t nEndMarker)
    : m_nStartMarker(nStartMarker), m_nEndMarker(static_cast<int32_t>(nEndMarker))
{
}

// Starts invalid with zero markers, so each early return below leaves a frame with IsValid false,
// length 0 and an empty payload.
CLudTelegram::CLudTelegram(uint32_t nStartMarker, uint32_t nEndMarker, const char* pData, size_t nLength)
    : m_nStartMarker(0), m_nEndMarker(0), m_bValid(false)
{
    if (pData == nullptr)
    {
        nLength = 0;
    }
    if (nLength >= 4)
    {
        // The start marker is kept even when the frame proves too short, so GetStartMarker shows
        // what actually arrived.
        m_nStartMarker = GetUInt32(pData);
    }
    const bool bStartOk = nLength >= 4 && m_nStartMarker == nStartMarker;
    if (nLength < FRAME_OVERHEAD)
    {
        return;
    }
    // The length field is taken as signed 32 bits and widened, so 0xFFFFFFFF becomes -1 and is
    // rejected. With 20 bytes received, a payload of 8 fits (8 + 12 = 20) but 9 does not.
    const int64_t nPayload = static_cast<int32_t>(GetUInt32(pData + LENGTH_OFFSET));
    if (nPayload < 0 || nPayload + static_cast<int64_t>(FRAME_OVERHEAD) > static_cast<int64_t>(nLength))
    {
        return;
    }
    const size_t nEndOffset = HEADER_LENGTH + static_cast<size_t>(nPayload);
    // The end marker sits right behind the payload, at 8 + payload bytes.
    m_nEndMarker = static_cast<int32_t>(GetUInt32(pData + nEndOffset));
    m_strPayload.assign(pData + HEADER_LENGTH, static_cast<size_t>(nPayload));
    m_nLength = static_cast<int32_t>(nPayload);
    // A frame with a wrong marker still keeps its payload and length; only the valid flag tells.
    m_bValid = bStartOk && static_cast<uint32_t>(m_nEndMarker) == nEndMarker;
}

std::string CLudTelegram::Serialize() const
{
    std::string strFrame;
    // A parse that stopped before reading a marker leaves it 0, so such a frame serialises to
    // nothing.
    if (m_nStartMarker == 0 || m_nEndMarker == 0 ||
        m_strPayload.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    {
        return strFrame;
    }
    strFrame.reserve(m_strPayload.size() + FRAME_OVERHEAD);
    PutUInt32(strFrame, m_nStartMarker);
    // The length written is the real payload size rather than m_nLength, so it always matches the
    // bytes that follow.
    PutUInt32(strFrame, static_cast<uint32_t>(m_strPayload.size()));
    strFrame += m_strPayload;
    PutUInt32(strFrame, static_cast<uint32_t>(m_nEndMarker));
    return strFrame;
}

void CLudTelegram::AppendInt32(uint32_t nValue)
{
    PutUInt32(m_strPayload, nValue);
    m_nLength = static_cast<int32_t>(std::min<size_t>(m_strPayload.size(), std::numeric_limits<int32_t>::max()));
}

void CLudTelegram::AppendBytes(const std::string& strBytes)
{
    m_strPayload += strBytes;
    m_nLength = static_cast<int32_t>(std::min<size_t>(m_strPayload.size(), std::numeric_limits<int32_t>::max()));
}

void CLudTelegram::AppendText(const std::string& strText)
{
    // "ab" appends 02 00 00 00 and then 'a' 'b'; ReadString takes exactly this shape apart.
    AppendInt32(static_cast<uint32_t>(strText.size()));
    AppendBytes(strText);
}

bool CLudTelegram::ReadBytes(std::string& strBytes, size_t nOffset, size_t nCount) const
{
    // The test is written as a subtraction after the offset check, so nOffset + nCount cannot
    // overflow. With 10 payload bytes, offset 8 and count 3 fail because only 2 remain.
    if (nOffset > m_strPayload.size() || nCount > m_strPayload.size() - nOffset)
    {
        return false;
    }
    strBytes.assign(m_strPayload, nOffset, nCount);
    return true;
}

bool CLudTelegram::ReadInt32At(uint32_t& nValue, size_t nOffset) const
{
    if (nOffset > m_strPayload.size() || m_strPayload.size() - nOffset < 4)
    {
        return false;
    }
    nValue = GetUInt32(m_strPayload.data() + nOffset);
    return true;
}

bool CLudTelegram::ReadInt32(uint32_t& nValue)
{
    // A negative read position, which a derived class could set through the protected field, reads
    // nothing.
    if (m_nReadPos < 0 || !ReadInt32At(nValue, static_cast<size_t>(m_nReadPos)))
    {
        return false;
    }
    m_nReadPos += 4;
    return true;
}

bool CLudTelegram::ReadInt32(int32_t& nValue)
{
    uint32_t nRead = 0;
    if (!ReadInt32(nRead))
    {
        return false;
    }
    // The bits are taken as they are, so 0xFFFFFFFF reads as -1.
    nValue = static_cast<int32_t>(nRead);
    return true;
}

bool CLudTelegram::ReadString(std::string& strText)
{
    uint32_t nCount = 0;
    if (!ReadInt32(nCount))
    {
        return false;
    }
    // The sum is formed in 64 bits, so a length near 4 GiB cannot wrap past the check.
    const uint64_t nEnd = static_cast<uint64_t>(m_nReadPos) + nCount;
    if (nEnd > m_strPayload.size())
    {
        return false;
    }
    strText.assign(m_strPayload, static_cast<size_t>(m_nReadPos), nCount);
    m_nReadPos = static_cast<int32_t>(nEnd);
    return true;
}
