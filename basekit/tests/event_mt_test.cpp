// Auto-reset events and WaitAny, with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ludevent.h"

TEST(LudEvent, WaitZeroOnSignalledReturnsTrueAndClears)
{
    CLudEvent oEvent;
    // A new event starts unsignalled, and a zero timeout only polls.
    EXPECT_FALSE(oEvent.Wait(0));
    EXPECT_NE(oEvent.Signal(), 0);
    // The wait that succeeds consumes the signal, so the next poll fails.
    EXPECT_TRUE(oEvent.Wait(0));
    EXPECT_FALSE(oEvent.Wait(0));
}

TEST(LudEvent, ResetDropsSignal)
{
    CLudEvent oEvent;
    oEvent.Signal();
    oEvent.Reset();
    EXPECT_FALSE(oEvent.Wait(0));
}

TEST(LudEvent, OneSignalReleasesOneOfTwoWaiters)
{
    CLudEvent oEvent;
    // oDone tells the main thread that a waiter woke, so it need not spin on the counter.
    CLudEvent oDone;
    std::atomic<int> nWoken{0};
    auto Waiter = [&] {
        if (oEvent.Wait(LUD_INFINITE))
        {
            ++nWoken;
            oDone.Signal();
        }
    };
    std::thread oA(Waiter);
    std::thread oB(Waiter);
    oEvent.Signal();
    ASSERT_TRUE(oDone.Wait(10000));
    // No second wake within 50 ms shows that one Signal released only one of the two blocked
    // waiters.
    EXPECT_FALSE(oDone.Wait(50));
    EXPECT_EQ(nWoken.load(), 1);
    // The second signal frees the other waiter so both threads can be joined.
    oEvent.Signal();
    ASSERT_TRUE(oDone.Wait(10000));
    oA.join();
    oB.join();
    EXPECT_EQ(nWoken.load(), 2);
}

TEST(LudEvent, SignalFromOtherThreadEndsWait)
{
    CLudEvent oEvent;
    std::thread oSignaller([&] { oEvent.Signal(); });
    EXPECT_TRUE(oEvent.Wait(30000));
    oSignaller.join();
}

TEST(LudEventWaitAny, ReturnsIndexOfSignalledEvent)
{
    CLudEvent a, b, c;
    b.Signal();
    // WaitAny gives the index of the signalled event in the list and consumes its signal; -1 means
    // a timeout.
    EXPECT_EQ(CLudEvent::WaitAny({&a, &b, &c}, 1000), 1);
    EXPECT_FALSE(b.Wait(0));  // consumed
    EXPECT_EQ(CLudEvent::WaitAny({&a, &b, &c}, 20), -1);
}

TEST(LudEventWaitAny, WakesOnSignalFromOtherThread)
{
    CLudEvent a, b, c;
    std::thread oSignaller([&] { c.Signal(); });
    EXPECT_EQ(CLudEvent::WaitAny({&a, &b, &c}, 30000), 2);
    oSignaller.join();
}

TEST(LudEventWaitAny, RefusesBadLists)
{
    EXPECT_EQ(CLudEvent::WaitAny({}, 0), -1);
    std::vector<CLudEvent> oMany(CLudEvent::MAX_WAIT_OBJECTS + 1);
    std::vector<CLudEvent*> oPointers;
    for (auto& oEvent : oMany)
    {
        oPointers.push_back(&oEvent);
    }
    oMany.back().Signal();
    // One event above MAX_WAIT_OBJECTS makes the whole list refused even with a signalled member;
    // at exactly the limit the list works.
    EXPECT_EQ(CLudEvent::WaitAny(oPointers, 0), -1);
    oPointers.pop_back();
    oMany.front().Signal();
    EXPECT_EQ(CLudEvent::WaitAny(oPointers, 0), 0);
}
