// Stand-in gateway: how many items of a paced stream are due, on a clock the
// test moves by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "corvexsimpacer.h"

namespace
{
using CClock = CCorvexSimPacer::CClock;
const CClock::time_point T0 = CClock::time_point(std::chrono::hours(1));

CClock::time_point At(double dMilliseconds)
{
    return T0 + std::chrono::duration_cast<CClock::duration>(std::chrono::duration<double, std::milli>(dMilliseconds));
}
}  // namespace

TEST(CorvexSimPacer, DueItemsFollowTheRateFromTheFirstAtOnce)
{
    struct Case
    {
        uint32_t nRate;
        double dMs;
        uint64_t nDue;  // the first was sent at the start
    };
    const Case kCases[] = {
        {1000, 0, 0},    {1000, 0.5, 0},        {1000, 1, 1},         {1000, 10, 10},
        {1, 999, 0},     {1, 1000, 1},          {3, 333.4, 1},        {10, 99.9, 0},
        {10, 100, 1},    {1000000, 1, 1000},    {100000000, 1, 100000},
    };
    for (const Case& c : kCases)
    {
        CCorvexSimPacer oPacer(c.nRate, T0);
        ASSERT_EQ(oPacer.GetDue(At(0)), 1u);
        oPacer.Sent(1);
        EXPECT_EQ(oPacer.GetDue(At(c.dMs)), c.nDue) << c.nRate << " " << c.dMs;
    }
}

TEST(CorvexSimPacer, SentItemsAreNotDueAgainAndTheWaitIsToTheNextOne)
{
    CCorvexSimPacer oPacer(1000, T0);
    EXPECT_EQ(oPacer.GetDue(At(0)), 1u);
    oPacer.Sent(1);
    EXPECT_EQ(oPacer.GetDue(At(0.5)), 0u);
    EXPECT_EQ(oPacer.GetWaitMs(At(0.5)), 1u);
    EXPECT_EQ(oPacer.GetDue(At(3)), 3u);
    oPacer.Sent(3);
    // At 10 per second the next is 100 ms after the one before.
    CCorvexSimPacer oSlow(10, T0);
    oSlow.Sent(oSlow.GetDue(At(0)));
    EXPECT_EQ(oSlow.GetWaitMs(At(0)), 100u);
    EXPECT_EQ(oSlow.GetWaitMs(At(60)), 40u);
    // Long waits are cut, so the owner looks around now and then.
    CCorvexSimPacer oRare(1, T0);
    oRare.Sent(oRare.GetDue(At(0)));
    EXPECT_EQ(oRare.GetWaitMs(At(0)), CCorvexSimPacer::MAX_WAIT_MS);
}

TEST(CorvexSimPacer, FarBehindOwesNoMoreThanTheDebtLimit)
{
    CCorvexSimPacer oPacer(10000, T0);
    oPacer.Sent(oPacer.GetDue(At(0)));
    // Five seconds without a look: 50000 owed, only MAX_DEBT_MS worth is due.
    const uint64_t nLimit = 10000 * CCorvexSimPacer::MAX_DEBT_MS / 1000 + 1;
    EXPECT_EQ(oPacer.GetDue(At(5000)), nLimit);
    oPacer.Sent(nLimit);
    // From there on the rate holds again, without the rest of the debt.
    EXPECT_EQ(oPacer.GetDue(At(5000)), 0u);
    EXPECT_EQ(oPacer.GetDue(At(5001)), 10u);
}

TEST(CorvexSimPacer, NotPacedIsAlwaysDueAndRestartForgivesTheDebt)
{
    CCorvexSimPacer oFree(0, T0);
    EXPECT_FALSE(oFree.IsPaced());
    EXPECT_EQ(oFree.GetDue(At(0)), UINT64_MAX);
    CCorvexSimPacer oPacer(1000, T0);
    oPacer.Sent(oPacer.GetDue(At(0)));
    oPacer.Restart(At(50));
    EXPECT_EQ(oPacer.GetDue(At(50)), 1u);
    EXPECT_EQ(oPacer.GetDue(At(52)), 3u);
}
