// Recursive timed mutex and scoped lock, with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ludevent.h"
#include "ludmutex.h"

TEST(LudMutex, LockZeroOnForeignHeldMutexFailsAtOnceOwnSucceeds)
{
    CLudMutex oMutex;
    ASSERT_EQ(oMutex.Lock(0), 0);
    EXPECT_EQ(oMutex.Lock(0), 0);  // recursive
    int nForeign = -1;
    std::thread([&] { nForeign = oMutex.Lock(0); }).join();
    EXPECT_EQ(nForeign, 1);
    EXPECT_TRUE(oMutex.Unlock());
    EXPECT_TRUE(oMutex.Unlock());
    EXPECT_FALSE(oMutex.Unlock());  // not owned any more
}

TEST(LudMutex, TwiceTakenMustBeReleasedTwice)
{
    CLudMutex oMutex;
    oMutex.Lock();
    oMutex.Lock();
    oMutex.Unlock();
    int nAfterOne = -1;
    std::thread([&] { nAfterOne = oMutex.Lock(0); }).join();
    EXPECT_EQ(nAfterOne, 1);
    oMutex.Unlock();
    int nAfterTwo = -1;
    std::thread([&] {
        nAfterTwo = oMutex.Lock(0);
        if (nAfterTwo == 0)
        {
            oMutex.Unlock();
        }
    }).join();
    EXPECT_EQ(nAfterTwo, 0);
}

TEST(LudMutex, TimedLockSucceedsWhenReleasedWithinTime)
{
    CLudMutex oMutex;
    CLudEvent oTaken;
    CLudEvent oRelease;
    std::thread oOwner([&] {
        oMutex.Lock();
        oTaken.Signal();
        oRelease.Wait();
        oMutex.Unlock();
    });
    oTaken.Wait();
    EXPECT_EQ(oMutex.Lock(10), 1);
    oRelease.Signal();
    EXPECT_EQ(oMutex.Lock(30000), 0);
    oMutex.Unlock();
    oOwner.join();
}

TEST(LudLock, ScopeLeftEarlyReleases)
{
    CLudMutex oMutex;
    auto EarlyReturn = [&](bool bLeave) {
        CLudLock oLock(oMutex);
        if (bLeave)
        {
            return 1;
        }
        return 2;
    };
    EXPECT_EQ(EarlyReturn(true), 1);
    int nForeign = -1;
    std::thread([&] {
        nForeign = oMutex.Lock(0);
        oMutex.Unlock();
    }).join();
    EXPECT_EQ(nForeign, 0);
}

TEST(LudLock, GuardsACounterAcrossThreads)
{
    CLudMutex oMutex;
    int nCounter = 0;  // plain int: TSan reports a race if the lock fails
    std::vector<std::thread> oThreads;
    for (int t = 0; t < 4; ++t)
    {
        oThreads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                CLudLock oLock(oMutex);
                CLudLock oAgain(oMutex);
                ++nCounter;
            }
        });
    }
    for (auto& oThread : oThreads)
    {
        oThread.join();
    }
    EXPECT_EQ(nCounter, 8000);
}
