// How long the peer of a connection has taken none of its bytes.
#include "ludsendstall.h"

#include "ludinfinite.h"

void CLudSendStall::Begin(uint64_t nConnection)
{
    // Repeated calls for the same connection keep its figures; another number resets every field.
    if (nConnection == m_nConnection)
    {
        return;
    }
    *this = CLudSendStall();
    m_nConnection = nConnection;
}

CLudSendStall::CClock::time_point CLudSendStall::OnWait(uint64_t nQueued, CClock::time_point tNow,
                                                        uint32_t nTimeoutMs)
{
    const uint64_t nTaken = nQueued < m_nWritten ? m_nWritten - nQueued : 0;
    // The stall restarts whenever the peer took bytes since the last wait: written 1000 and queued
    // 400 give 600 taken, and a later wait with 300 queued (700 taken) moves the start to tNow.
    if (!m_bStalled || nTaken != m_nTakenAtStall)
    {
        m_bStalled = true;
        m_nTakenAtStall = nTaken;
        m_tStalledSince = tNow;
    }
    if (nTimeoutMs == LUD_INFINITE)
    {
        return CClock::time_point::max();
    }
    return m_tStalledSince + std::chrono::milliseconds(nTimeoutMs);
}
