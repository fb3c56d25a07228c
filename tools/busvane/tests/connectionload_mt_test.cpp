// Two connections under full load on a real display (run under ASan in CI):
// while the stand-in gateway sends counting traffic as fast as they read,
// their windows are opened, closed in each of the toolkit's ways and
// reopened, in both views; every window gets every frame in sequence while
// it is open; then the main window goes with both connections busy.
#include <gtest/gtest.h>

#include <memory>

#include "candevice.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "corvexsimcantraffic.h"
#include "countingcheck.h"
#include "ludcolorlist.h"
#include "mainframe.h"
#include "messagewindowbase.h"
#include "testapplication.h"
#include "windowcloses.h"

using namespace FX;

namespace
{
const char kAddress[] = "127.0.19.1";

// One gateway port with counting traffic, as fast as its client reads.
struct SPort
{
    CCorvexSim oSim{CCorvexSim::DEVICE_TYPE_CAN};
    CCorvexSimCAN oCAN{oSim};
};

// An open connection: its window and the check between them.
struct SOpen
{
    CMessageWindowBase* poWindow = nullptr;
    std::unique_ptr<CCountingCheck> poCheck;
};

struct ConnectionLoadTest : ::testing::Test
{
    SPort aoPorts[2];
    CMainFrame* poFrame = nullptr;

    void SetUp() override
    {
        if (TestApplication() == nullptr)
        {
            GTEST_SKIP() << "no X display (scripts/test.sh has one)";
        }
        for (SPort& oPort : aoPorts)
        {
            ASSERT_EQ(oPort.oSim.Start(kAddress, 0), 0);
            CCorvexSimCANTraffic oTraffic;
            oTraffic.m_nRate = 0;
            ASSERT_TRUE(oPort.oCAN.StartTraffic(oTraffic));
        }
        poFrame = new CMainFrame(TestApplication());
        poFrame->create();
    }
    void TearDown() override
    {
        delete poFrame;
        for (SPort& oPort : aoPorts)
        {
            oPort.oCAN.StopTraffic();
            oPort.oSim.Stop();
        }
    }

    // Connects to the port and shows the window in the view; the check sits
    // between them once capturing is on.
    SOpen Open(const SPort& oPort, bool bGrouped)
    {
        SOpen oOpen;
        CCANDevice* poDevice = new CCANDevice;
        poDevice->Init(kAddress, oPort.oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        poDevice->SetViewMode(bGrouped ? CCANDevice::VIEW_GROUPED : CCANDevice::VIEW_CONTINUOUS);
        poDevice->SetWindowSettings(2000, 1, false, false, false, "", false, false);
        if (poDevice->Connect() != 0)
        {
            delete poDevice;
            return oOpen;
        }
        oOpen.poWindow = poFrame->ShowConnection(poDevice);
        if (poDevice->ApplyFilterAndConfig() == 0)
        {
            oOpen.poCheck.reset(new CCountingCheck(oOpen.poWindow));
            poDevice->SetWindow(oOpen.poCheck.get());
        }
        return oOpen;
    }
};

TEST_F(ConnectionLoadTest, WindowsOpenCloseAndReopenWhileTrafficFlowsAndTheProgramQuitsWithBothBusy)
{
    SOpen aoOpen[2];
    for (int i = 0; i < 2; ++i)
    {
        aoOpen[i] = Open(aoPorts[i], i == 1);
        ASSERT_NE(aoOpen[i].poCheck, nullptr) << i;
    }
    // The connections take turns: one closes and reopens in the other view
    // while the other keeps receiving.
    for (int nRound = 0; nRound < 6; ++nRound)
    {
        const int i = nRound % 2;
        const SWindowClose& oClose = kWindowCloses[nRound % 3];
        SOpen& oOpen = aoOpen[i];
        const bool bGrouped = oOpen.poWindow->GetDevice()->GetViewMode() == CCANDevice::VIEW_GROUPED;
        ASSERT_TRUE(PumpUntil([&] {
            return oOpen.poCheck->GetFrames() > 20000 && oOpen.poWindow->GetList()->getNumItems() > 100;
        })) << oClose.pszName;
        const size_t nConnections = aoPorts[i].oSim.GetConnectionCount();
        oClose.fnClose(poFrame, oOpen.poWindow);
        EXPECT_EQ(oOpen.poCheck->GetMissing(), 0u) << oClose.pszName;
        EXPECT_EQ(oOpen.poCheck->GetBad(), 0u) << oClose.pszName;
        ASSERT_TRUE(aoPorts[i].oSim.WaitForConnectionCount(nConnections - 1, 20000)) << oClose.pszName;
        oOpen = Open(aoPorts[i], !bGrouped);
        ASSERT_NE(oOpen.poCheck, nullptr) << oClose.pszName;
    }
    // Quitting with both busy: the main window takes them along.
    for (SOpen& oOpen : aoOpen)
    {
        ASSERT_TRUE(PumpUntil([&] { return oOpen.poCheck->GetFrames() > 20000; }));
    }
    delete poFrame;
    poFrame = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(aoOpen[i].poCheck->GetMissing(), 0u) << i;
        EXPECT_EQ(aoOpen[i].poCheck->GetBad(), 0u) << i;
        EXPECT_TRUE(aoPorts[i].oSim.WaitForConnectionCount(0, 20000)) << i;
    }
}
}  // namespace
