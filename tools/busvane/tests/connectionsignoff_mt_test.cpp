// How a connection leaves a gateway, on a real display against the stand-in
// gateway: closing a window and quitting sign off with CLOSE.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "connectionfixture.h"
#include "windowcloses.h"

using namespace FX;

namespace
{
struct ConnectionSignOffTest : ConnectionTest
{
    // The connection (as the gateway numbers them) that sent the newest
    // OPEN, and where that OPEN stands in the log.
    static bool NewestOpen(const CCorvexSim& oGateway, CCorvexSimRequest& oOpen)
    {
        const std::vector<CCorvexSimRequest> oOpens = oGateway.GetLog().GetRequests(0x201);
        if (oOpens.empty())
        {
            return false;
        }
        oOpen = oOpens.back();
        return true;
    }
    // True when the connection of oOpen sent CLOSE after it (waits for it).
    static bool ClosedAfter(const CCorvexSim& oGateway, const CCorvexSimRequest& oOpen)
    {
        return oGateway.GetLog().WaitFor(
            [&](const CCorvexSimRequest& r) { return r.m_nCommand == 0x202 && r.m_nConnection == oOpen.m_nConnection; },
            TEST_WAIT_MS, nullptr, oOpen.m_nIndex + 1);
    }
};
}  // namespace

TEST_F(ConnectionSignOffTest, ClosingAWindowSignsOffWithCloseInEveryWayWhileTrafficFlows)
{
    StartGateway("127.0.10.60");
    CCorvexSimCANTraffic oTraffic;
    oTraffic.m_nRate = 0;
    ASSERT_TRUE(oCAN.StartTraffic(oTraffic));
    for (const SWindowClose& oClose : kWindowCloses)
    {
        CMessageWindowBase* poWindow = NewConnection();
        ASSERT_NE(poWindow, nullptr) << oClose.pszName;
        CCorvexSimRequest oOpen;
        ASSERT_TRUE(NewestOpen(oSim, oOpen)) << oClose.pszName;
        ASSERT_TRUE(PumpUntil([&] { return poWindow->GetList()->getNumItems() > 100; })) << oClose.pszName;
        oClose.fnClose(poFrame, poWindow);
        EXPECT_TRUE(ClosedAfter(oSim, oOpen)) << oClose.pszName;
        ASSERT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS)) << oClose.pszName;
    }
}

TEST_F(ConnectionSignOffTest, QuittingSignsOffEveryOpenConnection)
{
    StartGateway("127.0.10.61");
    CCorvexSimCANTraffic oTraffic;
    oTraffic.m_nRate = 0;
    ASSERT_TRUE(oCAN.StartTraffic(oTraffic));
    CCorvexSimRequest aoOpens[2];
    for (CCorvexSimRequest& oOpen : aoOpens)
    {
        ASSERT_NE(NewConnection(), nullptr);
        ASSERT_TRUE(NewestOpen(oSim, oOpen));
    }
    ASSERT_NE(aoOpens[0].m_nConnection, aoOpens[1].m_nConnection);
    // Quitting: the main window takes its message windows along.
    delete poFrame;
    poFrame = nullptr;
    for (const CCorvexSimRequest& oOpen : aoOpens)
    {
        EXPECT_TRUE(ClosedAfter(oSim, oOpen)) << "connection " << oOpen.m_nConnection;
    }
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
}
