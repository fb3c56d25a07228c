// The monitor's login guard on a clock the test sets: lockouts per address
// that double up to the longest, the count a successful login clears, the
// bounded address table, and the pacing of the WARNING lines.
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
