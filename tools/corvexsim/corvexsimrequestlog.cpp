// Stand-in gateway: thread-safe record of received requests with waits.
#include "corvexsimrequestlog.h"

#include <chrono>

// A capacity of 0 is raised to 1, so the newest request is always kept.
CCorvexSimRequestLog::CCorvexSimRequestLog(size_t nCapacity, size_t nMaxBytes)
    : m_nCapacity(nCapacity == 0 ? 1 : nCapacity), m_nMaxBytes(nMaxBytes)
{
}

// Counts the heap the strings hold, not their lengths, so the byte limit follows the memory
// actually used.
size_t CCorvexSimRequestLog::EntryBytes(const CCorvexSimRequest& oEntry)
{
    return sizeof(CCorvexSimRequest) + oEntry.m_strPayload.capacity() + oEntry.m_strFrame.capacity();
}

uint64_t CCorvexSimRequestLog::Add(CCorvexSimRequest oRequest)
{
    if (oRequest.m_strFrame.size() > FRAME_PREFIX)
    {
        // shrink_to_fit after the cut lets capacity, and with it EntryBytes, reflect the shortened
        // frame.
        oRequest.m_strFrame.resize(FRAME_PREFIX);
        oRequest.m_strFrame.shrink_to_fit();
    }
    uint64_t nIndex;
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        // m_nCount is never lowered, so indices keep rising across evictions and Clear, and nIndex
        // identifies a request even after it has left the log.
        nIndex = m_nCount++;
        oRequest.m_nIndex = nIndex;
        if (m_oEntries.empty())
        {
            m_nFirstIndex = nIndex;
        }
        m_nBytes += EntryBytes(oRequest);
        m_oEntries.push_back(std::move(oRequest));
        // Evicts the oldest entries until both limits hold, but the byte limit never removes the
        // last entry, so one oversized request still stays.
        while (m_oEntries.size() > m_nCapacity || (m_nBytes > m_nMaxBytes && m_oEntries.size() > 1))
        {
            m_nBytes -= EntryBytes(m_oEntries.front());
            m_oEntries.pop_front();
            ++m_nFirstIndex;
        }
    }
    // Notified after the lock is released, so woken waiters do not block at once on the mutex.
    m_oAdded.notify_all();
    return nIndex;
}

uint64_t CCorvexSimRequestLog::GetCount() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nCount;
}

size_t CCorvexSimRequestLog::GetBytes() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nBytes;
}

std::vector<CCorvexSimRequest> CCorvexSimRequestLog::GetRequests() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return std::vector<CCorvexSimRequest>(m_oEntries.begin(), m_oEntries.end());
}

std::vector<CCorvexSimRequest> CCorvexSimRequestLog::GetRequests(uint16_t nCommand) const
{
    std::vector<CCorvexSimRequest> oFound;
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    for (const CCorvexSimRequest& oEntry : m_oEntries)
    {
        if (oEntry.m_bFrameOK && oEntry.m_nCommand == nCommand)
        {
            oFound.push_back(oEntry);
        }
    }
    return oFound;
}

void CCorvexSimRequestLog::Clear()
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oEntries.clear();
    m_nBytes = 0;
    m_nFirstIndex = m_nCount;
}

// The caller must hold m_oMutex. An index that was evicted is moved up to the oldest kept entry.
// On a match nNext stays on that entry; otherwise it ends one past the last, so the next call
// scans only newer entries.
bool CCorvexSimRequestLog::Scan(const FPredicate& fnMatch, uint64_t& nNext, CCorvexSimRequest* pFound) const
{
    if (nNext < m_nFirstIndex)
    {
        nNext = m_nFirstIndex;
    }
    for (; nNext < m_nFirstIndex + m_oEntries.size(); ++nNext)
    {
        const CCorvexSimRequest& oEntry = m_oEntries[static_cast<size_t>(nNext - m_nFirstIndex)];
        if (fnMatch(oEntry))
        {
            if (pFound != nullptr)
            {
                *pFound = oEntry;
            }
            return true;
        }
    }
    return false;
}

bool CCorvexSimRequestLog::WaitFor(const FPredicate& fnMatch, uint32_t nMilliseconds, CCorvexSimRequest* pFound,
                                   uint64_t nFromIndex) const
{
    const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    uint64_t nNext = nFromIndex;
    std::unique_lock<std::mutex> oGuard(m_oMutex);
    for (;;)
    {
        if (Scan(fnMatch, nNext, pFound))
        {
            return true;
        }
        // After each wake the scan resumes at nNext rather than at the start, so every entry is
        // tested once.
        if (nMilliseconds == LUD_INFINITE)
        {
            m_oAdded.wait(oGuard);
        }
        else if (m_oAdded.wait_until(oGuard, oDeadline) == std::cv_status::timeout)
        {
            // One last scan catches an entry added just as the deadline passed.
            return Scan(fnMatch, nNext, pFound);
        }
    }
}

bool CCorvexSimRequestLog::WaitForCommand(uint16_t nCommand, uint32_t nMilliseconds, CCorvexSimRequest* pFound,
                                          uint64_t nFromIndex) const
{
    // Only requests whose frame parsed count, matching GetRequests(nCommand).
    return WaitFor([nCommand](const CCorvexSimRequest& oEntry)
                   { return oEntry.m_bFrameOK && oEntry.m_nCommand == nCommand; },
                   nMilliseconds, pFound, nFromIndex);
}

bool CCorvexSimRequestLog::WaitForCount(uint64_t nCount, uint32_t nMilliseconds) const
{
    std::unique_lock<std::mutex> oGuard(m_oMutex);
    // Compares with the total ever added, so evicted and cleared requests still count toward
    // nCount.
    auto bReached = [this, nCount] { return m_nCount >= nCount; };
    if (nMilliseconds == LUD_INFINITE)
    {
        m_oAdded.wait(oGuard, bReached);
        return true;
    }
    return m_oAdded.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds), bReached);
}
