// One request of a device-kind client and its bounded reply readers.
#include "corvexexchange.h"

#include <algorithm>
#include <cstring>


int32_t CCorvexExchange::Run(CCorvexClient& oClient, uint16_t nBase, const void* pPayload, size_t nLength,
                             const int32_t* pnWaitTime)
{
    m_nResult = oClient.RunRequest(oClient.CommandWord(nBase), pPayload, nLength, m_poConfirmation, pnWaitTime,
                                   &m_bArrived);
    return m_nResult;
}

const std::string& CCorvexExchange::GetPayload() const
{
    static const std::string s_strEmpty;
    return m_bArrived ? m_poConfirmation->GetPayload() : s_strEmpty;
}

size_t CCorvexExchange::CopyReply(size_t nOffset, void* pBuffer, size_t nMax) const
{
    const std::string& strPayload = GetPayload();
    if (pBuffer == nullptr || strPayload.size() <= nOffset)
    {
        return 0;
    }
    const size_t nCount = std::min(strPayload.size() - nOffset, nMax);
    if (nCount > 0)
    {
        std::memcpy(pBuffer, strPayload.data() + nOffset, nCount);
    }
    return nCount;
}

uint16_t CCorvexExchange::GetUInt16(size_t nOffset) const
{
    const std::string& strPayload = GetPayload();
    return static_cast<uint16_t>(static_cast<uint8_t>(strPayload.at(nOffset)) |
                                 (static_cast<uint8_t>(strPayload.at(nOffset + 1)) << 8));
}

uint32_t CCorvexExchange::GetUInt32(size_t nOffset) const
{
    const std::string& strPayload = GetPayload();
    uint32_t nValue = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        nValue |= uint32_t(static_cast<uint8_t>(strPayload.at(nOffset + i))) << (8 * i);
    }
    return nValue;
}

void CCorvexExchange::AppendUInt16(std::string& strOut, uint16_t nValue)
{
    strOut.push_back(static_cast<char>(nValue & 0xFF));
    strOut.push_back(static_cast<char>(nValue >> 8));
}

void CCorvexExchange::AppendUInt32(std::string& strOut, uint32_t nValue)
{
    for (int i = 0; i < 4; ++i)
    {
        strOut.push_back(static_cast<char>((nValue >> (8 * i)) & 0xFF));
    }
}
