// Keep-alive of the CAN client, checked from the stand-in gateway's arrival
// log of SET_ALIVE: the first at once, then about every half alive time; a
// 0xFF answer ends the thread, any other failure disconnects.
//
// Notes: the bounds on intervals are wide on purpose (loaded machines,
// sanitizers); the lower bound is firm, since the thread never sends before
// half the alive time has passed.
#include <gtest/gtest.h>

#include <chrono>

#include "cantestfixture.h"
#include "corvexclientcan.h"

using namespace CANTest;

namespace
{
class CAliveClient : public CGateway<CCorvexClientCAN>
{
protected:
    void Connect(const char* pszAddress, int32_t nTimeout = 5000) { CGateway::Connect(pszAddress, nTimeout); }
};

int64_t MillisecondsBetween(std::chrono::steady_clock::time_point tFrom, std::chrono::steady_clock::time_point tTo)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(tTo - tFrom).count();
}
}  // namespace

TEST_F(CAliveClient, FirstComesAtOnce)
{
    Connect("127.0.16.1");
    // Half the alive time (30 s) is longer than the wait: only a first
    // SET_ALIVE sent at once arrives in it.
    EXPECT_EQ(m_poClient->StartAlive(60), 0);
    ASSERT_TRUE(m_oCAN.WaitForAliveCount(1, TEST_WAIT_MS));
    EXPECT_EQ(m_oCAN.GetAliveArrivals()[0].m_nAliveTime, 60u);
}

TEST_F(CAliveClient, ThenEveryHalfAliveTime)
{
    Connect("127.0.0.220");
    EXPECT_EQ(m_poClient->StartAlive(2), 0);
    ASSERT_TRUE(m_oCAN.WaitForAliveCount(4, TEST_WAIT_MS));
    const std::vector<CCorvexSimAlive> oArrivals = m_oCAN.GetAliveArrivals();
    // Never before half the alive time (1000 ms, less the clock's grain).
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_GE(MillisecondsBetween(oArrivals[i - 1].m_tArrival, oArrivals[i].m_tArrival), 900) << i;
        EXPECT_EQ(oArrivals[i].m_nAliveTime, 2u);
    }
    const CCorvexClientCAN::CAliveThread* poThread = m_poClient->GetAliveThread();
    ASSERT_NE(poThread, nullptr);
    EXPECT_FALSE(poThread->IsEnded());

    // A new time reaches the running thread without a SET_ALIVE of its own.
    EXPECT_EQ(m_poClient->StartAlive(4), 0);
    EXPECT_EQ(m_poClient->GetAliveThread(), poThread);
    ASSERT_TRUE(m_oCAN.WaitForAliveCount(6, TEST_WAIT_MS));
    const std::vector<CCorvexSimAlive> oLater = m_oCAN.GetAliveArrivals();
    EXPECT_EQ(oLater[5].m_nAliveTime, 4u);
    EXPECT_GE(MillisecondsBetween(oLater[4].m_tArrival, oLater[5].m_tArrival), 1900);

    // Stopping removes the thread and tells the gateway 0.
    EXPECT_EQ(m_poClient->StartAlive(0), 0);
    EXPECT_EQ(m_poClient->GetAliveThread(), nullptr);
    EXPECT_EQ(m_oCAN.GetAliveTime(), 0u);
}

TEST_F(CAliveClient, RefusedKeepAliveEndsTheThread)
{
    Connect("127.0.0.221");
    m_oSim.SetFault(0x20D, CCorvexSimFault::ReturnByte(0xFF));
    EXPECT_EQ(m_poClient->StartAlive(1), 0);
    ASSERT_TRUE(m_oCAN.WaitForAliveCount(1, TEST_WAIT_MS));
    const CCorvexClientCAN::CAliveThread* poThread = m_poClient->GetAliveThread();
    ASSERT_NE(poThread, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return poThread->GetState() == CLudThread::STATE_ENDED; }));
    EXPECT_TRUE(poThread->IsEnded());
    EXPECT_EQ(m_oCAN.GetAliveArrivals().size(), 1u);
    EXPECT_EQ(m_poClient->GetConnectState(), CLudTCPIPBase::STATE_CONNECTED);

    // In the ended state a new time is only stored.
    EXPECT_EQ(m_poClient->StartAlive(3), 0);
    EXPECT_EQ(m_poClient->GetAliveThread(), poThread);
    EXPECT_EQ(poThread->GetAliveTime(), 3);
    EXPECT_EQ(poThread->GetState(), CLudThread::STATE_ENDED);

    // Only StartAlive(0) and a new start send again.
    m_oSim.ClearFaults();
    const uint64_t nBefore = m_oSim.GetLog().GetCount();
    EXPECT_EQ(m_poClient->StartAlive(0), 0);
    ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(0x20D, TEST_WAIT_MS, nullptr, nBefore));
    EXPECT_EQ(Hex(LastPayload(0x20D)), "00 00 00 00");
    EXPECT_EQ(m_poClient->StartAlive(1), 0);
    ASSERT_TRUE(m_oCAN.WaitForAliveCount(3, TEST_WAIT_MS));
    EXPECT_EQ(m_oCAN.GetAliveArrivals()[2].m_nAliveTime, 1u);
}

TEST_F(CAliveClient, OtherFailuresDisconnect)
{
    struct Case
    {
        const char* pszName;
        CCorvexSimFault oFault;
    };
    const Case kCases[] = {
        {"CAN error", CCorvexSimFault::ReturnByte(0x21)},
        {"wrong check byte", CCorvexSimFault::WrongCheck()},
        {"no answer", CCorvexSimFault::NoReply()},
    };
    // One second: long enough to connect on a loaded machine, and the time a
    // missing answer takes.
    Connect("127.0.0.222", 1000);
    for (const Case& c : kCases)
    {
        if (m_poClient->GetConnectState() != CLudTCPIPBase::STATE_CONNECTED)
        {
            ASSERT_EQ(m_poClient->Connect(m_strAddress, m_oSim.GetPort()), 0) << c.pszName;
        }
        ASSERT_TRUE(m_oSim.WaitForConnectionCount(1, TEST_WAIT_MS)) << c.pszName;
        m_oSim.SetFault(0x20D, c.oFault);
        EXPECT_EQ(m_poClient->StartAlive(1), 0);
        EXPECT_TRUE(WaitUntil([&] { return m_poClient->GetConnectState() == CLudTCPIPBase::STATE_DISCONNECTED; }))
            << c.pszName;
        EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, TEST_WAIT_MS)) << c.pszName;
        // The thread goes on (each try now fails "not connected") until stopped.
        EXPECT_FALSE(m_poClient->GetAliveThread()->IsEnded()) << c.pszName;
        EXPECT_EQ(m_poClient->StartAlive(0), 0);
        m_oSim.ClearFaults();
    }
}

TEST(CANAliveWithoutGateway, StopWithoutThreadSendsZeroAndReturnsZero)
{
    CCorvexClientCAN oClient(200);
    EXPECT_EQ(oClient.StartAlive(0), 0);
    EXPECT_EQ(oClient.GetAliveThread(), nullptr);
    EXPECT_EQ(oClient.SetAlive(0), 0x30000);
}

TEST_F(CAliveClient, DeletingTheThreadDoesNotWaitForTheNextPass)
{
    Connect("127.0.0.223");
    // Half of 1000 s: after the first SET_ALIVE the next is due in 500 s.
    EXPECT_EQ(m_poClient->StartAlive(1000), 0);
    ASSERT_TRUE(m_oCAN.WaitForAliveCount(1, TEST_WAIT_MS));
    const auto tStop = std::chrono::steady_clock::now();
    EXPECT_EQ(m_poClient->StartAlive(0), 0);
    EXPECT_LT(MillisecondsBetween(tStop, std::chrono::steady_clock::now()), TEST_WAIT_MS);
    ASSERT_TRUE(m_oCAN.WaitForAliveCount(2, TEST_WAIT_MS));
    EXPECT_EQ(m_oCAN.GetAliveArrivals()[1].m_nAliveTime, 0u);
    // A client destroyed with a running keep-alive stops it first.
    EXPECT_EQ(m_poClient->StartAlive(1000), 0);
    ASSERT_TRUE(m_oCAN.WaitForAliveCount(3, TEST_WAIT_MS));
    m_poClient.reset();
    EXPECT_EQ(m_oCAN.GetAliveArrivals().size(), 3u);
}
