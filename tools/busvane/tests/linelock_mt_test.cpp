// The line lock of the message windows: exclusion between adders and the
// GUI thread, the GUI thread ahead of a hammering adder, and the attempt
// that gives up instead of sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "linelock.h"
#include "waituntil.h"

namespace
{
TEST(LineLock, AddersAndTheGuiThreadExcludeEachOther)
{
    CLineLock oLock;
    uint64_t nShared = 0;  // plain: ThreadSanitizer sees any section that overlaps
    std::atomic<bool> bStop{false};
    std::vector<std::thread> oAdders;
    for (int i = 0; i < 3; ++i)
    {
        oAdders.emplace_back([&] {
            while (!bStop.load())
            {
                std::lock_guard<CLineLock> oGuard(oLock);
                ++nShared;
            }
        });
    }
    uint64_t nGui = 0;
    for (int i = 0; i < 2000; ++i)
    {
        CLineLock::CAhead oAhead(oLock, i % 2 == 0);
        if (oAhead.IsLocked())
        {
            nShared += 1000000;
            ++nGui;
        }
    }
    bStop = true;
    for (std::thread& oAdder : oAdders)
    {
        oAdder.join();
    }
    EXPECT_GE(nGui, 1000u);  // every waiting take succeeded
    EXPECT_EQ(nShared / 1000000, nGui);
    EXPECT_FALSE(oLock.IsAheadWanted());
}

TEST(LineLock, AtMostOneAdderSectionGoesBetweenTheAnnouncementAndTheGuiThread)
{
    CLineLock oLock;
    std::atomic<bool> bStop{false};
    std::atomic<uint64_t> nSections{0};
    // Sections that began after the GUI thread had announced itself.
    std::atomic<uint64_t> nAfterAnnouncement{0};
    std::thread oAdder([&] {
        while (!bStop.load(std::memory_order_relaxed))
        {
            std::lock_guard<CLineLock> oGuard(oLock);
            nSections.fetch_add(1, std::memory_order_relaxed);
            if (oLock.IsAheadWanted())
            {
                nAfterAnnouncement.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return nSections.load() > 1000; }, 20000));
    const int nTakes = 500;
    int nTaken = 0;
    for (int i = 0; i < nTakes; ++i)
    {
        CLineLock::CAhead oAhead(oLock, i % 2 == 0);
        nTaken += oAhead.IsLocked() ? 1 : 0;
    }
    bStop = true;
    oAdder.join();
    EXPECT_GE(nTaken, nTakes / 2);
    // A plain mutex lets the adder in thousands of times per take.
    EXPECT_LE(nAfterAnnouncement.load(), static_cast<uint64_t>(nTakes));
}

TEST(LineLock, TryLockAheadGivesUpWhileAnAdderHoldsTheLockAndLeavesNoAnnouncement)
{
    CLineLock oLock;
    std::mutex oRelease;
    oRelease.lock();
    std::atomic<bool> bHolding{false};
    std::thread oAdder([&] {
        std::lock_guard<CLineLock> oGuard(oLock);
        bHolding = true;
        std::lock_guard<std::mutex> oWait(oRelease);
    });
    ASSERT_TRUE(WaitUntil([&] { return bHolding.load(); }, 20000));
    EXPECT_FALSE(oLock.TryLockAhead());
    EXPECT_FALSE(oLock.IsAheadWanted());
    oRelease.unlock();
    oAdder.join();
    // Adders go straight on, and the GUI thread gets it now.
    {
        std::lock_guard<CLineLock> oGuard(oLock);
    }
    CLineLock::CAhead oAhead(oLock, false);
    EXPECT_TRUE(oAhead.IsLocked());
}

TEST(LineLock, AnAdderWaitsWhileTheGuiThreadHoldsTheLock)
{
    CLineLock oLock;
    std::atomic<bool> bAdded{false};
    std::thread oAdder;
    {
        CLineLock::CAhead oAhead(oLock, true);
        oAdder = std::thread([&] {
            std::lock_guard<CLineLock> oGuard(oLock);
            bAdded = true;
        });
        // The adder cannot get past the gate and the lock while this one holds both.
        EXPECT_FALSE(WaitUntil([&] { return bAdded.load(); }, 100));
    }
    oAdder.join();
    EXPECT_TRUE(bAdded.load());
}
}  // namespace
