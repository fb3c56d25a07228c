// One request of a device-kind client and its bounded reply readers.
#include "corvexexchange.h"

#include <algorithm>
#include <cstring>


int32_t CCorvexExchange::Run(CCorvexClient& oClient, uint16_t nBase, const void* pPayload, size_t nLength,
                             const int32_t* pnWaitTime)
{
    // The base becomes the device type's command word; RunRequest fills the confirmation and
    // m_bArrived, and the result is kept for GetResult.
    m_nResult = oClient.RunRequest(oClient.CommandWord(nBase), pPayload, nLength, m_poConfirmation, pnWaitTime,
                                   &m_bArrived);
    return m_nResult;
}

const std::string& CCorvexExchange::GetPayload() const
{
    static const std::string s_strEmpty;
    // A static empty string keeps the returned reference valid when no confirmation arrived.
    return m_bArrived ? m_poConfirmation->GetPayload() : s_strEmpty;
}

size_t CCorvexExchange::CopyReply(size_t nOffset, void* pBuffer, size_t nMax) const
{
    const std::string& strPayload = GetPayload();
    if (pBuffer == nullptr || strPayload.size() <= nOffset)
    {
        return 0;
    }
    // With a payload of 10 bytes and offset 1, nMax 4 copies 4 bytes and nMax 20 copies 9.
    const size_t nCount = std::min(strPayload.size() - nOffset, nMax);
    if (nCount > 0)
    {
        std::memcpy(pBuffer, strPayload.data() + nOffset, nCount);
    }
    return nCount;
}
