// Failed monitor logins per client address: lockouts and report pacing.
#include "ludmonitorloginguard.h"

#include <algorithm>
#include <chrono>
#include <limits>

CLudMonitorLoginGuard::CLudMonitorLoginGuard(const SSettings& oSettings) : m_oSettings(oSettings)
{
}

uint64_t CLudMonitorLoginGuard::NowMs()
{
    // Only differences between these values mean anything; the steady clock does not jump when the
    // wall clock is set.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool CLudMonitorLoginGuard::IsLockedOut(const std::string& strAddress, uint64_t nNowMs)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    auto it = m_oAddresses.find(strAddress);
    return it != m_oAddresses.end() && nNowMs < it->second.m_nLockedUntilMs;
}

uint32_t CLudMonitorLoginGuard::LockoutFor(uint32_t nFailures) const
{
    // Below the threshold, or with a first lockout of 0, no failure ever shuts the address out.
    if (nFailures < m_oSettings.m_nFailuresBeforeLockout || m_oSettings.m_nFirstLockoutMs == 0)
    {
        return 0;
    }
    uint64_t nLockout = m_oSettings.m_nFirstLockoutMs;
    // With the defaults (3, 1000, 60000), failure 3 gives 1000 ms, 4 gives 2000, 8 gives 32000,
    // and 9 doubles to 64000, which is cut to 60000. Doubling stops once the longest is reached,
    // so a huge failure count cannot overflow.
    for (uint32_t i = m_oSettings.m_nFailuresBeforeLockout; i < nFailures && nLockout < m_oSettings.m_nLongestLockoutMs;
         ++i)
    {
        nLockout *= 2;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(nLockout, m_oSettings.m_nLongestLockoutMs));
}

CLudMonitorLoginGuard::SFailure CLudMonitorLoginGuard::OnFailure(const std::string& strAddress, uint64_t nNowMs)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return CountFailure(strAddress, nNowMs, false);
}

CLudMonitorLoginGuard::SFailure CLudMonitorLoginGuard::CountFailure(const std::string& strAddress, uint64_t nNowMs,
                                                                    bool bRefused)
{
    auto it = m_oAddresses.find(strAddress);
    if (it == m_oAddresses.end())
    {
        // With no room at all nothing is kept: the failure brings neither a lockout nor a report.
        if (m_oSettings.m_nMaxAddresses == 0)
        {
            return SFailure();
        }
        if (m_oAddresses.size() >= m_oSettings.m_nMaxAddresses)
        {
            // A full table drops the address whose last failure is the oldest, which is the front
            // of m_oOrder.
            m_oAddresses.erase(m_oOrder.front());
            m_oOrder.pop_front();
        }
        it = m_oAddresses.emplace(strAddress, SAddress()).first;
        it->second.m_itOrder = m_oOrder.insert(m_oOrder.end(), strAddress);
    }
    else
    {
        // Moves the address to the newest end; splice keeps the iterator stored in the map entry
        // valid.
        m_oOrder.splice(m_oOrder.end(), m_oOrder, it->second.m_itOrder);
    }
    SAddress& oAddress = it->second;
    // Saturates rather than wrapping back to 0, below the lockout threshold.
    if (oAddress.m_nFailures < std::numeric_limits<uint32_t>::max())
    {
        ++oAddress.m_nFailures;
    }
    SFailure oFailure;
    oFailure.m_nLockoutMs = LockoutFor(oAddress.m_nFailures);
    if (oFailure.m_nLockoutMs != 0)
    {
        // Each further failure restarts the lockout from now, with its longer length.
        oAddress.m_nLockedUntilMs = nNowMs + oFailure.m_nLockoutMs;
    }
    CountForReport(oAddress, nNowMs, bRefused, oFailure);
    return oFailure;
}

void CLudMonitorLoginGuard::CountForReport(SAddress& oAddress, uint64_t nNowMs, bool bRefused, SFailure& oFailure)
{
    ++oAddress.m_nSinceReport;
    oAddress.m_nRefusedSinceReport += bRefused ? 1 : 0;
    // An address's first event always reports; later ones report only once the interval has passed
    // since the last line.
    if (!oAddress.m_bReported || nNowMs - oAddress.m_nLastReportMs >= m_oSettings.m_nReportIntervalMs)
    {
        oFailure.m_bReport = true;
        oFailure.m_nSinceReport = oAddress.m_nSinceReport;
        oFailure.m_nRefusedSinceReport = oAddress.m_nRefusedSinceReport;
        oAddress.m_bReported = true;
        oAddress.m_nLastReportMs = nNowMs;
        oAddress.m_nSinceReport = 0;
        oAddress.m_nRefusedSinceReport = 0;
    }
}

CLudMonitorLoginGuard::SAdmission CLudMonitorLoginGuard::Admit(const std::string& strAddress, uint64_t nNowMs)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    SAdmission oAdmission;
    auto it = m_oAddresses.find(strAddress);
    // A refusal while the address is shut out counts only toward the report: the failure count and
    // the lockout stay as they were.
    if (it != m_oAddresses.end() && nNowMs < it->second.m_nLockedUntilMs)
    {
        oAdmission.m_nResult = REFUSED_LOCKED_OUT;
        CountForReport(it->second, nNowMs, true, oAdmission.m_oFailure);
        return oAdmission;
    }
    // The insert both admits the connection and marks the address as waiting. When the address is
    // already there, the connection is refused and counted as a failure, which can itself start a
    // lockout.
    if (!m_oWaiting.insert(strAddress).second)
    {
        oAdmission.m_nResult = REFUSED_WAITING;
        oAdmission.m_oFailure = CountFailure(strAddress, nNowMs, true);
    }
    return oAdmission;
}

void CLudMonitorLoginGuard::EndWait(const std::string& strAddress)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oWaiting.erase(strAddress);
}

bool CLudMonitorLoginGuard::IsWaiting(const std::string& strAddress)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oWaiting.count(strAddress) != 0;
}

void CLudMonitorLoginGuard::OnSuccess(const std::string& strAddress)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    auto it = m_oAddresses.find(strAddress);
    if (it != m_oAddresses.end())
    {
        // The order entry goes first, because its iterator lives in the map entry erased next.
        // m_oWaiting is left to EndWait.
        m_oOrder.erase(it->second.m_itOrder);
        m_oAddresses.erase(it);
    }
}

size_t CLudMonitorLoginGuard::GetAddressCount()
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oAddresses.size();
}
