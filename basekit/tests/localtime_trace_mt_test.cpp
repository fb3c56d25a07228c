// Local time zones outside -12..12 are traced on the global channel, against
// a real trace server and its writer thread.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>

#include "capturetraceserver.h"
#include "ludlocaltime.h"

TEST(LocalTimeZoneTrace, OutOfRangeZoneTracedAndKept)
{
    // The mask lets ERROR lines through, and the published server receives the global channel's
    // entries until the end of the test.
    CCaptureTraceServer oServer;
    oServer.SetMask(CLudTrace::ERROR | CLudTrace::WARNING);
    CPublishedServer oPublished(oServer);

    CLudLocalTime oTime(1, 1, 2024, 0, 0, 0, 0, 0);
    // Zones -12, 12 and 0 are within the range, so none of them may add a line; only two lines are
    // expected in all.
    for (const int32_t nZone : {-12, 12, 0})
    {
        oTime.SetZone(nZone);
    }
    // Each out-of-range zone traces one ERROR line, but the zone is still set, so GetZone returns
    // -13 afterwards.
    oTime.SetZone(13);
    oTime.SetZone(-13);
    const CLudLocalTime oTextZone("01.01.2024", CLudTime::FORMAT_DATE, 20);  // no range check

    // Draining after the two lines makes sure that any third, unexpected line would already be
    // counted.
    oServer.WaitForLines(2);
    oServer.WaitDrained();
    std::vector<std::string> oTexts;
    for (const auto& oLine : oServer.Lines())
    {
        if (oLine.m_strText.find("CLudLocalTime") != std::string::npos)
        {
            oTexts.push_back(oLine.m_strText);
            EXPECT_EQ(oLine.m_nLevel, CLudTrace::ERROR);
            EXPECT_EQ(oLine.m_strSource, "Global/-");
        }
    }
    ASSERT_EQ(oTexts.size(), 2u);
    EXPECT_EQ(oTexts[0], "CLudLocalTime: Timezone im ungültigen Bereich: 13");
    EXPECT_EQ(oTexts[1], "CLudLocalTime: Timezone im ungültigen Bereich: -13");
    EXPECT_EQ(oTime.GetZone(), -13);
    EXPECT_EQ(oTime.GetHour(), 11);  // 00:00 UTC less 13 hours
    EXPECT_EQ(oTextZone.GetZone(), 20);
}

TEST(LocalTimeZoneTrace, MachineZoneBeyondTwelveIsNotTraced)
{
    // Trace entries take their time from CLudLocalTime::Now; a trace from
    // there would post another entry, and so on.
    const char* pszOld = getenv("TZ");
    const std::string strOld = pszOld != nullptr ? pszOld : "";
    // A POSIX TZ offset has its sign inverted, so "XXX-13" is 13 hours east of UTC, which is zone
    // 13.
    setenv("TZ", "XXX-13", 1);
    CLudLocalTime::ReloadZone();
    {
        CCaptureTraceServer oServer;
        oServer.SetMask(CLudTrace::ERROR | CLudTrace::WARNING);
        CPublishedServer oPublished(oServer);

        const CLudLocalTime oNow = CLudLocalTime::Now();
        EXPECT_EQ(oNow.GetZone(), 13);
        CLudLocalTime oTime(0, 0);
        oTime.SetLocalZone();
        EXPECT_EQ(oTime.GetZone(), 13);

        g_oGlobalTrace.Trace(CLudTrace::ERROR, "marker");
        // Only the marker arrives, so neither Now nor SetLocalZone traced anything before it.
        const auto oLines = oServer.WaitForLines(1);
        ASSERT_EQ(oLines.size(), 1u);
        EXPECT_EQ(oLines[0].m_strText, "marker");
    }
    // Restores the old TZ and reloads it, so later tests see the machine's own zone.
    if (pszOld != nullptr)
    {
        setenv("TZ", strOld.c_str(), 1);
    }
    else
    {
        unsetenv("TZ");
    }
    CLudLocalTime::ReloadZone();
}
