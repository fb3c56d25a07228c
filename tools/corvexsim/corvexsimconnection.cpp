// Stand-in gateway: one client connection's socket, framing and send queue.
#include "corvexsimconnection.h"

#include <unistd.h>

CCorvexSimConnection::CCorvexSimConnection(uint32_t nId, int nSocket, const std::string& strPeerAddress,
                                           uint16_t nPeerPort)
    : m_nId(nId), m_nSocket(nSocket), m_strPeerAddress(strPeerAddress), m_nPeerPort(nPeerPort)
{
}

CCorvexSimConnection::~CCorvexSimConnection()
{
    if (m_nSocket >= 0)
    {
        ::close(m_nSocket);
    }
}

// The limit is checked before appending, so one call can push the output past nLimit by up to
// nLength. For example, with limit 1000, 999 bytes waiting and 500 bytes queued, the output
// becomes 1499. Closed is tested under the lock, so nothing enters pending after Close.
CCorvexSimConnection::EQueueResult CCorvexSimConnection::Queue(const void* pData, size_t nLength, size_t nLimit)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    if (m_bClosed.load())
    {
        return CLOSED;
    }
    if (m_nOutputSize.load() >= nLimit)
    {
        return FULL;
    }
    // A wake is asked for only when pending goes from empty to non-empty. A non-empty pending
    // buffer means the serving thread was already woken.
    const bool bWasEmpty = m_strPending.empty();
    m_strPending.append(static_cast<const char*>(pData), nLength);
    m_nOutputSize.fetch_add(nLength);
    return bWasEmpty ? QUEUED_WAKE : QUEUED;
}

bool CCorvexSimConnection::CountDropped(uint64_t nTelegrams, size_t nBytes)
{
    m_nDroppedTelegrams.fetch_add(nTelegrams);
    // fetch_add returns the earlier total, so this is true only while no bytes had been counted
    // before.
    return m_nDroppedBytes.fetch_add(nBytes) == 0;
}

bool CCorvexSimConnection::GetSendData(const char*& pData, size_t& nLength)
{
    // The sending buffer is swapped only once it is fully written, and the lock is held just for
    // the swap, so producers wait only for a pointer exchange.
    if (m_nSendOffset >= m_strSending.size())
    {
        m_strSending.clear();
        m_nSendOffset = 0;
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_strSending.swap(m_strPending);
    }
    if (m_strSending.empty())
    {
        return false;
    }
    pData = m_strSending.data() + m_nSendOffset;
    nLength = m_strSending.size() - m_nSendOffset;
    return true;
}

void CCorvexSimConnection::Sent(size_t n)
{
    m_nSendOffset += n;
    // The output size drops only as bytes are actually written, which is what Queue compares with
    // its limit.
    m_nOutputSize.fetch_sub(n);
    m_nBytesSent.fetch_add(n);
    m_nSendCalls.fetch_add(1);
}

void CCorvexSimConnection::Close()
{
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_bClosed.store(true);
        m_strPending.clear();
    }
    // The sending buffer belongs to the serving thread and needs no lock. The output size is reset
    // after both buffers are emptied.
    m_strSending.clear();
    m_nSendOffset = 0;
    m_nOutputSize.store(0);
    if (m_nSocket >= 0)
    {
        ::close(m_nSocket);
        m_nSocket = -1;
    }
}
