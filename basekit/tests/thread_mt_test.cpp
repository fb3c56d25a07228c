// Worker thread start handshake, stop request and join, with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

#include "ludthread.h"
#include "waituntil.h"

namespace
{
// Loops until stopped, counting its rounds; waits on its stop event between them.
class CLoopThread : public CLudThread
{
public:
    ~CLoopThread() override { Stop(); }

    std::atomic<int> m_nRounds{0};
    std::atomic<int> m_nStarts{0};
    std::atomic<bool> m_bReturned{false};
    CLudEvent m_oRoundDone;

protected:
    void OnThreadStart() override { ++m_nStarts; }
    void Run() override
    {
        m_bReturned = false;
        while (!IsStopRequested())
        {
            ++m_nRounds;
            m_oRoundDone.Signal();
            Sleep(0, 1);
        }
        m_bReturned = true;
    }
};

// Returns at once.
class COnceThread : public CLudThread
{
public:
    ~COnceThread() override { Stop(); }
    std::atomic<int> m_nRuns{0};

protected:
    void Run() override { ++m_nRuns; }
};
}  // namespace

TEST(LudThread, StartRunsBodyAndStopJoins)
{
    CLoopThread oThread;
    EXPECT_EQ(oThread.GetState(), CLudThread::STATE_NEW);
    ASSERT_TRUE(oThread.Start());
    EXPECT_EQ(oThread.m_nStarts.load(), 1);  // OnThreadStart ran before Start returned
    ASSERT_TRUE(oThread.m_oRoundDone.Wait(30000));
    EXPECT_NE(oThread.GetThreadId(), 0u);
    oThread.Stop();
    EXPECT_TRUE(oThread.m_bReturned.load());
    EXPECT_EQ(oThread.GetState(), CLudThread::STATE_ENDED);
    EXPECT_EQ(oThread.GetThreadId(), 0u);
    oThread.Stop();  // harmless
}

TEST(LudThread, StartWhileRunningIsRefused)
{
    CLoopThread oThread;
    ASSERT_TRUE(oThread.Start());
    EXPECT_FALSE(oThread.Start());
    EXPECT_EQ(oThread.m_nStarts.load(), 1);
    oThread.Stop();
}

TEST(LudThread, RestartAfterStopRunsAgain)
{
    CLoopThread oThread;
    ASSERT_TRUE(oThread.Start());
    oThread.Stop();
    ASSERT_TRUE(oThread.Start());
    ASSERT_TRUE(oThread.m_oRoundDone.Wait(30000));
    EXPECT_EQ(oThread.m_nStarts.load(), 2);
    oThread.Stop();
    EXPECT_TRUE(oThread.m_bReturned.load());
}

TEST(LudThread, EndedThreadCanStartAgainWithoutStop)
{
    COnceThread oThread;
    ASSERT_TRUE(oThread.Start());
    while (oThread.GetState() != CLudThread::STATE_ENDED)
    {
        CLudThread::Sleep(0, 1);
    }
    ASSERT_TRUE(oThread.Start());
    oThread.Stop();
    EXPECT_EQ(oThread.m_nRuns.load(), 2);
}

TEST(LudThread, StopOnNeverStartedThreadDoesNothing)
{
    COnceThread oThread;
    oThread.Stop();
    EXPECT_EQ(oThread.GetState(), CLudThread::STATE_NEW);
    EXPECT_EQ(oThread.m_nRuns.load(), 0);
}

TEST(LudThread, StopRequestReadsTrueOnce)
{
    class CProbe : public CLudThread
    {
    public:
        ~CProbe() override { Stop(); }
        CLudEvent m_oGo;
        int m_nFirst = -1;
        int m_nSecond = -1;

    protected:
        void Run() override
        {
            // Wait for the request through the public event API, then read the flag twice.
            while (!GetStopEvent().Wait(LUD_INFINITE))
            {
            }
            GetStopEvent().Signal();  // put back what the wait consumed
            m_nFirst = IsStopRequested() ? 1 : 0;
            m_nSecond = IsStopRequested() ? 1 : 0;
        }
    } oProbe;
    ASSERT_TRUE(oProbe.Start());
    oProbe.Stop();
    EXPECT_EQ(oProbe.m_nFirst, 1);
    EXPECT_EQ(oProbe.m_nSecond, 0);
}

TEST(LudThread, DetachedThreadRunsOnAndStopNoLongerWaitsForIt)
{
    // Kept to the end of the process, as a detached thread's object must be.
    static CLoopThread* s_poThread = new CLoopThread;
    ASSERT_TRUE(s_poThread->Start());
    ASSERT_TRUE(s_poThread->m_oRoundDone.Wait(30000));
    s_poThread->Detach();
    // Not joinable any more: Stop returns without asking the body to end.
    s_poThread->Stop();
    const int nRounds = s_poThread->m_nRounds.load();
    EXPECT_TRUE(WaitUntil([&] { return s_poThread->m_nRounds.load() > nRounds; }));
    EXPECT_TRUE(s_poThread->IsRunning());
}

TEST(LudThread, SuspendCountsAreReturned)
{
    COnceThread oThread;
    EXPECT_EQ(oThread.Suspend(), 0u);
    EXPECT_EQ(oThread.Suspend(), 1u);
    EXPECT_EQ(oThread.Resume(), 2u);
    EXPECT_EQ(oThread.Resume(), 1u);
    EXPECT_EQ(oThread.Resume(), 0u);
}

TEST(LudThreadTime, AbsoluteTimeMatchesTheClock)
{
    uint32_t nSeconds = 0, nNanos = 0;
    // The clock the time is read from: time() may read a coarser one, which
    // lags behind by up to a tick and so, just after a full second, by one second.
    timespec oBefore{};
    timespec oAfter{};
    clock_gettime(CLOCK_REALTIME, &oBefore);
    CLudThread::GetAbsoluteTime(nSeconds, nNanos);
    clock_gettime(CLOCK_REALTIME, &oAfter);
    EXPECT_GE(int64_t(nSeconds), int64_t(oBefore.tv_sec));
    EXPECT_LE(int64_t(nSeconds), int64_t(oAfter.tv_sec));
    EXPECT_LT(nNanos, 1000000000u);
    EXPECT_EQ(nNanos % 1000000u, 0u);
}

TEST(LudThreadTime, AbsoluteTimeAfterCarriesNanoseconds)
{
    uint32_t nSeconds = 0, nNanos = 0, nLaterSeconds = 0, nLaterNanos = 0;
    CLudThread::GetAbsoluteTime(nSeconds, nNanos);
    CLudThread::GetAbsoluteTimeAfter(nLaterSeconds, nLaterNanos, 10, 1999999999u);
    EXPECT_LT(nLaterNanos, 1000000000u);
    const int64_t nDiffMs = (int64_t(nLaterSeconds) - nSeconds) * 1000 + (int64_t(nLaterNanos) - nNanos) / 1000000;
    EXPECT_GE(nDiffMs, 11999);
    EXPECT_LT(nDiffMs, 11999 + 60000);
}
