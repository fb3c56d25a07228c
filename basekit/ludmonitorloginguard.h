// Failed logins at the remote trace monitor, counted per client address
// across its connections: after a few, the address is shut out for a while
// that grows with each further failure, and the failures are reported in
// WARNING lines that come at most once per interval for each address. It
// also admits the clients: an address holds at most one connection that has
// not logged in yet.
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
// - A client that connects and never logs in costs nothing but holds a slot
//   the owner may need: so each address may keep one connection waiting for
//   its login, and a further one is refused at once and counts as a failed
//   login (a guesser that keeps reconnecting shuts itself out). The waiting
//   connections are kept apart from the failure table: each one is a live
//   connection, so the slots bound them, and none may be pushed out.
// - A connection refused while its address is shut out counts only in the
//   WARNING lines' count: like a refused login, it does not lengthen the
//   lockout. Neither kind of refusal writes a line of its own, so a client
//   that reconnects without pause cannot fill the trace files.
// - Times are milliseconds of a steady clock passed in by the caller, so the
//   rules can be tested without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <set>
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
        // A WARNING line is due, with the failures since the last one (this
        // one included) and how many of them were refused connections.
        bool m_bReport = false;
        uint64_t m_nSinceReport = 0;
        uint64_t m_nRefusedSinceReport = 0;
    };

    enum EAdmission
    {
        // The connection is the address's one waiting for its login.
        ADMITTED,
        // Refused: the address is shut out.
        REFUSED_LOCKED_OUT,
        // Refused and counted as a failed login: another connection of the address waits for its login.
        REFUSED_WAITING,
    };

    struct SAdmission
    {
        EAdmission m_nResult = ADMITTED;
        // For a refusal: what the caller reports.
        SFailure m_oFailure;
    };

    explicit CLudMonitorLoginGuard(const SSettings& oSettings = SSettings());
    CLudMonitorLoginGuard(const CLudMonitorLoginGuard&) = delete;
    CLudMonitorLoginGuard& operator=(const CLudMonitorLoginGuard&) = delete;

    bool IsLockedOut(const std::string& strAddress, uint64_t nNowMs);
    SFailure OnFailure(const std::string& strAddress, uint64_t nNowMs);
    // A successful login forgets the address's failures.
    void OnSuccess(const std::string& strAddress);

    // A client of the address connected. An admitted one waits for its login
    // until EndWait, which the caller owes it once it logged in or left.
    SAdmission Admit(const std::string& strAddress, uint64_t nNowMs);
    void EndWait(const std::string& strAddress);
    bool IsWaiting(const std::string& strAddress);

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
        uint64_t m_nRefusedSinceReport = 0;
        // Its place in m_oOrder.
        std::list<std::string>::iterator m_itOrder;
    };

    uint32_t LockoutFor(uint32_t nFailures) const;
    // With m_oMutex held.
    SFailure CountFailure(const std::string& strAddress, uint64_t nNowMs, bool bRefused);
    // Counts the event towards the address's next line; the line is due once the interval has passed.
    void CountForReport(SAddress& oAddress, uint64_t nNowMs, bool bRefused, SFailure& oFailure);

    const SSettings m_oSettings;
    std::mutex m_oMutex;
    std::map<std::string, SAddress> m_oAddresses;
    // Addresses by their last failure, the oldest first.
    std::list<std::string> m_oOrder;
    // Addresses that have a connection waiting for its login.
    std::set<std::string> m_oWaiting;
};
