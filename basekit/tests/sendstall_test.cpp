// How long a connection's peer has taken nothing: the time by which it must
// take something, as sends that wait for room see it.
#include <gtest/gtest.h>

#include <chrono>

#include "ludinfinite.h"
#include "ludsendstall.h"

namespace
{
using CClock = CLudSendStall::CClock;

const CClock::time_point kStart = CClock::time_point() + std::chrono::hours(1);

CClock::time_point At(int nMs)
{
    return kStart + std::chrono::milliseconds(nMs);
}
}  // namespace

TEST(SendStall, TheTimeRunsFromWhenThePeerLastTookSomething)
{
    // Each step: the socket took nWritten more, then a send waits at nAtMs
    // with nQueued bytes in the send queue; the peer must take something by nUntilMs.
    struct Step
    {
        const char* pszWhat;
        uint64_t nWritten;
        int nAtMs;
        uint64_t nQueued;
        int nUntilMs;
    };
    const Step kSteps[] = {
        {"first wait: the time starts", 1000, 0, 800, 1000},
        {"later wait, nothing taken since", 0, 400, 800, 1000},
        {"more written and queued, nothing taken", 150, 900, 950, 1000},
        {"the peer took 10 bytes: the time starts again", 0, 1200, 940, 2200},
        {"a send much later, the peer took nothing since", 5000, 9000, 5940, 2200},
        {"the peer took everything", 0, 9100, 0, 10100},
    };
    CLudSendStall oStall;
    oStall.Begin(1);
    for (const Step& c : kSteps)
    {
        SCOPED_TRACE(c.pszWhat);
        oStall.Written(c.nWritten);
        EXPECT_EQ(oStall.OnWait(c.nQueued, At(c.nAtMs), 1000), At(c.nUntilMs));
    }
}

TEST(SendStall, ANewConnectionStartsAfreshAndTheSameOneKeepsItsFigures)
{
    CLudSendStall oStall;
    oStall.Begin(1);
    oStall.Written(100);
    EXPECT_EQ(oStall.OnWait(100, At(0), 1000), At(1000));
    oStall.Begin(1);
    EXPECT_EQ(oStall.GetWritten(), 100u);
    EXPECT_EQ(oStall.OnWait(100, At(500), 1000), At(1000));
    oStall.Begin(2);
    EXPECT_EQ(oStall.GetWritten(), 0u);
    oStall.Written(10);
    EXPECT_EQ(oStall.OnWait(10, At(700), 1000), At(1700));
}

TEST(SendStall, WithoutATimeOutThereIsNoDeadlineAndAQueueAboveTheWrittenCountsAsNothingTaken)
{
    CLudSendStall oStall;
    oStall.Begin(1);
    oStall.Written(10);
    EXPECT_EQ(oStall.OnWait(10, At(0), LUD_INFINITE), CClock::time_point::max());
    // A queue the figures cannot explain is taken as the peer having taken nothing.
    EXPECT_EQ(oStall.OnWait(50, At(10), 1000), At(1000));
}
