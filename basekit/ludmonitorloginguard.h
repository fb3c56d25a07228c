// Failed logins at the remote trace monitor, counted per client address
// across its connections: after a few, the address is shut out for a while
// that grows with each further failure, and the failures are reported in
// WARNING lines that come at most once per interval for each address.
//
// Notes:
// - Reconnecting costs a guesser almost nothing, so counting per connection
//   alone would let it try thousands of passwords a second; the address is
//   what it cannot change as cheaply.
// - A login refused during a lockout is not checked and not counted: it
//   neither tells the guesser anything nor lengthens the lockout, which
//   therefore grows only with guesses that were really tried.
// - The table is bounded: a guesser with many addresses pushes the address
//   whose last failure is the oldest out of it.
// - Times are milliseconds of a steady clock passed in by the caller, so the
//   rules can be tested without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

// Rules of the login guard; tests shorten the times, the monitor takes them from its trace server.
struct SLudMonitorLoginSettings
{
    // Failures of an address after which it is shut out.
    uint32_t m_nFailuresBeforeLockout = 3;
    // The first lockout; it doubles with each further failure up to the longest.
    uint32_t m_nFirstLockoutMs = 1000;
    uint32_t m_nLongestLockoutMs = 60000;
    // Least time between two WARNING lines about one address.
    uint32_t m_nReportIntervalMs = 10000;
    // Addresses kept at the most.
    size_t m_nMaxAddresses = 1024;
};

class CLudMonitorLoginGuard
{
public:
    using SSettings = SLudMonitorLoginSettings;

    // What the caller does after a failed login.
    struct SFailure
    {
        // The address is shut out from now on for this long (0: it is not).
        uint32_t m_nLockoutMs = 0;
        // A WARNING line is due, with the failures since the last one (this one included).
        bool m_bReport = false;
        uint64_t m_nSinceReport = 0;
    };

    explicit CLudMonitorLoginGuard(const SSettings& oSettings = SSettings());
    CLudMonitorLoginGuard(const CLudMonitorLoginGuard&) = delete;
    CLudMonitorLoginGuard& operator=(const CLudMonitorLoginGuard&) = delete;

    bool IsLockedOut(const std::string& strAddress, uint64_t nNowMs);
    SFailure OnFailure(const std::string& strAddress, uint64_t nNowMs);
    // A successful login forgets the address's failures.
    void OnSuccess(const std::string& strAddress);

    size_t GetAddressCount();
    // Milliseconds of the steady clock.
    static uint64_t NowMs();

private:
    struct SAddress
    {
        uint32_t m_nFailures = 0;
        uint64_t m_nLockedUntilMs = 0;
        bool m_bReported = false;
        uint64_t m_nLastReportMs = 0;
        uint64_t m_nSinceReport = 0;
        // Its place in m_oOrder.
        std::list<std::string>::iterator m_itOrder;
    };

    uint32_t LockoutFor(uint32_t nFailures) const;

    const SSettings m_oSettings;
    std::mutex m_oMutex;
    std::map<std::string, SAddress> m_oAddresses;
    // Addresses by their last failure, the oldest first.
    std::list<std::string> m_oOrder;
};
