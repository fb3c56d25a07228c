// The global settings panel on a real display: the baud list and register
// fields, the bit-timing displays, what it puts into the connection, and
// "Apply", "Retrieve" and the CANopen mode against the stand-in gateway.
#include <gtest/gtest.h>

#include <string>

#include "corvexsim.h"
#include "corvexsimcan.h"
#include "fxlistboxex.h"
#include "fxtextfieldwb.h"
#include "panelfixture.h"
#include "programmerinfo.h"
#include "translation.h"

using namespace FX;

namespace
{
// The connection's globals as GetGlobals gives them.
struct SDeviceGlobals
{
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0;
    bool bTermination = false;
    bool bHighSpeed = false;
    bool bTimestamp = false;
    bool bApply = false;

    // Reads all six values through references at construction, so an object shows the connection
    // as it was on that line; a later state needs a new object.
    explicit SDeviceGlobals(const CCANDevice& oDevice)
    {
        oDevice.GetGlobals(nBaudrate, nMode, bTermination, bHighSpeed, bTimestamp, bApply);
    }
};

// Counts the clicks that reach the dialog.
class CRecordingSwitch : public CConfirmationSwitch
{
public:
    // Only counts calls and touches no other panel, so a test can see how often the timestamp
    // check asks for confirmation.
    void SetConfirmationOn() override { ++m_nCalls; }
    int m_nCalls = 0;
};

struct GlobalPanelTest : PanelTest
{
    CRecordingSwitch oSwitch;

    // The panel takes its start values from the application and the connection when it is built,
    // so tests set those first. The panel sits in poWindow; the caller does not delete it except
    // to rebuild.
    CCANGlobalSettings* Panel()
    {
        CCANGlobalSettings* poPanel = new CCANGlobalSettings(&oDevice, poWindow, &oSwitch);
        Show();
        return poPanel;
    }
    static std::string Corvex(CCANGlobalSettings* poPanel) { return Text(poPanel->GetCorvexTiming()); }
    static std::string SolaBina(CCANGlobalSettings* poPanel) { return Text(poPanel->GetSolaBinaTiming()); }
    // The three CNF fields must switch together: a mismatch is reported as a failure, and the
    // shared state is returned. For example, all three disabled gives bAll false and bAny false,
    // so no failure and a false result.
    static bool RegistersEnabled(CCANGlobalSettings* poPanel)
    {
        bool bAll = true;
        bool bAny = false;
        for (FXint i = 0; i < 3; ++i)
        {
            bAll = bAll && Enabled(poPanel->GetRegisterField(i));
            bAny = bAny || Enabled(poPanel->GetRegisterField(i));
        }
        EXPECT_EQ(bAll, bAny) << "the three register fields differ";
        return bAll;
    }
};

TEST_F(GlobalPanelTest, NewConnectionKeepsEveryGlobalWidgetDisabledUntilAutoApply)
{
    // These registers make the timing displays below read 4 µs / 250 kHz, the same rate as list
    // item 6.
    App().SetMCPRegisterCNF1(0x01);
    App().SetMCPRegisterCNF2(0xBD);
    App().SetMCPRegisterCNF3(0x04);
    CCANGlobalSettings* poPanel = Panel();
    EXPECT_FALSE(Checked(poPanel->GetAutoApplyCheck()));
    // Item 6 is the rate that ApplyToDevice sends below as 250000.
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 6);
    // The fields show hex without leading zeros, so 0x01 appears as "0x1".
    EXPECT_EQ(Text(poPanel->GetRegisterField(0)), "0x1");
    EXPECT_EQ(Text(poPanel->GetRegisterField(1)), "0xbd");
    EXPECT_EQ(Text(poPanel->GetRegisterField(2)), "0x4");
    // Each display ends with a space. In every case here the SolaBina frequency is 1.2 times the
    // Corvex one: 300 against 250 kHz, 3000 against 2500, 7.5 against 6.25.
    EXPECT_EQ(Corvex(poPanel), "Tbit:4\xC2\xB5s / Frequency:250kHz ");
    EXPECT_EQ(SolaBina(poPanel), "Tbit:3.33333\xC2\xB5s / Frequency:300kHz ");
    EXPECT_FALSE(Enabled(poPanel->GetCorvexTiming()));
    for (FXWindow* poWidget :
         {static_cast<FXWindow*>(poPanel->GetBaudrateList()), static_cast<FXWindow*>(poPanel->GetOperatingModeList()),
          static_cast<FXWindow*>(poPanel->GetTerminationCheck()), static_cast<FXWindow*>(poPanel->GetHighSpeedCheck()),
          static_cast<FXWindow*>(poPanel->GetTimestampCheck())})
    {
        EXPECT_FALSE(Enabled(poWidget));
    }
    EXPECT_FALSE(RegistersEnabled(poPanel));
    // Without admin rights the CANopen check is not created at all; the admin test gets a real
    // one.
    EXPECT_EQ(poPanel->GetSetCANopenCheck(), nullptr);

    // Left off: the connection sends no globals.
    poPanel->ApplyToDevice();
    const SDeviceGlobals oGlobals(oDevice);
    // The connection still holds the list rate and zeros, and bApply false tells it not to send
    // them.
    EXPECT_EQ(oGlobals.nBaudrate, 250000u);
    EXPECT_EQ(oGlobals.nMode, 0);
    EXPECT_FALSE(oGlobals.bTermination || oGlobals.bHighSpeed || oGlobals.bTimestamp);
    EXPECT_FALSE(oGlobals.bApply);
    EXPECT_FALSE(oDevice.HasPendingCANopenMode());

    // Auto-apply enables the list, mode and check widgets. The register fields follow the chosen
    // rate instead.
    Click(poPanel->GetAutoApplyCheck());
    EXPECT_TRUE(Enabled(poPanel->GetBaudrateList()));
    EXPECT_TRUE(Enabled(poPanel->GetOperatingModeList()));
    EXPECT_TRUE(Enabled(poPanel->GetTimestampCheck()));
    EXPECT_TRUE(Enabled(poPanel->GetHighSpeedCheck()));
    // 250 kBit/s is no user-defined rate.
    EXPECT_FALSE(RegistersEnabled(poPanel));
}

TEST_F(GlobalPanelTest, UserDefinedRateComesFromTheRegisters)
{
    CCANGlobalSettings* poPanel = Panel();
    Click(poPanel->GetAutoApplyCheck());
    // Item 10 is the user-defined entry ("Benutzerdefiniert" in German, value "user"). Only this
    // item enables the register fields.
    Pick(poPanel->GetBaudrateList(), 10);
    EXPECT_EQ(poPanel->GetBaudrateIndex(), 10);
    EXPECT_TRUE(RegistersEnabled(poPanel));
    // The timing now comes from whatever the register fields held when the panel was built.
    EXPECT_EQ(Corvex(poPanel), "Tbit:0.4\xC2\xB5s / Frequency:2500kHz ");
    EXPECT_EQ(SolaBina(poPanel), "Tbit:0.333333\xC2\xB5s / Frequency:3000kHz ");

    // Hex is accepted in either case and "7" as a plain number. 0x3f, 0x3F and 7 give 160 µs /
    // 6.25 kHz.
    ASSERT_TRUE(Type(poPanel->GetRegisterField(0), "0x3f"));
    ASSERT_TRUE(Type(poPanel->GetRegisterField(1), "0x3F"));
    ASSERT_TRUE(Type(poPanel->GetRegisterField(2), "7"));
    EXPECT_EQ(Corvex(poPanel), "Tbit:160\xC2\xB5s / Frequency:6.25kHz ");
    EXPECT_EQ(SolaBina(poPanel), "Tbit:133.333\xC2\xB5s / Frequency:7.5kHz ");
    // One byte per register: a larger value is refused in the field.
    EXPECT_FALSE(Type(poPanel->GetRegisterField(1), "0x100"));
    EXPECT_FALSE(Type(poPanel->GetRegisterField(1), "-0x1"));
    // The refused texts left the earlier 0x3F in place.
    EXPECT_EQ(poPanel->GetRegister(1), 0x3F);

    ASSERT_TRUE(Type(poPanel->GetRegisterField(0), "0x01"));
    ASSERT_TRUE(Type(poPanel->GetRegisterField(1), "0xbd"));
    ASSERT_TRUE(Type(poPanel->GetRegisterField(2), "0x04"));
    // A user-defined rate packs the registers into one word: 0x01, 0xBD, 0x04 become 0x0101BD04,
    // with a top byte of 0x01 followed by CNF1, CNF2 and CNF3.
    EXPECT_EQ(poPanel->GetBaudrate(), 0x0101BD04u);
    Pick(poPanel->GetOperatingModeList(), 2);
    Click(poPanel->GetTerminationCheck());
    // With auto-apply on, ApplyToDevice copies every widget into the connection and sets bApply.
    poPanel->ApplyToDevice();
    const SDeviceGlobals oGlobals(oDevice);
    EXPECT_EQ(oGlobals.nBaudrate, 0x0101BD04u);
    EXPECT_EQ(oGlobals.nMode, 2);
    EXPECT_TRUE(oGlobals.bTermination);
    EXPECT_FALSE(oGlobals.bHighSpeed);
    EXPECT_FALSE(oGlobals.bTimestamp);
    EXPECT_TRUE(oGlobals.bApply);

    // StoreSettings writes the index to the application and the index and registers under
    // SETTINGS. The -1 defaults make a missing entry fail.
    poPanel->StoreSettings();
    EXPECT_EQ(App().m_nBaudrateIndex, 10);
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "BaudrateIndex", -1), 10);
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "MCPRegisterCNF1", -1), 0x01);
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "MCPRegisterCNF2", -1), 0xBD);
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "MCPRegisterCNF3", -1), 0x04);

    // Back to a list rate: the registers are kept but no longer used.
    Pick(poPanel->GetBaudrateList(), 7);
    EXPECT_FALSE(RegistersEnabled(poPanel));
    // List item 7 sends 500000.
    EXPECT_EQ(poPanel->GetBaudrate(), 500000u);
}

TEST_F(GlobalPanelTest, SetBaudrateSelectsTheItemOrDecodesTheRegisters)
{
    CCANGlobalSettings* poPanel = Panel();
    // 500000 matches list item 7 exactly, so that item is selected.
    poPanel->SetBaudrate(500000);
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 7);
    EXPECT_FALSE(RegistersEnabled(poPanel));

    // Auto-apply off: the registers are shown but stay disabled.
    poPanel->SetBaudrate(0x01031C05);
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 10);
    EXPECT_EQ(Text(poPanel->GetRegisterField(0)), "0x3");
    EXPECT_EQ(Text(poPanel->GetRegisterField(1)), "0x1c");
    EXPECT_EQ(Text(poPanel->GetRegisterField(2)), "0x5");
    EXPECT_FALSE(RegistersEnabled(poPanel));
    EXPECT_EQ(poPanel->GetBaudrate(), 0x01031C05u);

    Click(poPanel->GetAutoApplyCheck());
    poPanel->SetBaudrate(0x0101BD04);
    EXPECT_TRUE(RegistersEnabled(poPanel));
    EXPECT_EQ(Corvex(poPanel), "Tbit:4\xC2\xB5s / Frequency:250kHz ");

    // Neither a list rate nor a register coding: the selection stays.
    poPanel->SetBaudrate(33333);
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 10);
    // The register fields are disabled although item 10 stays selected, and GetBaudrate still
    // returns the last register word.
    EXPECT_FALSE(RegistersEnabled(poPanel));
    EXPECT_EQ(poPanel->GetBaudrate(), 0x0101BD04u);
}

TEST_F(GlobalPanelTest, StoredIndexOutsideTheListShowsTheRateThatIsSent)
{
    // One index past the last list item (10) and a negative one; both must show and send the
    // 250000 entry.
    const int32_t kIndices[] = {11, -1};
    for (int32_t nIndex : kIndices)
    {
        App().SetBaudrateIndex(nIndex);
        CCANGlobalSettings* poPanel = Panel();
        EXPECT_STREQ(poPanel->GetBaudrateList()->GetCurrentValue().text(), "250000") << nIndex;
        EXPECT_EQ(poPanel->GetBaudrate(), 250000u) << nIndex;
        poPanel->StoreSettings();
        // StoreSettings keeps the stored index as it was and does not write the fallback item.
        EXPECT_EQ(App().m_nBaudrateIndex, nIndex);
        // Deleted so the next pass builds a fresh panel in the same window from the new index.
        delete poPanel;
    }
}

TEST_F(GlobalPanelTest, EveryClickOnTheTimestampCheckReachesTheDialog)
{
    CCANGlobalSettings* poPanel = Panel();
    Click(poPanel->GetAutoApplyCheck());
    // Every click is forwarded to the switch, whether it turns the timestamp on or off; after two
    // clicks it is off again.
    Click(poPanel->GetTimestampCheck());
    EXPECT_EQ(oSwitch.m_nCalls, 1);
    Click(poPanel->GetTimestampCheck());
    EXPECT_EQ(oSwitch.m_nCalls, 2);
    EXPECT_FALSE(poPanel->IsTimestampOn());
}

TEST_F(GlobalPanelTest, TimestampChecksTheNetworkPanelsConfirmation)
{
    // The dialog's part, played by a switch over a real network panel.
    struct CNetworkSwitch : CConfirmationSwitch
    {
        CCANNetworkSettings* poNetwork = nullptr;
        void SetConfirmationOn() override { poNetwork->SetConfirmationOn(); }
    } oNetworkSwitch;
    // The network panel is built first in the same window and is reached only through the switch.
    oNetworkSwitch.poNetwork = new CCANNetworkSettings(&oDevice, poWindow);
    CCANGlobalSettings* poPanel = new CCANGlobalSettings(&oDevice, poWindow, &oNetworkSwitch);
    Show();
    Click(poPanel->GetAutoApplyCheck());
    Click(poPanel->GetTimestampCheck());
    EXPECT_TRUE(Checked(oNetworkSwitch.poNetwork->GetConfirmationCheck()));
    // The user clears the confirmation. The next timestamp click must set it again, even though
    // that click turns the timestamp off.
    Click(oNetworkSwitch.poNetwork->GetConfirmationCheck());
    Click(poPanel->GetTimestampCheck());
    EXPECT_TRUE(Checked(oNetworkSwitch.poNetwork->GetConfirmationCheck()));
}

TEST_F(GlobalPanelTest, AdminCANopenChoiceWaitsForTheOpenConnection)
{
    App().m_bAdmin = true;
    CCANGlobalSettings* poPanel = Panel();
    FXCheckButton* poSet = poPanel->GetSetCANopenCheck();
    FXCheckButton* poOn = poPanel->GetCANopenOnCheck();
    ASSERT_NE(poSet, nullptr);
    ASSERT_NE(poOn, nullptr);
    EXPECT_FALSE(Enabled(poOn));
    // While the set check is clear, nothing is queued in the connection.
    poPanel->ApplyToDevice();
    EXPECT_FALSE(oDevice.HasPendingCANopenMode());

    Click(poSet);
    EXPECT_TRUE(Enabled(poOn));
    Click(poOn);
    // The choice is only queued here; ApplyCANopenMode sends it once the connection is open.
    poPanel->ApplyToDevice();
    EXPECT_TRUE(oDevice.HasPendingCANopenMode());

    // What the dialog does once connected: the choice reaches the gateway.
    CCorvexSim oSim;
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.11.1", 0), 0);
    oDevice.Init("127.0.11.1", oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
    ASSERT_EQ(oDevice.Connect(), 0);
    EXPECT_EQ(oCAN.GetCANopen().GetMode(), 0);
    // Sends the queued choice: the gateway's mode goes from 0 to 1, and nothing is left pending.
    EXPECT_EQ(oDevice.ApplyCANopenMode(), 0);
    EXPECT_EQ(oCAN.GetCANopen().GetMode(), 1);
    EXPECT_FALSE(oDevice.HasPendingCANopenMode());

    // Clearing the set check disables the on/off check again.
    Click(poSet);
    EXPECT_FALSE(Enabled(poOn));
}

TEST_F(GlobalPanelTest, GermanPanelShowsGermanListsAndBitTiming)
{
    App().SetBaudrateIndex(10);
    App().SetMCPRegisterCNF1(0x01);
    App().SetMCPRegisterCNF2(0xBD);
    App().SetMCPRegisterCNF3(0x04);
    CTranslation oTranslation("Busvane");
    oTranslation.BindTextDomain("Busvane", BUSVANE_PROGRAM_DIR);
    ASSERT_EQ(oTranslation.SetLanguage("de"), 0);
    // Built while German is active, with English restored before Show. Item texts and the timing
    // display stay German, while the current value is the untranslated "user".
    CCANGlobalSettings* poPanel = new CCANGlobalSettings(&oDevice, poWindow, &oSwitch);
    oTranslation.SetLanguage("en");
    Show();
    EXPECT_STREQ(poPanel->GetBaudrateList()->getItemText(10).text(), "Benutzerdefiniert");
    EXPECT_STREQ(poPanel->GetBaudrateList()->GetCurrentValue().text(), "user");
    EXPECT_STREQ(poPanel->GetOperatingModeList()->getItemText(3).text(), "Konfiguration");
    EXPECT_EQ(Corvex(poPanel), "Tbit:4\xC2\xB5s / Frequenz:250kHz ");
    // The user-defined index with these registers sends 0x0101BD04, the same word as in
    // UserDefinedRateComesFromTheRegisters.
    EXPECT_EQ(poPanel->GetBaudrate(), 0x0101BD04u);
}

// An open connection to the stand-in gateway, each test on its own address.
struct GlobalPanelGatewayTest : GlobalPanelTest
{
    CCorvexSim oSim;
    // Must come after oSim, because it is built from it and members are built in declaration
    // order.
    CCorvexSimCAN oCAN{oSim};

    void Open(const char* pszAddress)
    {
        ASSERT_EQ(oSim.Start(pszAddress, 0), 0);
        oDevice.Init(pszAddress, oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        ASSERT_EQ(oDevice.Connect(), 0);
        // Routes the connection's messages to the fixture's oSink.
        oDevice.SetWindow(&oSink);
    }
    void TearDown() override
    {
        GlobalPanelTest::TearDown();
        oSim.Stop();
    }
};

TEST_F(GlobalPanelGatewayTest, OpenConnectionShowsItsGlobalsAndAsksForTheCANopenMode)
{
    App().m_bAdmin = true;
    Open("127.0.11.2");
    // A register coding with mode 3, termination and timestamp; the final true has the connection
    // send these values.
    oDevice.SetGlobals(0x01031C05, 3, true, false, true, true);
    ASSERT_EQ(oDevice.SetCANopenMode(true), 0);
    // GET_CONFIG is counted before the panel exists. Building the panel with admin rights on an
    // open connection must ask the gateway for its CANopen mode exactly once.
    const uint64_t nBefore = oSim.GetLog().GetRequests(CCorvexSimCANopen::GET_CONFIG).size();
    CCANGlobalSettings* poPanel = Panel();
    EXPECT_EQ(oSim.GetLog().GetRequests(CCorvexSimCANopen::GET_CONFIG).size(), nBefore + 1);
    EXPECT_TRUE(Checked(poPanel->GetAutoApplyCheck()));
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 10);
    EXPECT_EQ(Text(poPanel->GetRegisterField(1)), "0x1c");
    EXPECT_TRUE(RegistersEnabled(poPanel));
    EXPECT_EQ(poPanel->GetOperatingModeList()->getCurrentItem(), 3);
    EXPECT_TRUE(Checked(poPanel->GetTerminationCheck()));
    EXPECT_FALSE(Checked(poPanel->GetHighSpeedCheck()));
    EXPECT_TRUE(Checked(poPanel->GetTimestampCheck()));
    EXPECT_TRUE(Enabled(poPanel->GetTimestampCheck()));
    EXPECT_TRUE(Checked(poPanel->GetSetCANopenCheck()));
    EXPECT_TRUE(Enabled(poPanel->GetCANopenOnCheck()));
    EXPECT_TRUE(Checked(poPanel->GetCANopenOnCheck()));
    // No error dialog appeared while the panel was built.
    EXPECT_TRUE(oModals.m_vSeen.empty());
}

TEST_F(GlobalPanelGatewayTest, ApplySendsAtOnceEvenWithAutoApplyOff)
{
    Open("127.0.11.3");
    oDevice.SetGlobals(500000, 0, false, false, false, false);
    CCANGlobalSettings* poPanel = Panel();
    EXPECT_FALSE(Checked(poPanel->GetAutoApplyCheck()));
    EXPECT_FALSE(Enabled(poPanel->GetBaudrateList()));
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 7);
    // setCheck changes only the widget and sends no command, so only Apply carries the value to
    // the gateway.
    poPanel->GetHighSpeedCheck()->setCheck(TRUE);
    // Apply sends at once even with auto-apply off. The connection takes the high-speed flag but
    // keeps bApply false.
    EXPECT_EQ(Command(poPanel, CCANGlobalSettings::ID_APPLY), 1);
    const CCorvexSimCANGlobals oSent = oCAN.GetGlobals();
    EXPECT_EQ(oSent.m_nBaudrate, 500000u);
    EXPECT_TRUE(oSent.m_bHighSpeed);
    EXPECT_FALSE(oSent.m_bTerminated);
    const SDeviceGlobals oGlobals(oDevice);
    EXPECT_TRUE(oGlobals.bHighSpeed);
    EXPECT_FALSE(oGlobals.bApply);
    EXPECT_TRUE(oModals.m_vSeen.empty());
}

TEST_F(GlobalPanelGatewayTest, RefusedApplyShowsTheErrorAndTheConnectionKeepsTheValues)
{
    Open("127.0.11.4");
    CCANGlobalSettings* poPanel = Panel();
    poPanel->SetBaudrate(800000);
    oSim.SetFault(CCorvexSimCAN::SET_GLOBALS, CCorvexSimFault::ReturnByte(0x24));
    Command(poPanel, CCANGlobalSettings::ID_APPLY);
    ASSERT_EQ(oModals.m_vSeen.size(), 1u);
    EXPECT_EQ(oModals.m_vSeen[0].strTitle, "Error");
    EXPECT_TRUE(oModals.m_vSeen[0].Shows(oDevice.GetErrorText(0x224)));
    // The value written into the connection before the refused send stays there.
    EXPECT_EQ(SDeviceGlobals(oDevice).nBaudrate, 800000u);
}

TEST_F(GlobalPanelGatewayTest, RetrieveShowsTheGatewaysGlobalsWithoutTouchingTheConnection)
{
    Open("127.0.11.5");
    oDevice.SetGlobals(125000, 0, false, false, false, false);
    CCANGlobalSettings* poPanel = Panel();
    CCorvexSimCANGlobals oGlobals;
    oGlobals.m_nBaudrate = 0x0101BD04;
    oGlobals.m_nMode = 1;
    oGlobals.m_bTerminated = true;
    oGlobals.m_bHighSpeed = true;
    oGlobals.m_bTimestampOn = true;
    oCAN.SetGlobals(oGlobals);
    // Retrieve copies the gateway's globals into the widgets; Refresh then runs the update pass.
    EXPECT_EQ(Command(poPanel, CCANGlobalSettings::ID_RETRIEVE), 1);
    Refresh();
    EXPECT_TRUE(oModals.m_vSeen.empty());
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 10);
    // 0x0101BD04 from the gateway selects item 10, and its registers give 4 µs / 250 kHz.
    EXPECT_EQ(Corvex(poPanel), "Tbit:4\xC2\xB5s / Frequency:250kHz ");
    EXPECT_EQ(poPanel->GetOperatingMode(), 1);
    EXPECT_EQ(poPanel->GetOperatingModeList()->getCurrentItem(), 1);
    EXPECT_TRUE(poPanel->IsTerminationOn());
    EXPECT_TRUE(poPanel->IsHighSpeedOn());
    EXPECT_TRUE(poPanel->IsTimestampOn());
    // Auto-apply stays off, the connection keeps its values.
    EXPECT_FALSE(Checked(poPanel->GetAutoApplyCheck()));
    EXPECT_FALSE(RegistersEnabled(poPanel));
    const SDeviceGlobals oKept(oDevice);
    EXPECT_EQ(oKept.nBaudrate, 125000u);
    EXPECT_FALSE(oKept.bTermination);
}

TEST_F(GlobalPanelGatewayTest, RetrievedUndefinedModeIsReportedAndTheRestTaken)
{
    Open("127.0.11.6");
    CCANGlobalSettings* poPanel = Panel();
    CCorvexSimCANGlobals oGlobals;
    oGlobals.m_nBaudrate = 1000000;
    // Mode 7 is not in the mode list. The panel reports it and uses mode 0, but takes the rate and
    // flags.
    oGlobals.m_nMode = 7;
    oGlobals.m_bHighSpeed = true;
    oCAN.SetGlobals(oGlobals);
    Command(poPanel, CCANGlobalSettings::ID_RETRIEVE);
    ASSERT_EQ(oModals.m_vSeen.size(), 1u);
    EXPECT_EQ(oModals.m_vSeen[0].strTitle, "Error");
    EXPECT_TRUE(oModals.m_vSeen[0].Shows("Received undefined operating mode."));
    EXPECT_EQ(poPanel->GetOperatingMode(), 0);
    // 1000000 is list item 9, taken despite the bad mode.
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 9);
    EXPECT_TRUE(poPanel->IsHighSpeedOn());
}

TEST_F(GlobalPanelGatewayTest, FailedRetrieveChangesNothing)
{
    Open("127.0.11.7");
    oDevice.SetGlobals(20000, 2, true, false, false, true);
    CCANGlobalSettings* poPanel = Panel();
    // Byte 0xFF from GET_GLOBALS yields error code 0x2FF.
    oSim.SetFault(CCorvexSimCAN::GET_GLOBALS, CCorvexSimFault::ReturnByte(0xFF));
    Command(poPanel, CCANGlobalSettings::ID_RETRIEVE);
    ASSERT_EQ(oModals.m_vSeen.size(), 1u);
    EXPECT_EQ(oModals.m_vSeen[0].strTitle, "Error");
    EXPECT_TRUE(oModals.m_vSeen[0].Shows(oDevice.GetErrorText(0x2FF)));
    // Item 1 is 20000, the connection's rate, untouched by the failed read.
    EXPECT_EQ(poPanel->GetBaudrateList()->getCurrentItem(), 1);
    EXPECT_EQ(poPanel->GetOperatingMode(), 2);
    EXPECT_TRUE(poPanel->IsTerminationOn());
}
}
