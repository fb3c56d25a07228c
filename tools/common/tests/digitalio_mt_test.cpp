// The digital input/output panel on a real display against the stand-in
// gateway over loopback: reading, writing, the error box, the stored
// address, a change of address, a dropped link, periodic reading, the
// analog registers and their calibration dialog.
// Skipped without DISPLAY (scripts/test.sh provides one).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvexerror.h"
#include "corvexsim.h"
#include "corvexsimkinds.h"
#include "digitalio.h"
#include "digitaliocalibrationdialog.h"
#include "modaldriver.h"
#include "testdisplay.h"

using namespace FX;

MODAL_DRIVER_IMPLEMENTATION()

namespace
{
// A passing test never waits this long.
constexpr int DEADLINE_S = 20;
const uint16_t CAN_PORT = 5001;
const uint16_t AD_PORT = 5006;
const uint16_t WORD_OPEN = 0x0201;
const uint16_t WORD_CLOSE = 0x0202;
const uint16_t WORD_READ_DIGITAL = 0x0240;
const uint16_t WORD_WRITE_DIGITAL = 0x0241;

// One connected application per process, with a settings store of its own
// (HOME in a scratch directory); null without a display.
FXApp* App()
{
    // The lambda runs once, on the first call. mkdtemp replaces the XXXXXX in the buffer itself,
    // so the template must be writable. HOME is set before FXApp is made, so its settings registry
    // lives in the scratch directory; if mkdtemp fails, HOME is left unchanged.
    static FXApp* s_poApp = [] {
        static char s_szHome[] = "/tmp/digitalio_test_XXXXXX";
        if (mkdtemp(s_szHome) != nullptr)
        {
            setenv("HOME", s_szHome, 1);
        }
        FXApp* poApp = new FXApp("digitalio_test", "Ludrafen GmbH");
        // Without a display the result is null, and REQUIRE_TEST_DISPLAY skips each test.
        return OpenTestDisplay(poApp, "digitalio_test") ? poApp : nullptr;
    }();
    return s_poApp;
}

// Runs the event loop until the condition holds; false at the deadline.
template <class F>
bool RunUntil(F fnDone)
{
    // A steady clock keeps changes to the wall clock from moving the deadline.
    const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(DEADLINE_S);
    while (!fnDone())
    {
        if (std::chrono::steady_clock::now() > oDeadline)
        {
            return false;
        }
        // Each turn handles the pending events, including posts from the panel's reading thread,
        // then sleeps 2 ms so the loop does not spin.
        App()->runWhileEvents();
        usleep(2000);
    }
    return true;
}

std::vector<uint16_t> Commands(const CCorvexSim& oSim)
{
    std::vector<uint16_t> oCommands;
    for (const CCorvexSimRequest& oRequest : oSim.GetLog().GetRequests())
    {
        oCommands.push_back(oRequest.m_nCommand);
    }
    return oCommands;
}

size_t CountOf(const CCorvexSim& oSim, uint16_t nCommand)
{
    return oSim.GetLog().GetRequests(nCommand).size();
}

std::string StoredAddress()
{
    // The address the panel stored under SETTINGS/ipaddress, or "" when none is stored.
    return App()->reg().readStringEntry("SETTINGS", "ipaddress", "");
}

std::vector<bool> States(const std::vector<FXToggleButton*>& oToggles)
{
    std::vector<bool> oStates;
    for (const FXToggleButton* poToggle : oToggles)
    {
        oStates.push_back(poToggle->getState() != FALSE);
    }
    return oStates;
}

void Press(const std::vector<FXToggleButton*>& oToggles, const std::vector<bool>& oStates)
{
    for (size_t i = 0; i < oToggles.size(); ++i)
    {
        // setState changes only the look; the write picks up these states, as the write test
        // shows.
        oToggles[i]->setState(oStates[i] ? TRUE : FALSE);
    }
}

// What the user does in a field: new text, then the field tells its target.
void Type(FXTextField* poField, const char* pszText)
{
    // setText alone notifies no one, so the test sends the SEL_COMMAND a field sends on Enter,
    // with the text as data.
    poField->setText(pszText);
    poField->getTarget()->handle(poField, FXSEL(SEL_COMMAND, poField->getSelector()), (void*)pszText);
}

// The integer dialog of periodic reading: types the period and accepts.
CModalDriver::FStep EnterPeriod(const char* pszPeriod)
{
    // Only the pointer is captured; the string literals passed in outlive the step.
    return [pszPeriod](FXTopWindow* poWindow) {
        FXTextField* poField = CModalDriver::Find<FXTextField>(poWindow);
        // An ASSERT in this void lambda returns from the step only, and Accept is then skipped.
        ASSERT_NE(poField, nullptr);
        poField->setText(pszPeriod);
        CModalDriver::Accept(poWindow);
    };
}

struct DigitalIOTest : ::testing::Test
{
    // The panels are children of this window, so deleting it in TearDown destroys them too.
    FXMainWindow* poWindow = nullptr;
    std::vector<std::unique_ptr<CCorvexSim>> oSims;
    std::vector<std::unique_ptr<CCorvexSimKinds>> oKinds;

    void SetUp() override
    {
        REQUIRE_TEST_DISPLAY(App());
        // Each test starts with no stored address and no calibration entries.
        App()->reg().deleteSection("SETTINGS");
        App()->reg().deleteSection("FXLinear");
        poWindow = new FXMainWindow(App(), "digitalio test", nullptr, nullptr, DECOR_ALL, 0, 0, 700, 400);
        poWindow->create();
        poWindow->show(PLACEMENT_SCREEN);
    }
    void TearDown() override
    {
        delete poWindow;
        oKinds.clear();
        oSims.clear();
    }

    CDigitalIO* NewPanel(const char* pszAddress, int32_t nType, int32_t nInputs = 4, int32_t nOutputs = 4)
    {
        CDigitalIO* poPanel = new CDigitalIO(poWindow, pszAddress, nType, nInputs, nOutputs, true);
        // The window already exists, so the new panel must be created here, and recalc lays it
        // out.
        poPanel->create();
        poWindow->recalc();
        return poPanel;
    }
    CCorvexSim& StartSim(const char* pszAddress, int32_t nType, uint16_t nPort)
    {
        oSims.emplace_back(new CCorvexSim(nType));
        EXPECT_EQ(oSims.back()->Start(pszAddress, nPort), 0) << pszAddress << ":" << nPort;
        // Only kinds CCorvexSimKinds knows get the extra helper, which tests reach through
        // oKinds.back().
        if (CCorvexSimKinds::IsKind(nType))
        {
            oKinds.emplace_back(new CCorvexSimKinds(*oSims.back()));
        }
        return *oSims.back();
    }
};

TEST_F(DigitalIOTest, ReadShowsBothWordsOnTheTogglesAndInHex)
{
    CCorvexSim& oSim = StartSim("127.0.13.10", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    oSim.SetDigitalInputs(0x05);
    oSim.SetDigitalOutputs(0x0A);
    CDigitalIO* poPanel = NewPanel("127.0.13.10", CCorvexClient::DEVICE_CAN);

    ASSERT_EQ(poPanel->ReadDigitalIO(), 0);
    EXPECT_EQ(States(poPanel->GetInputToggles()), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(States(poPanel->GetOutputToggles()), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(poPanel->GetInputBits(), 0x05u);
    EXPECT_EQ(poPanel->GetOutputBits(), 0x0Au);
    // forceRefresh runs the GUI update pass, so the fields hold the latest values before their
    // texts are read.
    App()->forceRefresh();
    EXPECT_STREQ(poPanel->GetInputBitsField()->getText().text(), "0x5");
    EXPECT_STREQ(poPanel->GetOutputBitsField()->getText().text(), "0xa");
    EXPECT_STREQ(poPanel->GetDeviceTypeField()->getText().text(), "Corvex CAN");
    EXPECT_STREQ(poPanel->GetAddressField()->getText().text(), "127.0.13.10");
    // The analog section stays hidden for a CAN gateway.
    EXPECT_FALSE(poPanel->GetAnalogSection()->shown());
    // A pressed toggle shows "on", a released one "off".
    EXPECT_STREQ(poPanel->GetInputToggles()[0]->getAltText().text(), "on");
    EXPECT_STREQ(poPanel->GetInputToggles()[0]->getText().text(), "off");

    // The same address again: the link stays, no second OPEN.
    oSim.SetDigitalInputs(0x08);
    ASSERT_EQ(poPanel->ReadDigitalIO(), 0);
    EXPECT_EQ(States(poPanel->GetInputToggles()), (std::vector<bool>{false, false, false, true}));
    // Two reads need only one OPEN, because the link made by the first read is kept.
    EXPECT_EQ(Commands(oSim), (std::vector<uint16_t>{WORD_OPEN, WORD_READ_DIGITAL, WORD_READ_DIGITAL}));
    EXPECT_EQ(oSim.GetConnections().size(), 1u);
    EXPECT_EQ(StoredAddress(), "127.0.13.10");
}

TEST_F(DigitalIOTest, WriteSendsTheMaskOfThePressedOutputToggles)
{
    CCorvexSim& oSim = StartSim("127.0.13.11", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    CDigitalIO* poPanel = NewPanel("127.0.13.11", CCorvexClient::DEVICE_CAN);
    Press(poPanel->GetOutputToggles(), {true, false, false, true});
    // Through the command, as the dialog's button sends it.
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_WRITE), nullptr);
    const std::vector<CCorvexSimRequest> oWrites = oSim.GetLog().GetRequests(WORD_WRITE_DIGITAL);
    ASSERT_EQ(oWrites.size(), 1u);
    EXPECT_EQ(oWrites[0].m_strPayload, std::string("\x09\x00\x00\x00", 4));
    EXPECT_EQ(oSim.GetDigitalOutputs(), 0x09u);
    EXPECT_EQ(StoredAddress(), "127.0.13.11");
}

TEST_F(DigitalIOTest, ReadFromAnUnreachableAddressShowsTheErrorReleasesTheTogglesAndStoresNothing)
{
    CCorvexSim& oSim = StartSim("127.0.13.12", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    oSim.SetDigitalInputs(0x0F);
    oSim.SetDigitalOutputs(0x0F);
    CDigitalIO* poPanel = NewPanel("127.0.13.12", CCorvexClient::DEVICE_CAN);
    ASSERT_EQ(poPanel->ReadDigitalIO(), 0);

    // Nothing listens on 127.0.13.13.
    Type(poPanel->GetAddressField(), "127.0.13.13");
    // The typed address takes effect at once, before any read.
    EXPECT_STREQ(poPanel->GetAddress().text(), "127.0.13.13");
    const int32_t nResult = poPanel->ReadDigitalIO();
    // Only the range of the connect error is checked, not its exact code.
    EXPECT_GE(nResult, 0x20000);
    EXPECT_LE(nResult, 0x60000);
    // A failed read releases every toggle and zeroes the bits.
    EXPECT_EQ(States(poPanel->GetInputToggles()), std::vector<bool>(4, false));
    EXPECT_EQ(States(poPanel->GetOutputToggles()), std::vector<bool>(4, false));
    EXPECT_EQ(poPanel->GetInputBits(), 0u);
    // A failed address is not stored; the last good one stays.
    EXPECT_EQ(StoredAddress(), "127.0.13.12");

    // The command shows the box with the result's text.
    CModalDriver oDriver(App());
    // The driver closes the one modal box expected. m_nTaken counts the boxes, and m_oTitles and
    // m_oWindowTexts record what each showed.
    oDriver.Arm({CModalDriver::Close});
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_READ), nullptr);
    ASSERT_EQ(oDriver.m_nTaken, 1);
    EXPECT_EQ(oDriver.m_oTitles[0], "Error");
    const std::vector<std::string>& oTexts = oDriver.m_oWindowTexts[0];
    // One of the box's texts must equal the text for the result code.
    EXPECT_NE(std::find(oTexts.begin(), oTexts.end(), ErrorString(nResult)), oTexts.end()) << ErrorString(nResult);
    EXPECT_EQ(StoredAddress(), "127.0.13.12");
}

TEST_F(DigitalIOTest, AConnectStoresTheAddressEvenWhenOpenIsRefusedAndTheNextReadOpensAgain)
{
    CCorvexSim& oSim = StartSim("127.0.13.14", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    oSim.SetDigitalInputs(0x03);
    // Only the first OPEN is answered with this result byte (m_nTimes 1), and the panel returns
    // 0x201 for it.
    CCorvexSimFault oRefused = CCorvexSimFault::ReturnByte(0x01);
    oRefused.m_nTimes = 1;
    oSim.SetFault(WORD_OPEN, oRefused);
    CDigitalIO* poPanel = NewPanel("127.0.13.14", CCorvexClient::DEVICE_CAN);

    EXPECT_EQ(poPanel->ReadDigitalIO(), 0x201);
    EXPECT_EQ(ErrorString(0x201), "Open failed, maximum number of connections reached");
    // The address is stored even though OPEN was refused, because storing follows the connect.
    EXPECT_EQ(StoredAddress(), "127.0.13.14");
    EXPECT_EQ(States(poPanel->GetInputToggles()), std::vector<bool>(4, false));

    // Clearing the store lets the check below prove that the second read stores the address again.
    App()->reg().deleteSection("SETTINGS");
    ASSERT_EQ(poPanel->ReadDigitalIO(), 0);
    EXPECT_EQ(States(poPanel->GetInputToggles()), (std::vector<bool>{true, true, false, false}));
    // After the refused OPEN, the next read sends OPEN again before reading.
    EXPECT_EQ(Commands(oSim), (std::vector<uint16_t>{WORD_OPEN, WORD_OPEN, WORD_READ_DIGITAL}));
    EXPECT_EQ(StoredAddress(), "127.0.13.14");
}

TEST_F(DigitalIOTest, ChangingTheAddressClosesTheOldLinkBeforeTheNewOneIsMade)
{
    CCorvexSim& oOld = StartSim("127.0.13.15", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    CCorvexSim& oNew = StartSim("127.0.13.16", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    oNew.SetDigitalInputs(0x02);
    // The observers outlive this body (the sims go in TearDown).
    struct SEvents
    {
        std::mutex m_oMutex;
        std::vector<std::string> m_oList;
        void Add(const std::string& strEvent)
        {
            std::lock_guard<std::mutex> oLock(m_oMutex);
            m_oList.push_back(strEvent);
        }
    };
    auto poEvents = std::make_shared<SEvents>();
    oOld.SetRequestObserver(
        [poEvents](const CCorvexSimRequest& oRequest) { poEvents->Add("old " + std::to_string(oRequest.m_nCommand)); });
    oNew.AddConnectionObserver(
        [poEvents](uint32_t, bool bConnected) { poEvents->Add(bConnected ? "new connected" : "new disconnected"); });
    CDigitalIO* poPanel = NewPanel("127.0.13.15", CCorvexClient::DEVICE_CAN);
    ASSERT_EQ(poPanel->ReadDigitalIO(), 0);

    Type(poPanel->GetAddressField(), "127.0.13.16");
    ASSERT_EQ(poPanel->ReadDigitalIO(), 0);
    EXPECT_EQ(poPanel->GetInputBits(), 0x02u);
    // The old link ends with CLOSE before the new one is used.
    EXPECT_EQ(Commands(oOld), (std::vector<uint16_t>{WORD_OPEN, WORD_READ_DIGITAL, WORD_CLOSE}));
    EXPECT_EQ(Commands(oNew), (std::vector<uint16_t>{WORD_OPEN, WORD_READ_DIGITAL}));
    EXPECT_TRUE(oOld.WaitForConnectionCount(0, DEADLINE_S * 1000));
    {
        std::lock_guard<std::mutex> oLock(poEvents->m_oMutex);
        const std::vector<std::string> oExpected = {"old " + std::to_string(WORD_OPEN),
                                                    "old " + std::to_string(WORD_READ_DIGITAL),
                                                    "old " + std::to_string(WORD_CLOSE), "new connected"};
        // The order shows that the old link's CLOSE came before the new gateway saw a connection.
        EXPECT_EQ(poEvents->m_oList, oExpected);
    }
    EXPECT_EQ(StoredAddress(), "127.0.13.16");
}

TEST_F(DigitalIOTest, ALinkTheGatewayDroppedIsMadeAgain)
{
    CCorvexSim& oSim = StartSim("127.0.13.17", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    CDigitalIO* poPanel = NewPanel("127.0.13.17", CCorvexClient::DEVICE_CAN);
    ASSERT_EQ(poPanel->ReadDigitalIO(), 0);
    ASSERT_TRUE(oSim.CloseConnection(oSim.GetConnections().at(0).m_nId));
    // Waits until the client notices the drop, so the write below meets a link known to be down.
    ASSERT_TRUE(RunUntil([&] { return poPanel->GetClient().GetConnectState() != CLudTCPIPBase::STATE_CONNECTED; }));
    ASSERT_EQ(poPanel->WriteDigitalIO(), 0);
    // The write sends OPEN again before WRITE.
    EXPECT_EQ(Commands(oSim), (std::vector<uint16_t>{WORD_OPEN, WORD_READ_DIGITAL, WORD_OPEN, WORD_WRITE_DIGITAL}));
}

TEST_F(DigitalIOTest, PeriodicReadingWritesThenReadsEachCycleAndEndsWithOneBoxOnTheFirstFailure)
{
    CCorvexSim& oSim = StartSim("127.0.13.18", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    oSim.SetDigitalInputs(0x04);
    CDigitalIO* poPanel = NewPanel("127.0.13.18", CCorvexClient::DEVICE_CAN);
    // Buttons aimed at the panel let the test see how the panel's update handling enables or
    // disables them.
    FXButton* poRead = new FXButton(poWindow, "read", nullptr, poPanel, CDigitalIO::ID_READ);
    FXButton* poWrite = new FXButton(poWindow, "write", nullptr, poPanel, CDigitalIO::ID_WRITE);
    poRead->create();
    poWrite->create();
    Press(poPanel->GetOutputToggles(), {false, true, false, false});

    CModalDriver oDriver(App());
    // The period dialog is answered with 20 ms.
    oDriver.Arm({EnterPeriod("20")});
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_STARTREADING), nullptr);
    ASSERT_EQ(oDriver.m_nTaken, 1);
    EXPECT_EQ(oDriver.m_oTitles[0], "Start reading");
    EXPECT_NE(std::find(oDriver.m_oWindowTexts[0].begin(), oDriver.m_oWindowTexts[0].end(), "Read frequency in ms"),
              oDriver.m_oWindowTexts[0].end());
    ASSERT_TRUE(poPanel->IsReading());
    EXPECT_EQ(poPanel->GetReadingPeriod(), 20);
    App()->forceRefresh();
    // While reading runs, the read and write buttons are disabled.
    EXPECT_FALSE(poRead->isEnabled());
    EXPECT_FALSE(poWrite->isEnabled());

    // Waiting for at least three reads gives the pair check below several cycles.
    ASSERT_TRUE(RunUntil([&] { return CountOf(oSim, WORD_READ_DIGITAL) >= 3; }));
    EXPECT_EQ(States(poPanel->GetInputToggles()), (std::vector<bool>{false, false, true, false}));
    // Each cycle writes the output toggles, then reads back.
    const std::vector<CCorvexSimRequest> oRequests = oSim.GetLog().GetRequests();
    ASSERT_GE(oRequests.size(), 5u);
    EXPECT_EQ(oRequests[0].m_nCommand, WORD_OPEN);
    // The check starts after the OPEN at index 0. The i + 1 bound leaves out a trailing write
    // whose read has not been logged yet.
    for (size_t i = 1; i + 1 < oRequests.size(); i += 2)
    {
        EXPECT_EQ(oRequests[i].m_nCommand, WORD_WRITE_DIGITAL) << i;
        // Each write carries the mask of the one output pressed above.
        EXPECT_EQ(oRequests[i].m_strPayload, std::string("\x02\x00\x00\x00", 4)) << i;
        EXPECT_EQ(oRequests[i + 1].m_nCommand, WORD_READ_DIGITAL) << i;
    }

    // The gateway starts refusing the read: reading ends, one box.
    oSim.SetFault(WORD_READ_DIGITAL, CCorvexSimFault::ReturnByte(0xFF));
    oDriver.Arm({CModalDriver::Close});
    // Reading ends on the first refused read.
    ASSERT_TRUE(RunUntil([&] { return !poPanel->IsReading(); }));
    ASSERT_TRUE(RunUntil([&] { return oDriver.m_nTaken == 2; }));
    EXPECT_EQ(oDriver.m_oTitles[1], "Error");
    EXPECT_NE(std::find(oDriver.m_oWindowTexts[1].begin(), oDriver.m_oWindowTexts[1].end(), "Corvex command failed"),
              oDriver.m_oWindowTexts[1].end());
    // The count is taken after the box, and one more pass of events then adds neither a request
    // nor a second box.
    const uint64_t nRequests = oSim.GetLog().GetCount();
    App()->runWhileEvents();
    EXPECT_EQ(oDriver.m_nTaken, 2);
    EXPECT_EQ(oSim.GetLog().GetCount(), nRequests);
    App()->forceRefresh();
    EXPECT_TRUE(poRead->isEnabled());
    EXPECT_TRUE(poWrite->isEnabled());
    // The failure released the input toggles.
    EXPECT_EQ(States(poPanel->GetInputToggles()), std::vector<bool>(4, false));
}

TEST_F(DigitalIOTest, StartReadingAgainStopsAtOnceWhateverThePeriodAndCancelStartsNothing)
{
    CCorvexSim& oSim = StartSim("127.0.13.19", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    CDigitalIO* poPanel = NewPanel("127.0.13.19", CCorvexClient::DEVICE_CAN);
    CModalDriver oDriver(App());
    // The first dialog is cancelled and the second is answered with 30000.
    oDriver.Arm({CModalDriver::Cancel, EnterPeriod("30000")});
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_STARTREADING), nullptr);
    EXPECT_FALSE(poPanel->IsReading());
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_STARTREADING), nullptr);
    ASSERT_EQ(oDriver.m_nTaken, 2);
    ASSERT_TRUE(poPanel->IsReading());
    EXPECT_EQ(poPanel->GetReadingPeriod(), 30000);
    // The first cycle comes at once; the next would come 30 s later.
    ASSERT_TRUE(RunUntil([&] { return CountOf(oSim, WORD_READ_DIGITAL) == 1; }));
    // Reading stops at once, without waiting out the 30 s period.
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_STARTREADING), nullptr);
    EXPECT_FALSE(poPanel->IsReading());
    App()->runWhileEvents();
    // No read follows the stop.
    EXPECT_EQ(CountOf(oSim, WORD_READ_DIGITAL), 1u);
}

TEST_F(DigitalIOTest, DestroyingAReadingPanelEndsTheThreadAndSignsOff)
{
    CCorvexSim& oSim = StartSim("127.0.13.20", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    CDigitalIO* poPanel = NewPanel("127.0.13.20", CCorvexClient::DEVICE_CAN);
    CModalDriver oDriver(App());
    oDriver.Arm({EnterPeriod("5")});
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_STARTREADING), nullptr);
    ASSERT_TRUE(poPanel->IsReading());
    ASSERT_TRUE(RunUntil([&] { return CountOf(oSim, WORD_READ_DIGITAL) >= 2; }));
    // Deleting a panel while it reads must end its thread and close the link with CLOSE.
    delete poPanel;
    EXPECT_TRUE(oSim.GetLog().WaitForCommand(WORD_CLOSE, DEADLINE_S * 1000));
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, DEADLINE_S * 1000));
    // Posts still queued for the panel went with its channel.
    App()->runWhileEvents();
}

TEST_F(DigitalIOTest, AnalogGatewayShowsFourRegistersPaddedWithZerosAndCalibrated)
{
    CCorvexSim& oSim = StartSim("127.0.13.21", CCorvexSimKinds::DEVICE_TYPE_AD, AD_PORT);
    // Only two values are given, so the other two registers read as 0.
    oKinds.back()->SetAnalogValues({12800, 64000});
    oSim.SetDigitalInputs(0x01);
    // An AD panel with 8 inputs and 2 outputs.
    CDigitalIO* poPanel = NewPanel("127.0.13.21", CCorvexClient::DEVICE_AD, 8, 2);
    FXButton* poReadAnalog = new FXButton(poWindow, "analog", nullptr, poPanel, CDigitalIO::ID_READANALOG);
    poReadAnalog->create();
    EXPECT_TRUE(poPanel->GetAnalogSection()->shown());
    EXPECT_EQ(poPanel->GetInputToggles().size(), 8u);
    EXPECT_EQ(poPanel->GetOutputToggles().size(), 2u);
    App()->forceRefresh();
    EXPECT_TRUE(poReadAnalog->isEnabled());
    EXPECT_STREQ(poPanel->GetDeviceTypeField()->getText().text(), "Corvex AD");

    ASSERT_EQ(poPanel->ReadAnalogIO(), 0);
    const uint32_t anRaw[4] = {12800, 64000, 0, 0};
    // These fit a line through (12800, 0) and (64000, 100): raw 0 gives -12800 × 100 / 51200 =
    // -25.
    const double adCalibrated[4] = {0.0, 100.0, -25.0, -25.0};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(poPanel->GetRawValue(c), anRaw[c]) << c;
        EXPECT_DOUBLE_EQ(poPanel->GetCalibratedValue(c), adCalibrated[c]) << c;
    }
    App()->forceRefresh();
    // Raw values are shown in hex: 12800 is 0x3200.
    EXPECT_STREQ(poPanel->GetRawField(0)->getText().text(), "0x3200");
    EXPECT_STREQ(poPanel->GetRawField(2)->getText().text(), "0x0");
    EXPECT_EQ(FXDoubleVal(poPanel->GetCalibratedField(1)->getText()), 100.0);
    EXPECT_EQ(FXDoubleVal(poPanel->GetCalibratedField(3)->getText()), -25.0);
    ASSERT_EQ(poPanel->ReadDigitalIO(), 0);
    EXPECT_EQ(poPanel->GetInputBits(), 0x01u);

    // A failed analog read sets all four as a raw 0.
    oSim.SetFault(CCorvexSimKinds::WORD_AD_READ, CCorvexSimFault::ReturnByte(0xFF));
    // A failed analog read returns 0x7FF and leaves every raw value at 0, which calibrates to -25.
    EXPECT_EQ(poPanel->ReadAnalogIO(), 0x7FF);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(poPanel->GetRawValue(c), 0u) << c;
        EXPECT_DOUBLE_EQ(poPanel->GetCalibratedValue(c), -25.0) << c;
    }
}

TEST_F(DigitalIOTest, AnalogReadOfACANGatewayAnswers255WithoutARequest)
{
    CCorvexSim& oSim = StartSim("127.0.13.22", CCorvexSim::DEVICE_TYPE_CAN, CAN_PORT);
    CDigitalIO* poPanel = NewPanel("127.0.13.22", CCorvexClient::DEVICE_CAN);
    FXButton* poReadAnalog = new FXButton(poWindow, "analog", nullptr, poPanel, CDigitalIO::ID_READANALOG);
    poReadAnalog->create();
    App()->forceRefresh();
    // For a CAN gateway the analog button is disabled, and the read fails locally with 255.
    EXPECT_FALSE(poReadAnalog->isEnabled());
    EXPECT_EQ(poPanel->ReadAnalogIO(), 255);
    EXPECT_EQ(ErrorString(255), "Corvex command failed");
    // The link is open, but no analog request was sent.
    EXPECT_EQ(Commands(oSim), (std::vector<uint16_t>{WORD_OPEN}));
    EXPECT_DOUBLE_EQ(poPanel->GetCalibratedValue(0), -25.0);
}

TEST_F(DigitalIOTest, CalibrationDialogEditsTheChannelAtOnceAndOkSavesIt)
{
    CCorvexSim& oSim = StartSim("127.0.13.23", CCorvexSimKinds::DEVICE_TYPE_AD, AD_PORT);
    oKinds.back()->SetAnalogValues({40, 40, 40, 40});
    // The stored FX2-X1 entry is loaded at panel creation into channel 1's X1.
    App()->reg().writeIntEntry("FXLinear", "FX2-X1", 10);
    CDigitalIO* poPanel = NewPanel("127.0.13.23", CCorvexClient::DEVICE_AD);
    EXPECT_EQ(poPanel->GetCalibration().m_aoChannels[1].m_nX1, 10);

    std::string strHexBefore;
    CModalDriver oDriver(App());
    oDriver.Arm({[&](FXTopWindow* poWindow) {
        CDigitalIOCalibrationDialog* poDialog = dynamic_cast<CDigitalIOCalibrationDialog*>(poWindow);
        ASSERT_NE(poDialog, nullptr);
        App()->forceRefresh();
        // Before any edit, the hex field shows the stored X1 of 10 as "0xa".
        strHexBefore = poDialog->GetField(CDigitalIOCalibrationDialog::FIELD_X1_HEX)->getText().text();
        Type(poDialog->GetField(CDigitalIOCalibrationDialog::FIELD_X1), "0");
        Type(poDialog->GetField(CDigitalIOCalibrationDialog::FIELD_Y1), "0");
        Type(poDialog->GetField(CDigitalIOCalibrationDialog::FIELD_X2_HEX), "0x64");
        Type(poDialog->GetField(CDigitalIOCalibrationDialog::FIELD_Y2), "50");
        App()->forceRefresh();
        // Typing "0x64" in the hex field updates the decimal field to 100.
        EXPECT_STREQ(poDialog->GetField(CDigitalIOCalibrationDialog::FIELD_X2)->getText().text(), "100");
        CModalDriver::Accept(poWindow);
    }});
    // ID_CALIBRATE + 1 opens the dialog for channel 1, which is titled AR1.
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_CALIBRATE + 1), nullptr);
    ASSERT_EQ(oDriver.m_nTaken, 1);
    EXPECT_EQ(oDriver.m_oTitles[0], "Settings register AR1");
    const std::vector<std::string> oLabels = {"Calibrated sensor values", "Input value 1", "Input value 1 (hex)",
                                              "Output value 1", "Input value 2", "Input value 2 (hex)",
                                              "Output value 2", "OK"};
    // The dialog's texts in their exact order.
    EXPECT_EQ(oDriver.m_oWindowTexts[0], oLabels);
    EXPECT_EQ(strHexBefore, "0xa");

    const CDigitalIOCalibration::SChannel& oChannel = poPanel->GetCalibration().m_aoChannels[1];
    EXPECT_EQ(oChannel.m_nX1, 0);
    EXPECT_EQ(oChannel.m_fY1, 0.0f);
    EXPECT_EQ(oChannel.m_nX2, 100);
    EXPECT_EQ(oChannel.m_fY2, 50.0f);
    EXPECT_EQ(App()->reg().readIntEntry("FXLinear", "FX2-X1", -1), 0);
    EXPECT_EQ(App()->reg().readIntEntry("FXLinear", "FX2-X2", -1), 100);
    EXPECT_DOUBLE_EQ(App()->reg().readRealEntry("FXLinear", "FX2-Y2", -1.0), 50.0);
    // Channels that were not edited keep their saved defaults, such as FX1-X1 at 12800.
    EXPECT_EQ(App()->reg().readIntEntry("FXLinear", "FX1-X1", -1), 12800);
    ASSERT_EQ(poPanel->ReadAnalogIO(), 0);
    // On the line (0, 0) to (100, 50), raw 40 gives 20.
    EXPECT_DOUBLE_EQ(poPanel->GetCalibratedValue(1), 20.0);

    // Left with Escape: the edit counts, but the store keeps the saved value.
    oDriver.Arm({[&](FXTopWindow* poWindow) {
        CDigitalIOCalibrationDialog* poDialog = dynamic_cast<CDigitalIOCalibrationDialog*>(poWindow);
        ASSERT_NE(poDialog, nullptr);
        Type(poDialog->GetField(CDigitalIOCalibrationDialog::FIELD_Y2), "100");
        CModalDriver::Cancel(poWindow);
    }});
    poPanel->handle(nullptr, FXSEL(SEL_COMMAND, CDigitalIO::ID_CALIBRATE + 1), nullptr);
    EXPECT_EQ(oDriver.m_nTaken, 2);
    // Escape keeps the edit in memory.
    EXPECT_EQ(oChannel.m_fY2, 100.0f);
    EXPECT_DOUBLE_EQ(App()->reg().readRealEntry("FXLinear", "FX2-Y2", -1.0), 50.0);
    ASSERT_EQ(poPanel->ReadAnalogIO(), 0);
    // With the unsaved Y2 of 100, raw 40 now gives 40.
    EXPECT_DOUBLE_EQ(poPanel->GetCalibratedValue(1), 40.0);
    (void)oSim;
}
}  // namespace
