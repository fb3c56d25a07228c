// Recursive timed mutex over std::mutex and a condition variable.
#include "ludmutex.h"

#include <chrono>

int CLudMutex::Lock(uint32_t nMilliseconds)
{
    const std::thread::id oSelf = std::this_thread::get_id();
    std::unique_lock<std::mutex> oGuard(m_oState);
    if (m_nDepth > 0 && m_oOwner == oSelf)
    {
        ++m_nDepth;
        return 0;
    }
    auto bFree = [this] { return m_nDepth == 0; };
    if (nMilliseconds == LUD_INFINITE)
    {
        m_oReleased.wait(oGuard, bFree);
    }
    else if (!m_oReleased.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds), bFree))
    {
        return 1;
    }
    m_oOwner = oSelf;
    m_nDepth = 1;
    return 0;
}

bool CLudMutex::Unlock()
{
    std::unique_lock<std::mutex> oGuard(m_oState);
    if (m_nDepth == 0 || m_oOwner != std::this_thread::get_id())
    {
        return false;
    }
    if (--m_nDepth == 0)
    {
        m_oOwner = std::thread::id();
        oGuard.unlock();
        m_oReleased.notify_one();
    }
    return true;
}
