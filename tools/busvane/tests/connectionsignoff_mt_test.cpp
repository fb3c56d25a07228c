// How a connection leaves a gateway and changes to another one, on a real
// display against stand-in gateways: closing a window and quitting sign off
// with CLOSE, a gateway that never answers CLOSE holds neither closing nor
// quitting, a send script's call left inside the connection's client keeps
// the connection until it has come out, a repeated Accept with another
// address connects there, and a failed Accept leaves the stored settings
// alone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blockingsendscripts.h"
#include "capturetraceserver.h"
#include "connectionfixture.h"
#include "connectionsignoff.h"
#include "heldwait.h"
#include "luascriptpath.h"
#include "luasendthread.h"
#include "senddatawindowcanopen.h"
#include "windowcloses.h"

using namespace FX;

namespace
{
// The client's time-out with a gateway that never answers CLOSE: short, so
// that the tests are quick, and long enough that waiting for it shows and
// that the connection's set-up gets its answers on a loaded machine.
constexpr int32_t kShortTimeoutMs = 3000;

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

// A send script waits inside the connection's client for an answer that
// never comes (INFO); its dialog closes and leaves it; then the window closes
// and the program quits. The sign-off drops the link, which wakes the call,
// and the seam holds the call inside the client right after that wake. The
// connection must not go while the call is inside (the address sanitizer
// would see the call touch freed memory once it goes on).
TEST_F(ConnectionSignOffTest, ASendScriptsCallLeftInsideTheClientKeepsTheConnectionUntilItHasComeOut)
{
    constexpr uint16_t INFO = 0x0209;
    // Longer than the whole test: the call comes out only when the link drops.
    constexpr int32_t kLongTimeoutMs = 30000;
    // The sign-off's wait for the call, and a client's time-out for CLOSE, with room.
    const long long nQuitBoundMs = SLudTCPIPTimings().m_nShutdownDisconnectMs + CCANDevice::CLIENT_TIMEOUT_MS;
    struct Case
    {
        const char* pszName;
        // The held call goes on only once quitting has returned; else as soon
        // as it is held, while the sign-off waits for it.
        bool bHeldPastTheQuit;
        // Connections the sign-off leaves to the end of the process.
        size_t nLeft;
    };
    const Case kCases[] = {
        {"the call is held past the sign-off's wait", true, 1},
        {"the call goes on at once", false, 0},
    };
    CFileTestDir oProgram;
    oProgram.WriteFile("lua/send/asking.lua", "function runsend(h) LS_DeviceInfo(h); LS_GetTime() end\n");
    CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
    App().SetLuaSend("asking.lua");
    StartGateway("127.0.10.69");
    oSim.SetFault(INFO, CCorvexSimFault::NoReply());
    for (const Case& c : kCases)
    {
        CTraceCapture oTrace;
        CMessageWindowBase* poWindow = ShowConnection(std::string(), kLongTimeoutMs);
        CCANDevice* poDevice = poWindow->GetDevice();
        poDevice->SetLuaSettings(false, "", true, "");
        CHeldWait oHeld(poDevice->GetClient());
        const size_t nLeftThreads = CLuaSendThread::GetLeftCount();
        const size_t nLeftConnections = CConnectionSignOff::GetLeftCount();
        {
            std::unique_ptr<CSendDataWindowCANOpen> poDialog(new CSendDataWindowCANOpen(poWindow, poDevice));
            poDialog->create();
            const uint64_t nFrom = oSim.GetLog().GetCount();
            Send(poDialog.get(), SEL_COMMAND, CSendDataWindowCANOpen::ID_LUASEND);
            ASSERT_TRUE(oSim.GetLog().WaitForCommand(INFO, TEST_WAIT_MS, nullptr, nFrom)) << c.pszName;
        }
        ASSERT_EQ(CLuaSendThread::GetLeftCount(), nLeftThreads + 1) << c.pszName;

        const auto tClose = std::chrono::steady_clock::now();
        poWindow->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE), nullptr);
        EXPECT_LT(MillisecondsSince(tClose), CLOSE_BOUND.count()) << c.pszName;
        const bool bHeld = oHeld.WaitHeld(TEST_WAIT_MS);
        if (!c.bHeldPastTheQuit)
        {
            oHeld.Release();
        }
        const auto tQuit = std::chrono::steady_clock::now();
        delete poFrame;
        poFrame = nullptr;
        const long long nQuitMs = MillisecondsSince(tQuit);
        const bool bStillHeld = oHeld.IsHolding();
        oHeld.Release();
        ASSERT_TRUE(bHeld) << c.pszName << ": the dropped link did not wake the call";
        EXPECT_LT(nQuitMs, nQuitBoundMs) << c.pszName;
        EXPECT_EQ(bStillHeld, c.bHeldPastTheQuit) << c.pszName;
        EXPECT_EQ(CConnectionSignOff::GetLeftCount(), nLeftConnections + c.nLeft) << c.pszName;
        // Out of the call, the script meets its stop at its next function.
        const CCaptureTraceServer::SLine oLine = oTrace.WaitForText("runsend: ");
        EXPECT_NE(oLine.m_strText.find("Script stopped"), std::string::npos) << c.pszName << ": " << oLine.m_strText;
        EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS)) << c.pszName;
        poFrame = new CMainFrame(TestApplication());
        poFrame->create();
    }
    CLuaScriptPath::SetBaseDirectory("");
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
