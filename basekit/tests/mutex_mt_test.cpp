// Recursive timed mutex and scoped lock, with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ludevent.h"
#include "ludmutex.h"

// Lock returns 0 when it takes the mutex and 1 when its time-out runs out; a time-out of 0 tries
// once without waiting.
TEST(LudMutex, LockZeroOnForeignHeldMutexFailsAtOnceOwnSucceeds)
{
    CLudMutex oMutex;
    ASSERT_EQ(oMutex.Lock(0), 0);
    EXPECT_EQ(oMutex.Lock(0), 0);  // recursive
    int nForeign = -1;
    // The join makes the foreign try finish before the owner unlocks, so that try must find the
    // mutex held.
    std::thread([&] { nForeign = oMutex.Lock(0); }).join();
    EXPECT_EQ(nForeign, 1);
    EXPECT_TRUE(oMutex.Unlock());
    EXPECT_TRUE(oMutex.Unlock());
    // Two locks need exactly two unlocks; a third Unlock reports that the calling thread owns
    // nothing.
    EXPECT_FALSE(oMutex.Unlock());  // not owned any more
}

TEST(LudMutex, TwiceTakenMustBeReleasedTwice)
{
    CLudMutex oMutex;
    oMutex.Lock();
    oMutex.Lock();
    oMutex.Unlock();
    int nAfterOne = -1;
    // After one of two unlocks the mutex is still held, so another thread cannot take it.
    std::thread([&] { nAfterOne = oMutex.Lock(0); }).join();
    EXPECT_EQ(nAfterOne, 1);
    oMutex.Unlock();
    int nAfterTwo = -1;
    std::thread([&] {
        nAfterTwo = oMutex.Lock(0);
        // The helper thread releases only what it actually took, so the mutex ends up free.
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
    // oTaken guarantees that the owner holds the mutex before the main thread tries, and the owner
    // keeps it until oRelease is signalled.
    std::thread oOwner([&] {
        oMutex.Lock();
        oTaken.Signal();
        oRelease.Wait();
        oMutex.Unlock();
    });
    oTaken.Wait();
    // The owner still holds it, so a 10 ms wait must time out.
    EXPECT_EQ(oMutex.Lock(10), 1);
    oRelease.Signal();
    // The owner releases after the signal, and 30000 ms leaves ample time for that.
    EXPECT_EQ(oMutex.Lock(30000), 0);
    oMutex.Unlock();
    oOwner.join();
}

TEST(LudLock, ScopeLeftEarlyReleases)
{
    CLudMutex oMutex;
    auto EarlyReturn = [&](bool bLeave) {
        // The lock's destructor must release the mutex on either return path.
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
                // A second lock on the same mutex in the same thread is recursive and must not
                // deadlock.
                CLudLock oAgain(oMutex);
                ++nCounter;
            }
        });
    }
    for (auto& oThread : oThreads)
    {
        oThread.join();
    }
    // 4 threads × 2000 increments.
    EXPECT_EQ(nCounter, 8000);
}

TEST(LudMutex, TimedAndUntimedWaitersKeepExclusionUnderContention)
{
    CLudMutex oMutex;
    int nCounter = 0;  // plain int: TSan reports a race if the lock fails
    std::atomic<int> nTimedOut{0};
    std::vector<std::thread> oThreads;
    for (int t = 0; t < 6; ++t)
    {
        oThreads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i)
            {
                // Untimed, time-out of 0 (never sleeps) and short time-outs mixed.
                const uint32_t nWait = t % 3 == 0 ? LUD_INFINITE : static_cast<uint32_t>(t % 3 - 1);
                // t % 3 picks the wait. A remainder of 0 waits forever (threads 0 and 3), 1 gives
                // a time-out of 0 (threads 1 and 4), and 2 gives 1 ms (threads 2 and 5).
                if (oMutex.Lock(nWait) != 0)
                {
                    // An iteration that timed out never touches the counter, so both counts stay
                    // exact.
                    ++nTimedOut;
                    continue;
                }
                ++nCounter;
                if (i % 100 == 0)
                {
                    std::this_thread::yield();  // hold it a little longer now and then
                }
                EXPECT_TRUE(oMutex.Unlock());
            }
        });
    }
    for (auto& oThread : oThreads)
    {
        oThread.join();
    }
    // Each of the 18000 iterations either incremented the counter or timed out.
    EXPECT_EQ(nCounter + nTimedOut.load(), 6 * 3000);
    // The untimed threads never time out, so the counter cannot stay at 0.
    EXPECT_GT(nCounter, 0);
    EXPECT_EQ(oMutex.Lock(0), 0);  // nobody holds it or sleeps on it
    EXPECT_TRUE(oMutex.Unlock());
}

TEST(LudMutex, UnlockByAnotherThreadFailsAndKeepsOwnership)
{
    CLudMutex oMutex;
    ASSERT_EQ(oMutex.Lock(), 0);
    bool bForeignUnlock = true;
    int nForeignLock = -1;
    std::thread([&] {
        // Unlock from a thread that does not own the mutex must fail and leave the owner's hold
        // intact, so the Lock(0) that follows still returns 1.
        bForeignUnlock = oMutex.Unlock();
        nForeignLock = oMutex.Lock(0);
    }).join();
    EXPECT_FALSE(bForeignUnlock);
    EXPECT_EQ(nForeignLock, 1);
    EXPECT_TRUE(oMutex.Unlock());
}
