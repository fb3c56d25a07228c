// The flat interface's own trace server started and stopped from several
// threads at once: every server it made is stopped again and none stays
// published after it was deleted.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "corvexapi.h"
#include "ludfiletraceserver.h"
#include "ludtraceserveraccess.h"
#include "processcounts.h"
#include "waituntil.h"

TEST(FlatInterfaceTrace, StartsAndStopsFromSeveralThreadsLeaveNoServerBehind)
{
    ASSERT_EQ(GetTraceServer(), nullptr);
    // A sanitizer may add a helper thread of its own when the first thread
    // starts; it is there before the count is taken.
    std::thread([] {}).join();
    const size_t nThreadsBefore = CountThreads();
    ASSERT_GT(nThreadsBefore, 0u);

    // All threads let go at once in each round: in the first every thread
    // starts, in the second half of them start and half stop. A start also
    // stops the server of the one before.
    constexpr int kThreads = 8;
    constexpr int kRounds = 2;
    std::mutex oMutex;
    std::condition_variable oRoundBegins;
    int nWaiting = 0;
    int nRound = 0;
    auto fnWaitForRound = [&] {
        std::unique_lock<std::mutex> oLock(oMutex);
        const int nMyRound = nRound;
        if (++nWaiting == kThreads)
        {
            nWaiting = 0;
            ++nRound;
            oRoundBegins.notify_all();
        }
        else
        {
            oRoundBegins.wait(oLock, [&] { return nRound != nMyRound; });
        }
    };
    std::vector<std::thread> oThreads;
    for (int nThread = 0; nThread < kThreads; ++nThread)
    {
        oThreads.emplace_back([nThread, &fnWaitForRound] {
            for (int nMyRound = 0; nMyRound < kRounds; ++nMyRound)
            {
                fnWaitForRound();
                if (nMyRound == 0 || nThread % 2 == 0)
                {
                    CANTraceStart();
                }
                else
                {
                    CANTraceStop();
                }
            }
        });
    }
    for (std::thread& oThread : oThreads)
    {
        oThread.join();
    }

    // At most the server of the last start is published, and it is alive.
    CLudTraceServer* poServer = GetTraceServer();
    if (poServer != nullptr)
    {
        EXPECT_NE(dynamic_cast<CLudFileTraceServer*>(poServer), nullptr);
        poServer->Release();
    }
    CANTraceStop();
    EXPECT_EQ(GetTraceServer(), nullptr);
    // Every writer thread is gone: no server was lost on the way.
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() == nThreadsBefore; }))
        << CountThreads() << " threads, " << nThreadsBefore << " before";
}
