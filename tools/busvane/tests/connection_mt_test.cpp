// Connections on a real display against the stand-in gateway: "New
// connection" through the connection dialog, the message windows with their
// lines, title, views, suspend, resume and clear, the properties dialog of an
// open connection, every error box of the dialog, the device information
// box, the script error box, an interpreter script's lines, error box and
// reload, a script whose top level never returns, closing windows while
// traffic flows, the title's rate when the telegrams stop, show no line or
// come back without lines, and a failing data file in one box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "hexbytes.h"
#include "candevice.h"
#include "connectwindow.h"
#include "corvexinfobox.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "file_test_dir.h"
#include "interpreterrescue.h"
#include "linecolors.h"
#include "connectionfixture.h"
#include "ludcolorlist.h"
#include "luascriptpath.h"
#include "mainframe.h"
#include "messagewindow.h"
#include "messagewindowlastvalue.h"
#include "panelfixture.h"
#include "windowcloses.h"

using namespace FX;
using hexbytes::Bytes;

namespace
{
// A shorter s gives false, because compare clips the compared part to s's own length.
bool StartsWith(const std::string& s, const std::string& strStart)
{
    return s.compare(0, strStart.size(), strStart) == 0;
}

// Records the answer of an update handler (enable or disable).
class CUpdateProbe : public FXObject
{
    // Gives the probe FOX's metaclass and message dispatch, which the map below fills.
    FXDECLARE(CUpdateProbe)

public:
    // An update handler that wants its widget enabled sends ID_ENABLE back to the sender, which
    // lands here.
    long onEnable(FXObject*, FXSelector, void*)
    {
        m_nState = 1;
        return 1;
    }
    long onDisable(FXObject*, FXSelector, void*)
    {
        m_nState = 0;
        return 1;
    }
    // -1 until answered.
    int Ask(FXObject* poTarget, FXSelector nId)
    {
        // The reset comes first, so a handler that answers nothing leaves -1 rather than an
        // earlier answer.
        m_nState = -1;
        // SEL_UPDATE with the command's id asks the window's update handler about that command,
        // with the probe as the sender it answers.
        poTarget->handle(this, FXSEL(SEL_UPDATE, nId), nullptr);
        return m_nState;
    }

private:
    int m_nState = -1;
};

// Maps the two answers an update handler can send back onto the probe's handlers.
FXDEFMAP(CUpdateProbe) CUpdateProbeMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_ENABLE, CUpdateProbe::onEnable),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_DISABLE, CUpdateProbe::onDisable),
};
FXIMPLEMENT(CUpdateProbe, FXObject, CUpdateProbeMap, ARRAYNUMBER(CUpdateProbeMap))
}  // namespace

TEST_F(ConnectionTest, NewConnectionShowsLiveTrafficInTheContinuousView)
{
    StartGateway("127.0.10.30");
    CMessageWindowBase* poWindow = NewConnection();
    ASSERT_NE(poWindow, nullptr);
    EXPECT_NE(dynamic_cast<CMessageWindow*>(poWindow), nullptr);
    EXPECT_EQ(poFrame->GetMDIClient()->getActiveChild(), poWindow);
    // A successful connection puts its address first in the recent list.
    EXPECT_STREQ(poFrame->GetRecentConnections().getFile(1).text(), "127.0.10.30");
    // The dialog connected, configured with capture off, then set filters and capture on.
    const std::vector<uint16_t> oCommands = Commands();
    // At least two requests at the start and three at the end; whatever lies between is not
    // checked.
    ASSERT_GE(oCommands.size(), 5u);
    EXPECT_EQ(std::vector<uint16_t>(oCommands.begin(), oCommands.begin() + 2), (std::vector<uint16_t>{0x201, 0x205}));
    EXPECT_EQ(std::vector<uint16_t>(oCommands.end() - 3, oCommands.end()),
              (std::vector<uint16_t>{0x208, 0x220, 0x205}));
    EXPECT_TRUE(oCAN.GetMonitor());

    SendFrame(0x101, "01");
    SendFrame(0x102, "02");
    SendFrame(0x103, "03");
    // The four rows are the three frames and the connect message. The newest is on top, so 0x103
    // is row 0 and the connect message is last.
    ASSERT_TRUE(PumpUntil([&] { return poWindow->GetList()->getNumItems() == 4; }));
    const std::vector<std::string> oRows = Rows(poWindow);
    EXPECT_NE(oRows[0].find("(0x0103) :  0x03 "), std::string::npos) << oRows[0];
    EXPECT_NE(oRows[2].find("(0x0101) :  0x01 "), std::string::npos) << oRows[2];
    EXPECT_EQ(oRows[3], "Corvex device succesfully connected.");
    // Frame lines are drawn in white.
    EXPECT_EQ(poWindow->GetList()->getItemColor(0), CLineColors::White());
    // The count is awaited before UpdateView so the title can show exactly 3.
    ASSERT_TRUE(PumpUntil([&] { return poWindow->GetDevice()->GetReceivedCount() == 3; }));
    poWindow->UpdateView();
    const std::string strTitle = poWindow->getTitle().text();
    EXPECT_TRUE(StartsWith(strTitle, "Corvex CAN at  127.0.10.30:5001  (")) << strTitle;
    // The message count is right-aligned in a ten-character field before "Msg".
    EXPECT_NE(strTitle.find("(         3Msg)  View:continuous"), std::string::npos) << strTitle;

    // Clear empties the list; lines added meanwhile appear at the next update.
    SendFrame(0x104, "04");
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_CLEARWINDOW);
    EXPECT_EQ(poWindow->GetList()->getNumItems(), 0);
    ASSERT_TRUE(PumpUntil([&] { return poWindow->GetList()->getNumItems() == 1; }));
    EXPECT_NE(Rows(poWindow)[0].find("(0x0104)"), std::string::npos);
}

TEST_F(ConnectionTest, LineLimitKeepsTheNewestAndALoweredLimitTrimsAtTheNextUpdate)
{
    StartGateway("127.0.10.31");
    CMessageWindow* poWindow = dynamic_cast<CMessageWindow*>(NewConnection());
    ASSERT_NE(poWindow, nullptr);
    CCANDevice* poDevice = poWindow->GetDevice();
    // A limit of 5 lines with every line shown and logging off.
    poDevice->SetWindowSettings(5, 1, false, false, false, "", false, false);
    for (int i = 0; i < 8; ++i)
    {
        SendFrame(0x200 + i, "00");
    }
    // Waiting for nothing pending and 0x207 on top makes sure all eight frames have passed through
    // the list, not just the first five.
    ASSERT_TRUE(PumpUntil([&] {
        return poDevice->GetReceivedCount() == 8 && poWindow->GetPendingCount() == 0 &&
               poWindow->GetList()->getNumItems() == 5 &&
               Row(poWindow, 0).find("(0x0207)") != std::string::npos;
    }));
    // Of eight frames and the connect line, five rows remain, from 0x207 down to 0x203.
    EXPECT_NE(Rows(poWindow)[4].find("(0x0203)"), std::string::npos);
    poDevice->SetWindowSettings(2, 1, false, false, false, "", false, false);
    // The lowered limit takes effect only at this update, trimming from the bottom and keeping
    // 0x207 and 0x206.
    poWindow->UpdateView();
    EXPECT_EQ(Rows(poWindow).size(), 2u);
    EXPECT_NE(Rows(poWindow)[1].find("(0x0206)"), std::string::npos);
}

TEST_F(ConnectionTest, GroupedViewKeepsTheLastLineOfEachIdentifierHighestOnTop)
{
    StartGateway("127.0.10.32");
    // View type 1 makes NewConnection open the last-value window instead of the continuous one.
    App().SetMsgViewType(1);
    CMessageWindowBase* poWindow = NewConnection();
    ASSERT_NE(dynamic_cast<CMessageWindowLastValue*>(poWindow), nullptr);
    SendFrame(0x100, "01");
    SendFrame(0x7FF, "02");
    SendFrame(0x100, "03");
    // The second 0x100 frame replaces the first in place instead of adding a row, so the wait
    // looks for its 0x03.
    ASSERT_TRUE(PumpUntil([&] {
        const auto oRows = Rows(poWindow);
        return oRows.size() == 3 && oRows[1].find("0x03") != std::string::npos;
    }));
    const auto oRows = Rows(poWindow);
    // The higher identifier sits on top: 0x7FF above 0x100.
    EXPECT_NE(oRows[0].find("(0x07ff)"), std::string::npos) << oRows[0];
    EXPECT_NE(oRows[1].find("(0x0100) :  0x03 "), std::string::npos) << oRows[1];
    EXPECT_EQ(oRows[2], "Corvex device succesfully connected.");
    EXPECT_NE(std::string(poWindow->getTitle().text()).find("View:grouped, last value"), std::string::npos);

    // A CANopen line takes the bottom row of the lines without an identifier.
    const std::string strSync = Bytes("00");
    // The SYNC indication goes to every connection of the gateway.
    oSim.SendIndication(CCorvexSim::ALL_CONNECTIONS, 0x264, strSync.data(), strSync.size());
    ASSERT_TRUE(PumpUntil([&] { return Row(poWindow, 2).find("Sync Ind:") != std::string::npos; }));
    EXPECT_EQ(poWindow->GetList()->getItemColor(2), CLineColors::Blue());
    // There are still three rows, so the blue SYNC line took the connect message's row rather than
    // adding one.
    EXPECT_EQ(Rows(poWindow).size(), 3u);

    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_CLEARWINDOW);
    EXPECT_EQ(poWindow->GetList()->getNumItems(), 0);
    SendFrame(0x300, "05");
    // After a clear the grouped view builds up again from a single row.
    ASSERT_TRUE(PumpUntil([&] { return Rows(poWindow).size() == 1; }));
}

TEST_F(ConnectionTest, SuspendAndResumeFollowTheGatewayAndARefusalKeepsTheFlag)
{
    StartGateway("127.0.10.33");
    CMessageWindowBase* poWindow = NewConnection();
    ASSERT_NE(poWindow, nullptr);
    CUpdateProbe oProbe;
    // While capturing, suspend is offered and resume is not.
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_SUSPEND), 1);
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_RESUME), 0);
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_SUSPEND);
    // Suspend turns capture off at the gateway itself.
    EXPECT_FALSE(oCAN.GetMonitor());
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_SUSPEND), 0);
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_RESUME), 1);

    // The gateway refuses SET_CONFIG: the error box, and the menu still offers resume.
    oSim.SetFault(0x205, CCorvexSimFault::ReturnByte(0xFF));
    // AnswerBox comes before the Send that shows the box. Index 1 in the list of seen modals
    // follows the connection dialog at index 0.
    AnswerBox();
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_RESUME);
    ASSERT_EQ(oModals.m_vSeen.size(), 2u);
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Error");
    EXPECT_TRUE(oModals.m_vSeen[1].Shows("Corvex command failed"));
    // The device's own monitor flag stays off after the refusal, which keeps resume enabled.
    EXPECT_FALSE(poWindow->GetDevice()->GetMonitor());
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_RESUME), 1);
    oSim.ClearFaults();
    // With the faults cleared, the same command reaches the gateway and capture comes on.
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_RESUME);
    EXPECT_TRUE(oCAN.GetMonitor());
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_RESUME), 0);
}

namespace
{
struct ConnectionReportTest : ConnectionTest
{
    void TearDown() override
    {
        // Traffic is stopped first, so nothing is still generated while the base fixture tears
        // down.
        oCAN.StopTraffic();
        ConnectionTest::TearDown();
    }
    // Traffic to every capturing connection, at a rate the title can show.
    void StartTraffic()
    {
        CCorvexSimCANTraffic oTraffic;
        oTraffic.m_nRate = 500;
        ASSERT_TRUE(oCAN.StartTraffic(oTraffic));
    }
    // The number the title shows before pszUnit; -1 without one.
    static long long TitleNumber(CMessageWindowBase* poWindow, const char* pszUnit)
    {
        // For "(         3Msg)" and the unit "Msg)", rfind goes back to '(' and atoll skips the
        // spaces to read 3. "Msg)" does not occur inside "Msg/s)", so the two numbers are told
        // apart.
        const std::string strTitle = poWindow->getTitle().text();
        const size_t nUnit = strTitle.find(pszUnit);
        // With no unit, or no '(' before it, the result is -1.
        const size_t nOpen = nUnit == std::string::npos ? nUnit : strTitle.rfind('(', nUnit);
        return nOpen == std::string::npos ? -1 : std::atoll(strTitle.c_str() + nOpen + 1);
    }
};
}  // namespace

TEST_F(ConnectionReportTest, TitleRateFallsToZeroWhenNoTelegramArrivedForASecond)
{
    CFileTestDir oProgram;
    // Scripts are looked up below this base directory, in lua/interpret.
    CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
    CFileTestDir::Write(oProgram.Path("lua/interpret/silent.lua"), "function interpret() end\n");
    using FStep = std::function<void(ConnectionReportTest&, CMessageWindowBase*)>;
    // Switches to a script whose interpret does nothing and waits until more than 500 further
    // telegrams arrived under it. Only then does it stop the traffic.
    const FStep fnSilentThenPause = [](ConnectionReportTest& t, CMessageWindowBase* poWindow) {
        CCANDevice* poDevice = poWindow->GetDevice();
        poDevice->SetLuaSettings(true, "silent.lua", false, "");
        const uint32_t nReceived = poDevice->GetReceivedCount();
        ASSERT_TRUE(PumpUntil([&] { return poDevice->GetReceivedCount() > nReceived + 500; }));
        t.oCAN.StopTraffic();
    };
    struct Case
    {
        const char* pszName;
        FStep fnStop;
        // Empty: the telegrams stay away.
        FStep fnResume;
    };
    // Each case stops the telegrams its own way; only the last one brings them back.
    const Case kCases[] = {
        {"the gateway drops the link",
         [](ConnectionReportTest& t, CMessageWindowBase*) {
             ASSERT_TRUE(t.oSim.CloseConnection(t.oSim.GetConnections().back().m_nId));
         },
         nullptr},
        {"suspend",
         [](ConnectionReportTest&, CMessageWindowBase* poWindow) {
             Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_SUSPEND);
         },
         nullptr},
        {"the interpreter shows nothing, then the traffic ends", fnSilentThenPause, nullptr},
        {"comes back after a pause with no lines shown", fnSilentThenPause,
         [](ConnectionReportTest& t, CMessageWindowBase*) { t.StartTraffic(); }},
    };
    // One gateway on port 5001 serves all four cases, and each case opens and closes its own
    // window on it.
    ASSERT_EQ(oSim.Start("127.0.46.20", 5001), 0);
    for (const Case& oCase : kCases)
    {
        SCOPED_TRACE(oCase.pszName);
        StartTraffic();
        CMessageWindowBase* poWindow = ShowConnection();
        // The rate must first be above zero, so the later fall to zero is a real change.
        ASSERT_TRUE(PumpUntil([&] { return TitleNumber(poWindow, "Msg/s)") > 0; }));
        oCase.fnStop(*this, poWindow);
        // Whatever stopped the telegrams, the rate must reach 0 once none has come for a second.
        EXPECT_TRUE(PumpUntil([&] { return TitleNumber(poWindow, "Msg/s)") == 0; })) << poWindow->getTitle().text();
        // The count the title shows is the connection's, every telegram in.
        EXPECT_TRUE(PumpUntil([&] {
            return TitleNumber(poWindow, "Msg)") == poWindow->GetDevice()->GetReceivedCount();
        })) << poWindow->getTitle().text();
        if (oCase.fnResume)
        {
            // The title follows the telegrams again, though none shows a line.
            const long long nPaused = TitleNumber(poWindow, "Msg)");
            const FXint nItems = poWindow->GetList()->getNumItems();
            oCase.fnResume(*this, poWindow);
            EXPECT_TRUE(PumpUntil([&] {
                // More than 500 past the paused count shows the title counting again, while the
                // list keeps its size because the silent script adds no line.
                return TitleNumber(poWindow, "Msg/s)") > 0 && TitleNumber(poWindow, "Msg)") > nPaused + 500;
            })) << poWindow->getTitle().text();
            EXPECT_EQ(poWindow->GetList()->getNumItems(), nItems);
        }
        // The window is closed before the next case; stopping the traffic again covers the cases
        // that left it running.
        Send(poWindow, SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE);
        oCAN.StopTraffic();
    }
    // Resetting the directory keeps this test's directory from affecting later tests.
    CLuaScriptPath::SetBaseDirectory("");
}

TEST_F(ConnectionReportTest, FailingDataFileIsShownOnceInAnErrorBoxAndLoggingGoesOff)
{
    ASSERT_EQ(oSim.Start("127.0.46.21", 5001), 0);
    StartTraffic();
    // Logging goes to /dev/full, where every write fails with ENOSPC.
    CMessageWindowBase* poWindow = ShowConnection("/dev/full");
    CCANDevice* poDevice = poWindow->GetDevice();
    // The box appears only once traffic arrives and the first write fails, so the test waits for
    // it.
    ASSERT_TRUE(PumpUntil([&] { return !oModals.m_vSeen.empty(); }));
    EXPECT_EQ(oModals.m_vSeen[0].strTitle, "Error");
    EXPECT_TRUE(oModals.m_vSeen[0].Shows("/dev/full"));
    EXPECT_TRUE(oModals.m_vSeen[0].Shows(std::strerror(ENOSPC)));
    // The failure also turned logging off, so later telegrams attempt no further writes.
    EXPECT_FALSE(poDevice->IsLogOn());
    // The traffic goes on; no second box.
    const uint32_t nReceived = poDevice->GetReceivedCount();
    // More than 500 further telegrams give a second box every chance to appear.
    ASSERT_TRUE(PumpUntil([&] { return poDevice->GetReceivedCount() > nReceived + 500; }));
    EXPECT_EQ(oModals.m_vSeen.size(), 1u);
}

TEST_F(ConnectionTest, RefusedConnectShowsConnectErrorAndKeepsTheDialogOpen)
{
    StartGateway("127.0.10.34");
    // The gateway refuses to open a device handle, and the box names the maximum number of
    // connections.
    oSim.GetDevice().SetOpenRefused(true);
    // Saved to show that a failed connect does not add its address to the recent list.
    const FXString strRecent = poFrame->GetRecentConnections().getFile(1);
    AcceptDialog();
    AnswerBox();
    // Still open after the box: close it.
    oModals.Then([](FXTopWindow* poModal) { FXApp::instance()->stopModal(poModal, 0); });
    EXPECT_EQ(poFrame->OpenConnection("127.0.10.34"), nullptr);
    // Index 2 is the connection dialog again, by its title, because a refused connect leaves it
    // open.
    ASSERT_EQ(oModals.m_vSeen.size(), 3u);
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Connect-Error");
    EXPECT_TRUE(oModals.m_vSeen[1].Shows("Open failed, maximum number of connections reached"));
    EXPECT_EQ(oModals.m_vSeen[2].strTitle, "Create new connection ");
    // No message window was created.
    EXPECT_EQ(poFrame->GetMDIClient()->getActiveChild(), nullptr);
    EXPECT_EQ(poFrame->GetRecentConnections().getFile(1), strRecent);
}

TEST_F(ConnectionTest, RefusedBaudrateShowsTheErrorAndKeepsTheDialogOpenOtherErrorsClose)
{
    StartGateway("127.0.10.35");
    oModals.Then([this](FXTopWindow* poModal) {
        CConnectWindow* poDialog = dynamic_cast<CConnectWindow*>(poModal);
        ASSERT_NE(poDialog, nullptr);
        // Globals are sent only with auto-apply on; the gateway refuses the shown rate.
        Click(poDialog->GetGlobalPanel()->GetAutoApplyCheck());
        oCAN.SetRefusedBaudrates({poDialog->GetGlobalPanel()->GetBaudrate()});
        oLater.Run([poDialog] { poDialog->handle(nullptr, FXSEL(SEL_COMMAND, CConnectWindow::ID_APPLYSETTINGS), nullptr); });
    });
    AnswerBox();
    // The dialog is still there: the gateway takes the rate now; Accept again.
    oModals.Then([this](FXTopWindow* poModal) {
        CConnectWindow* poDialog = dynamic_cast<CConnectWindow*>(poModal);
        ASSERT_NE(poDialog, nullptr);
        oCAN.SetRefusedBaudrates({});
        // The rate is now accepted, so the next failure comes from 0x220, answered with 0x22 and
        // shown as "CAN buffer overflow".
        oSim.SetFault(0x220, CCorvexSimFault::ReturnByte(0x22));
        oLater.Run([poDialog] { poDialog->handle(nullptr, FXSEL(SEL_COMMAND, CConnectWindow::ID_APPLYSETTINGS), nullptr); });
    });
    AnswerBox();
    CMessageWindowBase* poWindow = poFrame->OpenConnection("127.0.10.35");
    // The four modals are the dialog, the baudrate box, the same dialog again and the overflow
    // box.
    ASSERT_EQ(oModals.m_vSeen.size(), 4u);
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Error");
    EXPECT_TRUE(oModals.m_vSeen[1].Shows("CAN no valid baudrate"));
    EXPECT_EQ(oModals.m_vSeen[3].strTitle, "Error");
    EXPECT_TRUE(oModals.m_vSeen[3].Shows("CAN buffer overflow"));
    // Any other failure closes the dialog after its box: the window opens.
    EXPECT_NE(poWindow, nullptr);
    // The second Accept connected again on the open connection: a further handle.
    EXPECT_EQ(oSim.GetDevice().GetOpenCount(), 2u);
}

TEST_F(ConnectionTest, HighSpeedWithAFilterShowsConfigInfoAndOpensTheWindow)
{
    StartGateway("127.0.10.36");
    CCorvexSimCANGlobals oGlobals;
    oGlobals.m_bHighSpeed = true;
    // High speed is on in the gateway's globals before the dialog reads them.
    oCAN.SetGlobals(oGlobals);
    const int32_t anMask[8] = {0x7FF, 0x100, 0, 0, 0, 0, 0, 0};
    App().SetFilters(anMask, CCANFilterRules::KIND_MASK);
    AcceptDialog();
    AnswerBox();
    CMessageWindowBase* poWindow = poFrame->OpenConnection("127.0.10.36");
    ASSERT_NE(poWindow, nullptr);
    // The connection dialog and one Config info box appear, and the window opens all the same.
    ASSERT_EQ(oModals.m_vSeen.size(), 2u);
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Config info");
    EXPECT_TRUE(oModals.m_vSeen[1].Shows("High speed mode is on. Filter would be ignored!"));
    // Neither the filter nor capturing reached the gateway.
    EXPECT_FALSE(oCAN.GetMonitor());
    EXPECT_TRUE(oSim.GetLog().GetRequests(0x220).empty());
}

TEST_F(ConnectionTest, PropertiesOfAnOpenConnectionCheckTheFiltersReadBack)
{
    StartGateway("127.0.10.37");
    CMessageWindowBase* poWindow = NewConnection();
    ASSERT_NE(poWindow, nullptr);
    // Clearing the log leaves only the requests the properties command sends.
    oSim.GetLog().Clear();

    // Same filters in the gateway: no box, the properties dialog; Accept
    // does not connect again but sends filters and configuration.
    AcceptDialog();
    // The filters read back match the last ones set, so only the properties dialog shows.
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_SETTINGS);
    ASSERT_EQ(oModals.m_vSeen.size(), 2u);
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Connection properties");
    // (The global panel asks for the CANopen mode, 0x261.)
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x221, 0x261, 0x208, 0x220, 0x205}));

    // Another filter table in the gateway: "Filter error" before the dialog.
    CCANFilterEntry aoOther[CCANFilterEntry::COUNT] = {};
    aoOther[2] = CCANFilterEntry{0x700, 0x100};
    // Setting the table straight through the client makes what the gateway returns differ from the
    // last filters the device set.
    ASSERT_EQ(poWindow->GetDevice()->GetClient()->SetFilter(aoOther), 0);
    AnswerBox();
    // The properties dialog after the filter box is closed with result 0.
    oModals.Then([](FXTopWindow* poModal) { FXApp::instance()->stopModal(poModal, 0); });
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_SETTINGS);
    ASSERT_EQ(oModals.m_vSeen.size(), 4u);
    EXPECT_EQ(oModals.m_vSeen[2].strTitle, "Filter error");
    EXPECT_TRUE(oModals.m_vSeen[2].Shows("The Filter read back from corvex are different to the last filter set!"));
    EXPECT_EQ(oModals.m_vSeen[3].strTitle, "Connection properties");

    // The gateway does not answer GET_FILTER: no check, no false box.
    oSim.SetFault(0x221, CCorvexSimFault::ReturnByte(0xFF));
    oModals.Then([](FXTopWindow* poModal) { FXApp::instance()->stopModal(poModal, 0); });
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_SETTINGS);
    // Only one modal was added: the dialog, without a filter box.
    ASSERT_EQ(oModals.m_vSeen.size(), 5u);
    EXPECT_EQ(oModals.m_vSeen[4].strTitle, "Connection properties");
}

TEST_F(ConnectionTest, InfoBoxShowsTheGatewaysDeviceInformation)
{
    StartGateway("127.0.10.38");
    CCorvexSimDeviceInfo oInfo;
    // Hardware 0x0001020B shows as "1.2.B", its low three bytes in hex. Firmware 0x00010A03 shows
    // as "1.10.3", the same bytes in decimal.
    oInfo.m_nHWVersion = 0x0001020B;
    oInfo.m_nSWVersion = 0x00010A03;
    const uint8_t aMAC[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::copy(aMAC, aMAC + 6, oInfo.m_acMAC);
    oSim.SetDeviceInfo(oInfo);
    CMessageWindowBase* poWindow = NewConnection();
    ASSERT_NE(poWindow, nullptr);
    std::string astrTexts[CCorvexInfoBox::TEXT_COUNT];
    // The texts are copied while the box is shown, inside the modal handler, before it is closed
    // with 1.
    oModals.Then([&](FXTopWindow* poModal) {
        CCorvexInfoBox* poBox = dynamic_cast<CCorvexInfoBox*>(poModal);
        ASSERT_NE(poBox, nullptr);
        for (int i = 0; i < CCorvexInfoBox::TEXT_COUNT; ++i)
        {
            astrTexts[i] = poBox->GetText(static_cast<CCorvexInfoBox::EText>(i)).text();
        }
        FXApp::instance()->stopModal(poModal, 1);
    });
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_INFO);
    ASSERT_EQ(oModals.m_vSeen.size(), 2u);
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Corvex device info");
    EXPECT_EQ(astrTexts[CCorvexInfoBox::TEXT_DEVICE_TYPE], "Corvex CAN");
    EXPECT_EQ(astrTexts[CCorvexInfoBox::TEXT_HARDWARE], "1.2.B");
    EXPECT_EQ(astrTexts[CCorvexInfoBox::TEXT_FIRMWARE], "1.10.3");
    // Each MAC byte appears as two lowercase hex digits after a space.
    EXPECT_EQ(astrTexts[CCorvexInfoBox::TEXT_MAC], " 00 1a 2b 3c 4d 5e");

    // A dropped connection opens the box with every field empty.
    oSim.CloseConnection(oSim.GetConnections().at(0).m_nId);
    ASSERT_TRUE(PumpUntil([&] {
        return poWindow->GetDevice()->GetClient()->GetConnectState() != CLudTCPIPBase::STATE_CONNECTED;
    }));
    // Built directly on the dropped client rather than through the window's command.
    CCorvexInfoBox oDropped(poWindow->GetDevice()->GetClient(), poWindow);
    for (int i = 0; i < CCorvexInfoBox::TEXT_COUNT; ++i)
    {
        EXPECT_TRUE(oDropped.GetText(static_cast<CCorvexInfoBox::EText>(i)).empty()) << i;
    }
    // The disconnect line reached the window.
    ASSERT_TRUE(PumpUntil([&] { return Row(poWindow, 0) == "Corvex device disconnected."; }));
}

TEST_F(ConnectionTest, ScriptErrorIsShownAsItStands)
{
    StartGateway("127.0.10.39");
    CMessageWindowBase* poWindow = NewConnection();
    ASSERT_NE(poWindow, nullptr);
    AnswerBox();
    // From another thread, through the window's script channel.
    std::thread([poWindow] { poWindow->PostScriptError("line 3: 50%s done %d"); }).join();
    ASSERT_TRUE(PumpUntil([&] { return oModals.m_vSeen.size() == 2; }));
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Lua error");
    // The % directives appear verbatim, so the text is not used as a format.
    EXPECT_TRUE(oModals.m_vSeen[1].Shows("line 3: 50%s done %d"));
}

TEST_F(ConnectionTest, InterpreterScriptShowsOneLuaErrorAndTheWindowReloadsIt)
{
    CFileTestDir oProgram;
    CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
    const std::string strScript = oProgram.Path("lua/interpret/lines.lua");
    CFileTestDir::Write(strScript, "function interpret(h, id\n");
    StartGateway("127.0.18.30");
    CMessageWindowBase* poWindow = NewConnection();
    ASSERT_NE(poWindow, nullptr);
    CCANDevice* poDevice = poWindow->GetDevice();
    CUpdateProbe oProbe;
    // Reload is offered only while an interpreter script is switched on.
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_LUARESTART), 0);
    poDevice->SetLuaSettings(true, "lines.lua", false, "");
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_LUARESTART), 1);

    // Three telegrams fail to load the script: one box, with Lua's text.
    AnswerBox();
    SendFrame(0x101, "01");
    SendFrame(0x102, "02");
    SendFrame(0x103, "03");
    // Three failing telegrams produce one box, making two modals together with the connection
    // dialog.
    ASSERT_TRUE(PumpUntil([&] { return poDevice->GetReceivedCount() == 3 && oModals.m_vSeen.size() == 2; }));
    EXPECT_EQ(oModals.m_vSeen[1].strTitle, "Lua error");
    EXPECT_TRUE(oModals.m_vSeen[1].Shows("lines.lua:2:")) << ::testing::PrintToString(oModals.m_vSeen[1].vTexts);

    // Mended, the next telegram loads it; its lines replace the frame lines.
    CFileTestDir::Write(strScript, "function interpret(h, id) LS_AddMessageToQueue(h, 'first ' .. id, 'Red') end\n");
    SendFrame(0x104, "04");
    // The script gets the identifier in decimal, 0x104 = 260, and 'Red' colours its line.
    ASSERT_TRUE(PumpUntil([&] { return Row(poWindow, 0) == "first 260"; }));
    EXPECT_EQ(poWindow->GetList()->getItemColor(0), CLineColors::Red());
    CFileTestDir::Write(strScript, "function interpret(h, id) LS_AddMessageToQueue(h, 'second ' .. id) end\n");
    SendFrame(0x105, "05");
    // The rewritten file is not read yet: the loaded script still writes "first", for 0x105 = 261.
    ASSERT_TRUE(PumpUntil([&] { return Row(poWindow, 0) == "first 261"; }));
    // After the reload the next telegram runs the file's current text: "second 262" for 0x106.
    Send(poWindow, SEL_COMMAND, CMessageWindowBase::ID_LUARESTART);
    SendFrame(0x106, "06");
    ASSERT_TRUE(PumpUntil([&] { return Row(poWindow, 0) == "second 262"; }));
    // Four rows: the three script lines and one other, so the three telegrams whose script failed
    // to load show no frame line.
    EXPECT_EQ(Rows(poWindow).size(), 4u);

    // Switched off, the frames show themselves again; no further box came.
    poDevice->SetLuaSettings(false, "lines.lua", false, "");
    // With the interpreter off, reload is disabled again.
    EXPECT_EQ(oProbe.Ask(poWindow, CMessageWindowBase::ID_LUARESTART), 0);
    SendFrame(0x107, "07");
    ASSERT_TRUE(PumpUntil([&] { return Row(poWindow, 0).find("(0x0107)") != std::string::npos; }));
    EXPECT_EQ(oModals.m_vSeen.size(), 2u);
    CLuaScriptPath::SetBaseDirectory("");
}

TEST_F(ConnectionTest, ClosingAWindowEndsItsInterpreterScriptThatNeverReturns)
{
    CFileTestDir oProgram;
    CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
    // The script adds its line and then loops forever inside interpret, so the receiving thread
    // never returns from it.
    CFileTestDir::Write(oProgram.Path("lua/interpret/endless.lua"),
                    "function interpret(h) LS_AddMessageToQueue(h, 'looping') while true do end end\n");
    StartGateway("127.0.18.31");
    CMessageWindowBase* poWindow = NewConnection();
    ASSERT_NE(poWindow, nullptr);
    poWindow->GetDevice()->SetLuaSettings(true, "endless.lua", false, "");
    SendFrame(0x101, "01");
    ASSERT_TRUE(PumpUntil([&] { return Row(poWindow, 0) == "looping"; }));
    // The receiving thread is inside the script; the close box still closes.
    Send(poWindow, SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE);
    // The window is gone even though its receiving thread was still inside the script.
    EXPECT_EQ(poFrame->GetMDIClient()->getActiveChild(), nullptr);
    // Only the connection dialog was shown: a stopped script reports nothing.
    TestApplication()->runWhileEvents();
    EXPECT_EQ(oModals.m_vSeen.size(), 1u);
    CLuaScriptPath::SetBaseDirectory("");
}

TEST_F(ConnectionTest, ScriptWhoseTopLevelNeverReturnsShowsOneBoxWhileClosingAnotherWindowAndQuittingWork)
{
    CFileTestDir oProgram;
    CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
    const std::string strMarker = oProgram.Path("looping");
    CFileTestDir::Write(oProgram.Path("lua/interpret/idle.lua"), "function interpret() end\n");
    // The top level creates the marker file and then loops, so loading never finishes; the marker
    // shows the loop has begun.
    CFileTestDir::Write(oProgram.Path("lua/interpret/endless.lua"),
                        "io.open([[" + strMarker + "]], 'w'):close()\nwhile true do end\n");
    StartGateway("127.0.18.32");
    CMessageWindowBase* poIdle = NewConnection();
    ASSERT_NE(poIdle, nullptr);
    poIdle->GetDevice()->SetLuaSettings(true, "idle.lua", false, "");
    CMessageWindowBase* poEndless = NewConnection();
    ASSERT_NE(poEndless, nullptr);
    CCANDevice* poDevice = poEndless->GetDevice();
    poDevice->SetLuaSettings(true, "endless.lua", false, "");
    const size_t nSeen = oModals.m_vSeen.size();
    // A telegram for the endless one only: its receiving thread loads the
    // script and holds the interpreter lock.
    const std::string strPayload = DataPayload(0x101, Bytes("01"));
    // Connection 1 is the second one opened, so only the endless window receives this telegram.
    oSim.SendIndication(oSim.GetConnections().at(1).m_nId, 0x203, strPayload.data(), strPayload.size());
    ASSERT_TRUE(PumpUntil([&] { return access(strMarker.c_str(), F_OK) == 0; }));

    // Closing the other window.
    EXPECT_TRUE(ReturnsUnrescued(*poDevice, [&] { Send(poIdle, SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE); }));
    // Only the endless window is left.
    EXPECT_EQ(poFrame->GetMDIClient()->getFirst(), poEndless);
    EXPECT_EQ(poFrame->GetMDIClient()->getLast(), poEndless);

    // The box shows once; the connection goes on without the script.
    ASSERT_TRUE(PumpUntil([&] { return oModals.m_vSeen.size() > nSeen; }));
    EXPECT_EQ(oModals.m_vSeen[nSeen].strTitle, "Lua error");
    // The box names the 5 second limit that loading exceeded.
    EXPECT_TRUE(oModals.m_vSeen[nSeen].Shows("did not return within 5 s")) << oModals.m_vSeen[nSeen].vTexts.at(0);
    const uint8_t aData[8] = {0x42};
    // Sending still succeeds (0) after the script was given up.
    EXPECT_EQ(poDevice->SendTelegram(0x300, aData, 1, 0), 0);
    SendFrame(0x102, "02");
    // The two telegrams are the one that started the script and 0x102.
    ASSERT_TRUE(PumpUntil([&] { return poDevice->GetReceivedCount() == 2; }));
    TestApplication()->runWhileEvents();
    // Still exactly one box beyond those seen before the telegram.
    EXPECT_EQ(oModals.m_vSeen.size(), nSeen + 1);

    // Quitting.
    delete poFrame;
    poFrame = nullptr;
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
    CLuaScriptPath::SetBaseDirectory("");
}

TEST_F(ConnectionTest, ClosingWindowsWhileTrafficFlowsAndQuittingWithOneOpen)
{
    StartGateway("127.0.10.40");
    CCorvexSimCANTraffic oTraffic;
    oTraffic.m_nRate = 0;
    oTraffic.m_nCANopenEvery = 100;
    ASSERT_TRUE(oCAN.StartTraffic(oTraffic));
    // Each entry closes a window its own way; each must leave no active child and no gateway
    // connection.
    for (const SWindowClose& oClose : kWindowCloses)
    {
        CMessageWindowBase* poWindow = NewConnection();
        ASSERT_NE(poWindow, nullptr) << oClose.pszName;
        // More than 100 lines make sure the close happens while traffic is filling the list.
        ASSERT_TRUE(PumpUntil([&] { return poWindow->GetList()->getNumItems() > 100; })) << oClose.pszName;
        oClose.fnClose(poFrame, poWindow);
        EXPECT_EQ(poFrame->GetMDIClient()->getActiveChild(), nullptr) << oClose.pszName;
        // The gateway must see the connection end, within 20 s, before the next way is tried.
        ASSERT_TRUE(oSim.WaitForConnectionCount(0, 20000)) << oClose.pszName;
    }
    // Two open at full rate when the main window goes (TearDown).
    ASSERT_NE(NewConnection(), nullptr);
    CMessageWindowBase* poLast = NewConnection();
    ASSERT_NE(poLast, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return poLast->GetList()->getNumItems() > 100; }));
}
