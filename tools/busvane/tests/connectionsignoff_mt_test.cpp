// How a connection leaves a gateway and changes to another one, on a real
// display against stand-in gateways: closing a window and quitting sign off
// with CLOSE, a gateway that never answers CLOSE holds neither closing nor
// quitting, a repeated Accept with another address connects there, and a
// failed Accept leaves the stored settings alone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "connectionfixture.h"
#include "windowcloses.h"

using namespace FX;

namespace
{
// The client's time-out with a gateway that never answers CLOSE: short, so
// that the tests are quick, and long enough that waiting for it shows and
// that the connection's set-up gets its answers on a loaded machine.
constexpr int32_t kShortTimeoutMs = 3000;

long long MillisecondsSince(std::chrono::steady_clock::time_point tStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
}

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
    // Presses Accept on the connection dialog from the event loop, after
    // fnPrepare has set it up.
    void AcceptWith(std::function<void(CConnectWindow*)> fnPrepare)
    {
        oModals.Then([this, fnPrepare](FXTopWindow* poModal) {
            CConnectWindow* poDialog = dynamic_cast<CConnectWindow*>(poModal);
            ASSERT_NE(poDialog, nullptr) << poModal->getClassName();
            fnPrepare(poDialog);
            oLater.Run([poDialog] {
                poDialog->handle(nullptr, FXSEL(SEL_COMMAND, CConnectWindow::ID_APPLYSETTINGS), nullptr);
            });
        });
    }
    void CloseDialog()
    {
        oModals.Then([](FXTopWindow* poModal) { FXApp::instance()->stopModal(poModal, 0); });
    }
    // A gateway that takes CLOSE but never answers it, sending traffic as
    // fast as the connections read.
    void StartSilentOnClose(const char* pszAddress)
    {
        StartGateway(pszAddress);
        oSim.SetFault(0x202, CCorvexSimFault::NoReply());
        CCorvexSimCANTraffic oTraffic;
        oTraffic.m_nRate = 0;
        ASSERT_TRUE(oCAN.StartTraffic(oTraffic));
    }
    // A window whose client has the short time-out, showing traffic; oOpen
    // is its OPEN in the gateway's log.
    CMessageWindowBase* ShowBusyConnection(CCorvexSimRequest& oOpen)
    {
        CMessageWindowBase* poWindow = ShowConnection(std::string(), kShortTimeoutMs);
        EXPECT_TRUE(NewestOpen(oSim, oOpen));
        EXPECT_TRUE(PumpUntil([&] { return poWindow->GetList()->getNumItems() > 50; }));
        return poWindow;
    }
};

// A failure of the first gateway that keeps the connection dialog open
// after its box, set up on the open dialog.
struct SFailure
{
    const char* pszName;
    void (*fnSetUp)(CCorvexSim& oGateway, CCorvexSimCAN& oCAN, CConnectWindow* poDialog);
    const char* pszBoxTitle;
    const char* pszBoxText;
};

const SFailure kFailures[] = {
    {"gateway refuses OPEN",
     [](CCorvexSim& oGateway, CCorvexSimCAN&, CConnectWindow*) { oGateway.GetDevice().SetOpenRefused(true); },
     "Connect-Error", "Open failed, maximum number of connections reached"},
    {"gateway refuses the baud rate",
     [](CCorvexSim&, CCorvexSimCAN& oCAN, CConnectWindow* poDialog) {
         // Globals are sent only with auto-apply on.
         PanelTest::Click(poDialog->GetGlobalPanel()->GetAutoApplyCheck());
         oCAN.SetRefusedBaudrates({poDialog->GetGlobalPanel()->GetBaudrate()});
     },
     "Error", "CAN no valid baudrate"},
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

TEST_F(ConnectionSignOffTest, ClosingAWindowToAGatewayThatNeverAnswersCloseReturnsAtOnce)
{
    StartSilentOnClose("127.0.10.67");
    std::vector<CMessageWindowBase*> oWindows;
    std::vector<CCorvexSimRequest> oOpens(std::size(kWindowCloses));
    for (CCorvexSimRequest& oOpen : oOpens)
    {
        oWindows.push_back(ShowBusyConnection(oOpen));
    }
    for (size_t i = 0; i < oWindows.size(); ++i)
    {
        const SWindowClose& oClose = kWindowCloses[i];
        const auto tStart = std::chrono::steady_clock::now();
        oClose.fnClose(poFrame, oWindows[i]);
        EXPECT_LT(MillisecondsSince(tStart), kShortTimeoutMs / 2) << oClose.pszName;
        EXPECT_EQ(poFrame->GetMDIClient()->numChildren(), static_cast<FXint>(oWindows.size() - i - 1))
            << oClose.pszName;
        EXPECT_TRUE(ClosedAfter(oSim, oOpens[i])) << oClose.pszName;
    }
    // The sign-offs end in the background at their time-outs.
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
}

TEST_F(ConnectionSignOffTest, QuittingWithThreeConnectionsThatNeverAnswerCloseTakesOneTimeOut)
{
    StartSilentOnClose("127.0.10.68");
    CCorvexSimRequest aoOpens[3];
    for (CCorvexSimRequest& oOpen : aoOpens)
    {
        ASSERT_NE(ShowBusyConnection(oOpen), nullptr);
    }
    const auto tStart = std::chrono::steady_clock::now();
    delete poFrame;
    poFrame = nullptr;
    // The answers are awaited together up to the time-out; one after the
    // other would take three.
    const long long nQuitMs = MillisecondsSince(tStart);
    EXPECT_GE(nQuitMs, kShortTimeoutMs * 9 / 10);
    EXPECT_LT(nQuitMs, 2 * kShortTimeoutMs);
    for (const CCorvexSimRequest& oOpen : aoOpens)
    {
        EXPECT_TRUE(ClosedAfter(oSim, oOpen)) << "connection " << oOpen.m_nConnection;
    }
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
}

TEST_F(ConnectionSignOffTest, AcceptAfterAFailureWithAnotherAddressConnectsThere)
{
    const char* const apszFirst[] = {"127.0.10.62", "127.0.10.64"};
    const char* const apszSecond[] = {"127.0.10.63", "127.0.10.65"};
    for (size_t i = 0; i < std::size(kFailures); ++i)
    {
        const SFailure& oFailure = kFailures[i];
        SCOPED_TRACE(oFailure.pszName);
        CCorvexSim oFirst{CCorvexSim::DEVICE_TYPE_CAN};
        CCorvexSimCAN oFirstCAN{oFirst};
        CCorvexSim oSecond{CCorvexSim::DEVICE_TYPE_CAN};
        CCorvexSimCAN oSecondCAN{oSecond};
        ASSERT_EQ(oFirst.Start(apszFirst[i], 5001), 0);
        ASSERT_EQ(oSecond.Start(apszSecond[i], 5001), 0);
        const size_t nSeen = oModals.m_vSeen.size();

        AcceptWith([&](CConnectWindow* poDialog) { oFailure.fnSetUp(oFirst, oFirstCAN, poDialog); });
        AnswerBox();
        const std::string strSecond = apszSecond[i];
        AcceptWith([&](CConnectWindow* poDialog) {
            ASSERT_TRUE(Type(poDialog->GetNetworkPanel()->GetAddressField(), strSecond.c_str()));
        });
        CMessageWindowBase* poWindow = poFrame->OpenConnection(apszFirst[i]);
        ASSERT_NE(poWindow, nullptr);
        ASSERT_EQ(oModals.m_vSeen.size(), nSeen + 3);
        EXPECT_EQ(oModals.m_vSeen[nSeen + 1].strTitle, oFailure.pszBoxTitle);
        EXPECT_TRUE(oModals.m_vSeen[nSeen + 1].Shows(oFailure.pszBoxText));

        // The old link signed off and went; the second gateway got the whole set-up.
        CCorvexSimRequest oOpen;
        ASSERT_TRUE(NewestOpen(oFirst, oOpen));
        EXPECT_TRUE(ClosedAfter(oFirst, oOpen));
        EXPECT_TRUE(oFirst.WaitForConnectionCount(0, TEST_WAIT_MS));
        EXPECT_EQ(oFirst.GetLog().GetRequests(0x201).size(), 1u);
        EXPECT_EQ(oSecond.GetDevice().GetOpenCount(), 1u);
        EXPECT_TRUE(oSecondCAN.GetMonitor());
        EXPECT_EQ(poWindow->GetDevice()->GetHost(), strSecond);
        EXPECT_STREQ(poFrame->GetRecentConnections().getFile(1).text(), strSecond.c_str());
        EXPECT_EQ(App().m_strIPAddress, strSecond);

        // The window shows the second gateway's traffic.
        const std::string strPayload = DataPayload(0x1A5, Bytes("5A"));
        oSecond.SendIndication(CCorvexSim::ALL_CONNECTIONS, 0x203, strPayload.data(), strPayload.size());
        ASSERT_TRUE(PumpUntil([&] { return poWindow->GetDevice()->GetReceivedCount() == 1; }));

        poWindow->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE), nullptr);
        oFirst.Stop();
        oSecond.Stop();
    }
}

TEST_F(ConnectionSignOffTest, FailedAcceptStoresNothingThatWasTyped)
{
    // The stored address stays another than the gateway's.
    ASSERT_EQ(oSim.Start("127.0.10.66", 5001), 0);
    const std::string strStored = App().m_strIPAddress;
    ASSERT_NE(strStored, "127.0.10.66");
    const FXString strRecent = poFrame->GetRecentConnections().getFile(1);
    // An address that resolves nowhere; then the gateway's refusals.
    const std::string strJunk(300, 'x');
    AcceptWith([&](CConnectWindow* poDialog) {
        ASSERT_TRUE(Type(poDialog->GetNetworkPanel()->GetAddressField(), strJunk.c_str()));
        Pick(poDialog->GetNetworkPanel()->GetPortList(), 3);
    });
    AnswerBox();
    CloseDialog();
    EXPECT_EQ(poFrame->OpenConnection("127.0.10.66"), nullptr);
    ASSERT_EQ(oModals.m_vSeen.size(), 3u);
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Connect-Error");

    for (const SFailure& oFailure : kFailures)
    {
        SCOPED_TRACE(oFailure.pszName);
        const size_t nSeen = oModals.m_vSeen.size();
        AcceptWith([&](CConnectWindow* poDialog) {
            oFailure.fnSetUp(oSim, oCAN, poDialog);
            Pick(poDialog->GetWindowPanel()->GetViewModeList(), 1);
        });
        AnswerBox();
        CloseDialog();
        EXPECT_EQ(poFrame->OpenConnection("127.0.10.66"), nullptr);
        ASSERT_EQ(oModals.m_vSeen.size(), nSeen + 3);
        EXPECT_EQ(oModals.m_vSeen[nSeen + 1].strTitle, oFailure.pszBoxTitle);
        oSim.GetDevice().SetOpenRefused(false);
        oCAN.SetRefusedBaudrates({});
    }
    EXPECT_EQ(App().m_strIPAddress, strStored);
    EXPECT_EQ(App().m_nPort, 5001);
    EXPECT_EQ(App().m_nMsgViewType, 0u);
    EXPECT_EQ(poFrame->GetRecentConnections().getFile(1), strRecent);

    // A successful Accept stores what the dialog shows.
    AcceptWith([&](CConnectWindow* poDialog) { Pick(poDialog->GetWindowPanel()->GetViewModeList(), 1); });
    ASSERT_NE(poFrame->OpenConnection("127.0.10.66"), nullptr);
    EXPECT_EQ(App().m_strIPAddress, "127.0.10.66");
    EXPECT_EQ(App().m_nMsgViewType, 1u);
}
