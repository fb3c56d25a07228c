// The monitor's login guard on a clock the test sets: lockouts per address
// that double up to the longest, the count a successful login clears, the
// bounded address table, the pacing of the WARNING lines, and the one
// connection per address that may wait for its login.
#include <gtest/gtest.h>

#include <string>

#include "ludmonitorloginguard.h"

namespace
{
constexpr uint64_t T0 = 1000000;

CLudMonitorLoginGuard::SSettings Settings(size_t nMaxAddresses = 1024)
{
    CLudMonitorLoginGuard::SSettings oSettings;
    oSettings.m_nMaxAddresses = nMaxAddresses;
    return oSettings;
}
}  // namespace

TEST(MonitorLoginGuard, LockoutStartsAtTheThirdFailureAndDoublesUpToAMinute)
{
    CLudMonitorLoginGuard oGuard(Settings());
    // Each failure comes when the lockout before it has just ended.
    const uint32_t kLockouts[] = {0, 0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    uint64_t nNow = T0;
    for (uint32_t nExpected : kLockouts)
    {
        SCOPED_TRACE(nNow - T0);
        EXPECT_FALSE(oGuard.IsLockedOut("10.0.0.1", nNow));
        const CLudMonitorLoginGuard::SFailure oFailure = oGuard.OnFailure("10.0.0.1", nNow);
        EXPECT_EQ(oFailure.m_nLockoutMs, nExpected);
        if (nExpected != 0)
        {
            EXPECT_TRUE(oGuard.IsLockedOut("10.0.0.1", nNow));
            EXPECT_TRUE(oGuard.IsLockedOut("10.0.0.1", nNow + nExpected - 1));
            // Another address is not shut out with it.
            EXPECT_FALSE(oGuard.IsLockedOut("10.0.0.2", nNow));
        }
        nNow += nExpected;
    }
    EXPECT_FALSE(oGuard.IsLockedOut("10.0.0.1", nNow));
}

TEST(MonitorLoginGuard, SuccessfulLoginClearsTheCount)
{
    CLudMonitorLoginGuard oGuard(Settings());
    EXPECT_EQ(oGuard.OnFailure("10.0.0.1", T0).m_nLockoutMs, 0u);
    EXPECT_EQ(oGuard.OnFailure("10.0.0.1", T0).m_nLockoutMs, 0u);
    oGuard.OnSuccess("10.0.0.1");
    EXPECT_EQ(oGuard.GetAddressCount(), 0u);
    EXPECT_EQ(oGuard.OnFailure("10.0.0.1", T0).m_nLockoutMs, 0u);
    EXPECT_EQ(oGuard.OnFailure("10.0.0.1", T0).m_nLockoutMs, 0u);
    EXPECT_EQ(oGuard.OnFailure("10.0.0.1", T0).m_nLockoutMs, 1000u);
}

TEST(MonitorLoginGuard, TableDropsTheAddressWhoseLastFailureIsOldest)
{
    const size_t nMax = 1024;
    CLudMonitorLoginGuard oGuard(Settings(nMax));
    uint64_t nNow = T0;
    auto Fail = [&](const std::string& strAddress) { return oGuard.OnFailure(strAddress, nNow++).m_nLockoutMs; };
    Fail("a0");
    Fail("a0");
    Fail("a1");
    Fail("a1");
    for (size_t i = 2; i < nMax; ++i)
    {
        Fail("a" + std::to_string(i));
    }
    EXPECT_EQ(oGuard.GetAddressCount(), nMax);
    // a0's third failure counts (it is kept) and makes it the newest.
    EXPECT_EQ(Fail("a0"), 1000u);
    // One more address pushes out a1, whose last failure is now the oldest.
    Fail("new");
    EXPECT_EQ(oGuard.GetAddressCount(), nMax);
    EXPECT_EQ(Fail("a1"), 0u);
    EXPECT_TRUE(oGuard.IsLockedOut("a0", nNow));
}

TEST(MonitorLoginGuard, ReportComesOncePerIntervalWithTheFailuresSinceTheLast)
{
    CLudMonitorLoginGuard::SSettings oSettings = Settings();
    oSettings.m_nFirstLockoutMs = 0;  // no lockout: every guess is tried
    CLudMonitorLoginGuard oGuard(oSettings);
    struct Case
    {
        const char* address;
        uint64_t at;  // after T0
        bool report;
        uint64_t since;
    };
    const Case kCases[] = {
        {"10.0.0.1", 0, true, 1},     {"10.0.0.1", 1, false, 0},    {"10.0.0.1", 9999, false, 0},
        {"10.0.0.2", 9999, true, 1},  {"10.0.0.1", 10000, true, 3}, {"10.0.0.1", 10001, false, 0},
        {"10.0.0.1", 30000, true, 2}, {"10.0.0.2", 30000, true, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.address) + " at " + std::to_string(c.at));
        const CLudMonitorLoginGuard::SFailure oFailure = oGuard.OnFailure(c.address, T0 + c.at);
        EXPECT_EQ(oFailure.m_bReport, c.report);
        EXPECT_EQ(oFailure.m_nSinceReport, c.since);
        EXPECT_EQ(oFailure.m_nLockoutMs, 0u);
    }
}

TEST(MonitorLoginGuard, AnAddressKeepsOneConnectionWaitingForItsLoginAndFurtherOnesCountAsFailures)
{
    CLudMonitorLoginGuard oGuard(Settings());
    using G = CLudMonitorLoginGuard;
    enum EEvent
    {
        CONNECT,   // a client of the address is accepted: Admit
        FAIL,      // a failed login, or a client closed for not logging in in time, which then leaves
        LOGIN_OK,  // the waiting client logs in
        LEAVE,     // the waiting client goes without a login
    };
    struct Case
    {
        const char* address;
        uint64_t at;  // after T0
        EEvent event;
        G::EAdmission admission;  // CONNECT only
        uint32_t lockout;
        bool report;
        uint64_t since;
        uint64_t refused;
        bool waiting;  // afterwards
        bool locked;   // afterwards
    };
    const char* const A = "10.0.0.1";
    const char* const B = "10.0.0.2";
    const Case kCases[] = {
        {A, 0, CONNECT, G::ADMITTED, 0, false, 0, 0, true, false},
        // A second one is closed at once and counts: the first line about A.
        {A, 1, CONNECT, G::REFUSED_WAITING, 0, true, 1, 1, true, false},
        // Another address is not held up by it.
        {B, 1, CONNECT, G::ADMITTED, 0, false, 0, 0, true, false},
        // Once the first leaves or logs in, the next one waits in its place.
        {A, 2, LEAVE, G::ADMITTED, 0, false, 0, 0, false, false},
        {A, 3, CONNECT, G::ADMITTED, 0, false, 0, 0, true, false},
        {A, 4, LOGIN_OK, G::ADMITTED, 0, false, 0, 0, false, false},
        {A, 5, CONNECT, G::ADMITTED, 0, false, 0, 0, true, false},
        // The login forgot A's failures and lines: this is the first again.
        {A, 6, CONNECT, G::REFUSED_WAITING, 0, true, 1, 1, true, false},
        // Closed for not logging in in time: the second failure.
        {A, 10006, FAIL, G::ADMITTED, 0, true, 1, 0, false, false},
        {A, 10007, CONNECT, G::ADMITTED, 0, false, 0, 0, true, false},
        // The third failure shuts A out ...
        {A, 10008, CONNECT, G::REFUSED_WAITING, 1000, false, 0, 0, true, true},
        // ... and what comes meanwhile is refused without lengthening the lockout.
        {A, 10009, CONNECT, G::REFUSED_LOCKED_OUT, 0, false, 0, 0, true, true},
        {A, 11007, CONNECT, G::REFUSED_LOCKED_OUT, 0, false, 0, 0, true, true},
        // After the lockout the client that waits still holds A's place:
        // the fourth failure; the line counts the refusals since the last.
        {A, 20008, CONNECT, G::REFUSED_WAITING, 2000, true, 4, 4, true, true},
        {A, 20009, LEAVE, G::ADMITTED, 0, false, 0, 0, false, true},
        // A free place does not let a client in during a lockout ...
        {A, 20010, CONNECT, G::REFUSED_LOCKED_OUT, 0, false, 0, 0, false, true},
        // ... which ends when it was set to end.
        {A, 22008, CONNECT, G::ADMITTED, 0, false, 0, 0, true, false},
        {B, 22008, CONNECT, G::REFUSED_WAITING, 0, true, 1, 1, true, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.address) + " at " + std::to_string(c.at));
        const uint64_t nNow = T0 + c.at;
        G::SFailure oFailure;
        switch (c.event)
        {
        case CONNECT:
        {
            const G::SAdmission oAdmission = oGuard.Admit(c.address, nNow);
            EXPECT_EQ(oAdmission.m_nResult, c.admission);
            oFailure = oAdmission.m_oFailure;
            break;
        }
        case FAIL:
            oFailure = oGuard.OnFailure(c.address, nNow);
            oGuard.EndWait(c.address);
            break;
        case LOGIN_OK:
            oGuard.OnSuccess(c.address);
            oGuard.EndWait(c.address);
            break;
        case LEAVE:
            oGuard.EndWait(c.address);
            break;
        }
        EXPECT_EQ(oFailure.m_nLockoutMs, c.lockout);
        EXPECT_EQ(oFailure.m_bReport, c.report);
        EXPECT_EQ(oFailure.m_nSinceReport, c.since);
        EXPECT_EQ(oFailure.m_nRefusedSinceReport, c.refused);
        EXPECT_EQ(oGuard.IsWaiting(c.address), c.waiting);
        EXPECT_EQ(oGuard.IsLockedOut(c.address, nNow), c.locked);
    }
}
