// The network, filter and window settings panels on a real display: what
// they show for a new and for an open connection, what they put into the
// connection and what they store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fxlistboxex.h"
#include "fxtextfieldwb.h"
#include "ludpath.h"
#include "panelfixture.h"
#include "programmerinfo.h"

using namespace FX;

namespace
{
// Fixture for the network panel, built on the shared panel window and the connection oDevice that
// PanelTest provides.
struct NetworkPanelTest : PanelTest
{

    // Builds the panel as a child of the fixture window for oDevice and shows it, so its widgets
    // are realized before a test reads or clicks them; tests that need a second panel delete the
    // first.
    CCANNetworkSettings* Panel()
    {
        CCANNetworkSettings* poPanel = new CCANNetworkSettings(&oDevice, poWindow);
        Show();
        return poPanel;
    }
};

// The stored port picks the list row only when it is one of the offered ports; otherwise row 0
// (port 5001) is shown, and accepting stores the port of the shown row.
TEST_F(NetworkPanelTest, NewConnectionSelectsTheStoredPortAndStoresTheSelectedOne)
{
    struct Case
    {
        int32_t nStored;
        FXint nIndex;
        uint16_t nPort;
    };
    // Each case is {stored, row, port}. The cases show row n standing for port 5001 + 100·n (row 3
    // is 5301, row 7 is 5701); 1234 is not offered, so it falls back to row 0 and 5001 is what
    // gets applied and stored.
    const Case kCases[] = {{5301, 3, 5301}, {1234, 0, 5001}, {5701, 7, 5701}, {5001, 0, 5001}};
    for (const Case& c : kCases)
    {
        App().SetPort(c.nStored);
        // No window is set on the connection, so the panel treats it as a new one; the
        // open-connection test below calls SetWindow to get the other behaviour.
        oDevice.Init("192.168.1.40", 5001, CLudTCPIPBase::SOCKET_TCP);
        CCANNetworkSettings* poPanel = Panel();
        EXPECT_EQ(poPanel->GetPortIndex(), c.nIndex) << c.nStored;
        EXPECT_EQ(poPanel->GetPortList()->getCurrentItem(), c.nIndex) << c.nStored;
        EXPECT_STREQ(poPanel->GetAddressField()->getText().text(), "192.168.1.40");
        EXPECT_TRUE(Enabled(poPanel->GetAddressField()));
        EXPECT_TRUE(Enabled(poPanel->GetPortList()));
        EXPECT_FALSE(Checked(poPanel->GetConfirmationCheck()));
        EXPECT_FALSE(Checked(poPanel->GetTransmitOnlyCheck()));
        // Without admin rights the protocol list is not created at all, so the getter returns
        // null.
        EXPECT_EQ(poPanel->GetProtocolList(), nullptr);

        // Both boxes are unchecked: confirmation off gives GetConfirmData false, and transmit-only
        // off leaves monitoring on.
        poPanel->ApplyToDevice();
        EXPECT_EQ(oDevice.GetHost(), "192.168.1.40");
        EXPECT_EQ(oDevice.GetPort(), c.nPort);
        EXPECT_EQ(oDevice.GetSocketType(), CLudTCPIPBase::SOCKET_TCP);
        EXPECT_FALSE(oDevice.GetConfirmData());
        EXPECT_TRUE(oDevice.GetMonitor());
        // Storing writes the port both to the application member and to the registry entry
        // SETTINGS/port; the default of 0 makes a missing entry fail the check.
        poPanel->StoreSettings();
        EXPECT_EQ(App().m_nPort, c.nPort);
        EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "port", 0), c.nPort);
        EXPECT_EQ(App().m_strIPAddress, "192.168.1.40");
        // Each case gets a fresh panel, so no row selection carries over to the next stored port.
        delete poPanel;
    }
}

// Everything edited on a new connection reaches it: typed address, row 5 (port 5501), confirmation
// on and transmit-only on.
TEST_F(NetworkPanelTest, EditedAddressAndPortReachTheNewConnection)
{
    oDevice.Init("127.0.0.1", 5001, CLudTCPIPBase::SOCKET_TCP);
    CCANNetworkSettings* poPanel = Panel();
    // Type reports whether the field accepted the text; a refused address would leave the old one
    // and make the later checks meaningless.
    ASSERT_TRUE(Type(poPanel->GetAddressField(), "10.0.0.7"));
    Pick(poPanel->GetPortList(), 5);
    Click(poPanel->GetConfirmationCheck());
    Click(poPanel->GetTransmitOnlyCheck());
    poPanel->ApplyToDevice();
    EXPECT_EQ(oDevice.GetHost(), "10.0.0.7");
    EXPECT_EQ(oDevice.GetPort(), 5501);
    EXPECT_TRUE(oDevice.GetConfirmData());
    // Transmit-only: the gateway sends no data indications.
    EXPECT_FALSE(oDevice.GetMonitor());
    poPanel->StoreSettings();
    EXPECT_EQ(App().m_strIPAddress, "10.0.0.7");
    EXPECT_EQ(App().m_nPort, 5501);
    // The address is also written to the registry as SETTINGS/ipaddress, not only to the
    // application member.
    EXPECT_STREQ(App().reg().readStringEntry("SETTINGS", "ipaddress", ""), "10.0.0.7");
}

// With admin rights a protocol list with two rows appears; row 0 has the value "1" and is selected
// for a TCP connection, and row 1 selects UDP.
TEST_F(NetworkPanelTest, AdminChoosesTheProtocol)
{
    App().m_bAdmin = true;
    oDevice.Init("127.0.0.1", 5001, CLudTCPIPBase::SOCKET_TCP);
    CCANNetworkSettings* poPanel = Panel();
    FXListBoxEx* poProtocol = poPanel->GetProtocolList();
    ASSERT_NE(poProtocol, nullptr);
    EXPECT_EQ(poProtocol->getNumItems(), 2);
    EXPECT_STREQ(poProtocol->GetCurrentValue().text(), "1");
    Pick(poProtocol, 1);
    EXPECT_EQ(poPanel->GetSocketType(), CLudTCPIPBase::SOCKET_UDP);
    poPanel->ApplyToDevice();
    EXPECT_EQ(oDevice.GetSocketType(), CLudTCPIPBase::SOCKET_UDP);
}

// An open connection (window set) shows its own port 5401 at row 4 rather than the stored 5101,
// and shows its confirmation and monitoring state: monitoring off appears as transmit-only
// checked.
TEST_F(NetworkPanelTest, OpenConnectionShowsItsOwnPortAndKeepsItsAddress)
{
    App().m_bAdmin = true;
    App().SetPort(5101);
    oDevice.Init("10.1.2.3", 5401, CLudTCPIPBase::SOCKET_TCP);
    oDevice.SetConfirmData(true);
    oDevice.SetMonitor(false);
    oDevice.SetWindow(&oSink);
    CCANNetworkSettings* poPanel = Panel();
    EXPECT_EQ(poPanel->GetPortIndex(), 4);
    EXPECT_EQ(poPanel->GetPortList()->getCurrentItem(), 4);
    EXPECT_FALSE(Enabled(poPanel->GetAddressField()));
    EXPECT_FALSE(Enabled(poPanel->GetPortList()));
    EXPECT_TRUE(Checked(poPanel->GetConfirmationCheck()));
    EXPECT_TRUE(Checked(poPanel->GetTransmitOnlyCheck()));

    // Even a changed port row or protocol leaves the open connection's address alone.
    Pick(poPanel->GetPortList(), 7);
    // Port row 7 and the UDP protocol are picked, yet host, port and socket type stay as opened;
    // only the two checkboxes, which were toggled, change the connection.
    Pick(poPanel->GetProtocolList(), 1);
    Click(poPanel->GetConfirmationCheck());
    Click(poPanel->GetTransmitOnlyCheck());
    poPanel->ApplyToDevice();
    EXPECT_EQ(oDevice.GetHost(), "10.1.2.3");
    EXPECT_EQ(oDevice.GetPort(), 5401);
    EXPECT_EQ(oDevice.GetSocketType(), CLudTCPIPBase::SOCKET_TCP);
    EXPECT_FALSE(oDevice.GetConfirmData());
    EXPECT_TRUE(oDevice.GetMonitor());
    delete poPanel;

    // Accepting stores the connection's port, not the one stored before.
    poPanel = Panel();
    poPanel->StoreSettings();
    EXPECT_EQ(App().m_nPort, 5401);
}

// SetConfirmationOn only ever checks the box, so calling it twice leaves it checked; a user click
// still clears it, and ApplyToDevice follows the box, not the call.
TEST_F(NetworkPanelTest, SetConfirmationOnChecksTheBoxAndTheUserCanClearIt)
{
    oDevice.Init("127.0.0.1", 5001, CLudTCPIPBase::SOCKET_TCP);
    CCANNetworkSettings* poPanel = Panel();
    poPanel->SetConfirmationOn();
    EXPECT_TRUE(Checked(poPanel->GetConfirmationCheck()));
    poPanel->SetConfirmationOn();
    EXPECT_TRUE(Checked(poPanel->GetConfirmationCheck()));
    Click(poPanel->GetConfirmationCheck());
    poPanel->ApplyToDevice();
    EXPECT_FALSE(oDevice.GetConfirmData());
}

// Fixture for the filter panel; nKind selects the mask page or the range page, and each page edits
// eight fields that form four pairs.
struct FilterPanelTest : PanelTest
{

    CCANFilterSettings* Panel(FXint nKind)
    {
        CCANFilterSettings* poPanel = new CCANFilterSettings(&oDevice, nKind, poWindow);
        Show();
        return poPanel;
    }
};

// The eight stored mask values appear as lowercase hex with a 0x prefix. 0xFFFFFFFF is stored as a
// signed int32 and read back unsigned, so it shows in full.
TEST_F(FilterPanelTest, NewConnectionShowsTheStoredFiltersInHex)
{
    const int32_t anMask[8] = {0x7F0, 0x123, 0, 0, static_cast<int32_t>(0xFFFFFFFF), 0x55, 0x1FFFFFFF, 0};
    App().SetFilters(anMask, CCANFilterRules::KIND_MASK);
    CCANFilterSettings* poPanel = Panel(CCANFilterRules::KIND_MASK);
    const char* const kShown[8] = {"0x7f0", "0x123", "0x0", "0x0", "0xffffffff", "0x55", "0x1fffffff", "0x0"};
    for (FXint n = 0; n < 8; ++n)
    {
        EXPECT_EQ(poPanel->GetValue(n), static_cast<FXuint>(anMask[n])) << n;
        EXPECT_EQ(Text(poPanel->GetField(n)), kShown[n]) << n;
    }
    // Nothing was stored for ranges, so each of the four from/till pairs shows the neutral range
    // 0x0 to 0x1fffffff.
    CCANFilterSettings* poRange = Panel(CCANFilterRules::KIND_RANGE);
    for (FXint i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Text(poRange->GetField(2 * i)), "0x0");
        EXPECT_EQ(Text(poRange->GetField(2 * i + 1)), "0x1fffffff");
    }
}

// On the mask page, field 2·i is the mask and field 2·i+1 the value of entry i. For example, value
// 0x123 under mask 0x7F0 becomes 0x123 & 0x7F0 = 0x120, both in the connection and in the store.
TEST_F(FilterPanelTest, MaskPageMasksItsValuesIntoTheConnectionAndTheStore)
{
    CCANFilterSettings* poPanel = Panel(CCANFilterRules::KIND_MASK);
    ASSERT_TRUE(Type(poPanel->GetField(0), "0x7F0"));
    ASSERT_TRUE(Type(poPanel->GetField(1), "0x123"));
    ASSERT_TRUE(Type(poPanel->GetField(6), "0xffffffff"));
    ASSERT_TRUE(Type(poPanel->GetField(7), "0x80000001"));
    poPanel->ApplyToDevice();
    const CCANFilterEntry* paoEntries = oDevice.GetFilters();
    EXPECT_EQ(paoEntries[0].m_nFirst, 0x7F0u);
    EXPECT_EQ(paoEntries[0].m_nSecond, 0x120u);
    // Fields 6 and 7 belong to entry 3; under the all-ones mask the value 0x80000001 passes
    // through unchanged.
    EXPECT_EQ(paoEntries[3].m_nFirst, 0xFFFFFFFFu);
    EXPECT_EQ(paoEntries[3].m_nSecond, 0x80000001u);
    // The range entries stay as they were.
    EXPECT_EQ(paoEntries[4].m_nSecond, 0x1FFFFFFFu);
    poPanel->StoreSettings();
    // Registry keys count from 1, so FilterMaskMask1 and FilterMaskValue1 hold entry 0 and
    // FilterMaskValue4 holds entry 3.
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "FilterMaskMask1", -1), 0x7F0);
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "FilterMaskValue1", -1), 0x120);
    // The registry keeps signed ints, so the unsigned value is compared through a cast.
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "FilterMaskValue4", -1), static_cast<int32_t>(0x80000001));
    // The range keys are not touched by the mask page.
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "FilterRangeTill1", -1), 0x1FFFFFFF);
}

// The range page fills entries 4 to 7 with no masking. Its first pair lands in entry 4 exactly as
// typed, even with from 0x200 above till 0x100, while entry 5 keeps its neutral till and entry 0
// stays untouched.
TEST_F(FilterPanelTest, RangePageIsAppliedUnmaskedToTheUpperEntries)
{
    CCANFilterSettings* poPanel = Panel(CCANFilterRules::KIND_RANGE);
    ASSERT_TRUE(Type(poPanel->GetField(0), "0x200"));
    ASSERT_TRUE(Type(poPanel->GetField(1), "0x100"));
    poPanel->ApplyToDevice();
    const CCANFilterEntry* paoEntries = oDevice.GetFilters();
    EXPECT_EQ(paoEntries[4].m_nFirst, 0x200u);
    EXPECT_EQ(paoEntries[4].m_nSecond, 0x100u);
    EXPECT_EQ(paoEntries[5].m_nSecond, 0x1FFFFFFFu);
    EXPECT_EQ(paoEntries[0].m_nFirst, 0u);
    poPanel->StoreSettings();
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "FilterRangeFrom1", -1), 0x200);
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "FilterRangeTill1", -1), 0x100);
}

// Values 1 to 8 are stored for both kinds; the clear command, which the panel reports as handled,
// resets only the page it is sent to, each to the neutral values of its kind.
TEST_F(FilterPanelTest, ClearFilterShowsTheNeutralValuesOfItsKind)
{
    const int32_t anValues[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    App().SetFilters(anValues, CCANFilterRules::KIND_MASK);
    App().SetFilters(anValues, CCANFilterRules::KIND_RANGE);
    CCANFilterSettings* poMask = Panel(CCANFilterRules::KIND_MASK);
    CCANFilterSettings* poRange = Panel(CCANFilterRules::KIND_RANGE);
    EXPECT_EQ(Command(poMask, CCANFilterSettings::ID_CLEARFILTER), 1);
    EXPECT_EQ(Command(poRange, CCANFilterSettings::ID_CLEARFILTER), 1);
    Refresh();
    for (FXint i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Text(poMask->GetField(2 * i)), "0x0");
        EXPECT_EQ(Text(poMask->GetField(2 * i + 1)), "0x0");
        EXPECT_EQ(Text(poRange->GetField(2 * i)), "0x0");
        EXPECT_EQ(Text(poRange->GetField(2 * i + 1)), "0x1fffffff");
    }
    // Only the page changed: nothing was stored.
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "FilterRangeTill1", -1), 2);
}

// An open connection's own entries win over the stored filters: the mask page reads entries 0 to 3
// and the range page reads entries 4 to 7, which is why the range values start at 0x104 and 0x204.
TEST_F(FilterPanelTest, OpenConnectionShowsItsOwnEntries)
{
    const int32_t anStored[8] = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44};
    App().SetFilters(anStored, CCANFilterRules::KIND_MASK);
    CCANFilterEntry* paoEntries = oDevice.GetFilters();
    for (int i = 0; i < 8; ++i)
    {
        paoEntries[i].m_nFirst = 0x100 + i;
        paoEntries[i].m_nSecond = 0x200 + i;
    }
    oDevice.SetWindow(&oSink);
    CCANFilterSettings* poMask = Panel(CCANFilterRules::KIND_MASK);
    CCANFilterSettings* poRange = Panel(CCANFilterRules::KIND_RANGE);
    for (FXint i = 0; i < 4; ++i)
    {
        EXPECT_EQ(poMask->GetValue(2 * i), 0x100u + i);
        EXPECT_EQ(poMask->GetValue(2 * i + 1), 0x200u + i);
        EXPECT_EQ(poRange->GetValue(2 * i), 0x104u + i);
        EXPECT_EQ(poRange->GetValue(2 * i + 1), 0x204u + i);
    }
}

// The fields accept only unsigned hex that fits 32 bits. Anything too wide, negative or with a
// non-hex digit is refused, and the last accepted value, 0xFFFFFFFF, remains.
TEST_F(FilterPanelTest, FieldsTakeUnsignedHexWordsOnly)
{
    CCANFilterSettings* poPanel = Panel(CCANFilterRules::KIND_RANGE);
    FXTextFieldWB* poField = poPanel->GetField(0);
    EXPECT_TRUE(Type(poField, "0xffffffff"));
    EXPECT_EQ(poPanel->GetValue(0), 0xFFFFFFFFu);
    EXPECT_FALSE(Type(poField, "0x100000000"));
    EXPECT_FALSE(Type(poField, "-1"));
    EXPECT_FALSE(Type(poField, "0x12g"));
    EXPECT_EQ(poPanel->GetValue(0), 0xFFFFFFFFu);
}

// Fixture for the window panel. The panel's script folder points at a temporary directory during
// each test and is reset afterwards, so scripts never leak between tests.
struct WindowPanelTest : PanelTest
{
    CFileTestDir oScripts;

    void SetUp() override
    {
        PanelTest::SetUp();
        CCANWindowSettings::SetScriptDirectory(oScripts.Path() + "/");
    }
    void TearDown() override
    {
        CCANWindowSettings::SetScriptDirectory("");
        PanelTest::TearDown();
    }
    CCANWindowSettings* Panel()
    {
        CCANWindowSettings* poPanel = new CCANWindowSettings(&oDevice, poWindow);
        Show();
        return poPanel;
    }
    // Creates a small script file under the given subfolder of that directory, such as
    // lua/interpret or lua/send.
    void AddScript(const std::string& strFolder, const std::string& strName)
    {
        CFileTestDir::Write(oScripts.Path(strFolder + "/" + strName), "-- script\n");
    }
};

// With nothing stored, the panel shows 10000 lines, every line, view mode 0 and Busvane.dat in the
// module directory. File writing is off, so the send and receive checks are checked but disabled,
// as are the file label and its button.
TEST_F(WindowPanelTest, FirstStartShowsTheDefaults)
{
    CCANWindowSettings* poPanel = Panel();
    EXPECT_EQ(Text(poPanel->GetMaxLinesField()), "10000");
    EXPECT_EQ(Text(poPanel->GetEveryNthField()), "1");
    EXPECT_EQ(poPanel->GetViewModeList()->getCurrentItem(), 0);
    EXPECT_EQ(Text(poPanel->GetDataFileLabel()), GetModuleDirectory() + "Busvane.dat");
    EXPECT_FALSE(Checked(poPanel->GetWriteFileCheck()));
    EXPECT_TRUE(Checked(poPanel->GetSendCheck()));
    EXPECT_TRUE(Checked(poPanel->GetReceiveCheck()));
    for (FXWindow* poWidget : {static_cast<FXWindow*>(poPanel->GetSendCheck()),
                               static_cast<FXWindow*>(poPanel->GetReceiveCheck()),
                               static_cast<FXWindow*>(poPanel->GetDataFileLabel()),
                               static_cast<FXWindow*>(poPanel->GetChangePathButton())})
    {
        EXPECT_FALSE(Enabled(poWidget));
    }
    // No scripts: both Lua functions are off and cannot be switched on.
    EXPECT_FALSE(Enabled(poPanel->GetUseInterpreterCheck()));
    EXPECT_FALSE(Enabled(poPanel->GetUseSendCheck()));
    EXPECT_FALSE(Enabled(poPanel->GetInterpreterList()));

    // ApplyToDevice copies those defaults into the connection unchanged, with logging and the Lua
    // interpreter off.
    poPanel->ApplyToDevice();
    EXPECT_EQ(oDevice.GetMaxLines(), 10000);
    EXPECT_EQ(oDevice.GetShowEveryNth(), 1);
    EXPECT_FALSE(oDevice.IsLogOn());
    EXPECT_EQ(oDevice.GetLogFileName(), GetModuleDirectory() + "Busvane.dat");
    EXPECT_FALSE(oDevice.IsLuaInterpreterOn());
    EXPECT_EQ(oDevice.GetViewMode(), 0);
}

// Both count fields take decimal digits only, up to 65535: signs, blanks, hex and 65536 are
// refused and leave the value as it was.
TEST_F(WindowPanelTest, CountFieldsTakeDigitsOnlyAndEveryNthZeroReachesTheConnectionAsOne)
{
    CCANWindowSettings* poPanel = Panel();
    const char* const kRefused[] = {"12a", "-1", "+1", " 5", "65536", "0x10"};
    for (const char* pszText : kRefused)
    {
        EXPECT_FALSE(Type(poPanel->GetEveryNthField(), pszText)) << pszText;
        EXPECT_FALSE(Type(poPanel->GetMaxLinesField(), pszText)) << pszText;
    }
    EXPECT_EQ(poPanel->GetEveryNth(), 1);
    ASSERT_TRUE(Type(poPanel->GetEveryNthField(), "0"));
    ASSERT_TRUE(Type(poPanel->GetMaxLinesField(), "0"));
    // The field accepts 0 for every-nth, and the panel reports 0, but the connection receives 1. A
    // max-lines count of 0, on the other hand, is passed through as 0.
    EXPECT_EQ(poPanel->GetEveryNth(), 0);
    poPanel->ApplyToDevice();
    EXPECT_EQ(oDevice.GetShowEveryNth(), 1);
    EXPECT_EQ(oDevice.GetMaxLines(), 0);

    ASSERT_TRUE(Type(poPanel->GetEveryNthField(), "65535"));
    ASSERT_TRUE(Type(poPanel->GetMaxLinesField(), "250"));
    poPanel->ApplyToDevice();
    EXPECT_EQ(oDevice.GetShowEveryNth(), 65535);
    EXPECT_EQ(oDevice.GetMaxLines(), 250);
}

// Checking write-to-file enables the four file widgets. With send then unchecked, applying logs
// only received traffic, creates the data file and shows no box.
TEST_F(WindowPanelTest, WriteFileCheckSwitchesTheFileWidgetsAndTheDataFile)
{
    CFileTestDir oData;
    App().SetDataFile(oData.Path("traffic.dat").c_str());
    CCANWindowSettings* poPanel = Panel();
    EXPECT_EQ(Text(poPanel->GetDataFileLabel()), oData.Path("traffic.dat"));
    Click(poPanel->GetWriteFileCheck());
    EXPECT_TRUE(Enabled(poPanel->GetSendCheck()));
    EXPECT_TRUE(Enabled(poPanel->GetReceiveCheck()));
    EXPECT_TRUE(Enabled(poPanel->GetDataFileLabel()));
    EXPECT_TRUE(Enabled(poPanel->GetChangePathButton()));
    Click(poPanel->GetSendCheck());
    poPanel->ApplyToDevice();
    EXPECT_TRUE(oDevice.IsLogOn());
    EXPECT_FALSE(oDevice.IsLogSent());
    EXPECT_TRUE(oDevice.IsLogReceived());
    EXPECT_TRUE(std::filesystem::exists(oData.Path("traffic.dat")));
    EXPECT_TRUE(oModals.m_vSeen.empty());

    // Unchecking disables the widgets again, and the next apply switches logging off.
    Click(poPanel->GetWriteFileCheck());
    EXPECT_FALSE(Enabled(poPanel->GetSendCheck()));
    EXPECT_FALSE(Enabled(poPanel->GetChangePathButton()));
    poPanel->ApplyToDevice();
    EXPECT_FALSE(oDevice.IsLogOn());
}

// The data file's folder does not exist, so applying cannot open it: one Error box names the path
// and the system error text, and logging stays off.
TEST_F(WindowPanelTest, DataFileThatCannotBeOpenedIsReportedAndLoggingStaysOff)
{
    CFileTestDir oData;
    const std::string strFile = oData.Path("missing-folder/traffic.dat");
    App().SetDataFile(strFile.c_str());
    CCANWindowSettings* poPanel = Panel();
    Click(poPanel->GetWriteFileCheck());
    poPanel->ApplyToDevice();
    EXPECT_FALSE(oDevice.IsLogOn());
    ASSERT_EQ(oModals.m_vSeen.size(), 1u);
    EXPECT_EQ(oModals.m_vSeen[0].strTitle, "Error");
    EXPECT_TRUE(oModals.m_vSeen[0].Shows(strFile));
    EXPECT_TRUE(oModals.m_vSeen[0].Shows("No such file or directory"));
}

// The modal driver's Then handler serves the next dialog: it checks that it is a file dialog,
// records where it started and accepts a new name.
TEST_F(WindowPanelTest, ChangePathStartsAtTheStoredFileAndTakesTheChosenOne)
{
    CFileTestDir oData;
    App().SetDataFile(oData.Path("stored.dat").c_str());
    CCANWindowSettings* poPanel = Panel();
    std::string strStartedAt;
    oModals.Then([&](FXTopWindow* poDialog) {
        FXFileDialog* poFiles = dynamic_cast<FXFileDialog*>(poDialog);
        ASSERT_NE(poFiles, nullptr);
        strStartedAt = poFiles->getFilename().text();
        poFiles->setFilename(oData.Path("chosen.dat").c_str());
        poFiles->handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    });
    Command(poPanel, CCANWindowSettings::ID_CHANGEPATH);
    ASSERT_EQ(oModals.m_vSeen.size(), 1u);
    EXPECT_EQ(oModals.m_vSeen[0].strTitle, "Save data as");
    EXPECT_EQ(strStartedAt, oData.Path("stored.dat"));
    // The chosen file reaches the panel and its label at once, but the application keeps the
    // stored one until the panel is stored.
    EXPECT_EQ(std::string(poPanel->GetDataFile().text()), oData.Path("chosen.dat"));
    EXPECT_EQ(Text(poPanel->GetDataFileLabel()), oData.Path("chosen.dat"));
    // Nothing is stored until the dialog is accepted.
    EXPECT_EQ(App().m_strDataFile, oData.Path("stored.dat"));

    // Cancelled (the driver's default): the file stays.
    Command(poPanel, CCANWindowSettings::ID_CHANGEPATH);
    ASSERT_EQ(oModals.m_vSeen.size(), 2u);
    EXPECT_EQ(std::string(poPanel->GetDataFile().text()), oData.Path("chosen.dat"));
    poPanel->ApplyToDevice();
    poPanel->StoreSettings();
    EXPECT_EQ(App().m_strDataFile, oData.Path("chosen.dat"));
}

// readme.txt is left out while filter.lua.bak is kept, and the list is sorted by name (a, b,
// filter), so the stored filter.lua.bak sits in row 2 and is selected.
TEST_F(WindowPanelTest, ScriptListsOfferTheScriptFilesAndSelectTheStoredOne)
{
    AddScript("lua/interpret", "b.lua");
    AddScript("lua/interpret", "a.lua");
    AddScript("lua/interpret", "filter.lua.bak");
    AddScript("lua/interpret", "readme.txt");
    App().SetLuaInterpreter("filter.lua.bak");
    App().SetUseLuaInterpreter(true);
    CCANWindowSettings* poPanel = Panel();
    FXListBoxEx* poList = poPanel->GetInterpreterList();
    ASSERT_EQ(poList->getNumItems(), 3);
    EXPECT_STREQ(poList->getItemText(0).text(), "a.lua");
    EXPECT_STREQ(poList->getItemText(2).text(), "filter.lua.bak");
    EXPECT_STREQ(poList->GetCurrentValue().text(), "filter.lua.bak");
    EXPECT_TRUE(Enabled(poList));
    EXPECT_TRUE(Checked(poPanel->GetUseInterpreterCheck()));
    // No send scripts: that function is off and its name empty.
    EXPECT_FALSE(Enabled(poPanel->GetUseSendCheck()));
    EXPECT_STREQ(poPanel->GetSendScript().text(), "");

    // Row 1 is b.lua. Turning the check off disables the list and turning it on enables it again,
    // keeping the pick, which is then applied and stored.
    Pick(poList, 1);
    EXPECT_STREQ(poPanel->GetInterpreterScript().text(), "b.lua");
    Click(poPanel->GetUseInterpreterCheck());
    EXPECT_FALSE(Enabled(poList));
    Click(poPanel->GetUseInterpreterCheck());
    poPanel->ApplyToDevice();
    EXPECT_TRUE(oDevice.IsLuaInterpreterOn());
    EXPECT_EQ(oDevice.GetLuaInterpreterScript(), "b.lua");
    EXPECT_FALSE(oDevice.IsLuaSendOn());
    poPanel->StoreSettings();
    EXPECT_EQ(App().m_strLuaInterpreter, "b.lua");
    EXPECT_TRUE(App().m_bUseLuaInterpreter);
    EXPECT_FALSE(App().m_bUseLuaSend);
    EXPECT_STREQ(App().reg().readStringEntry("SETTINGS", "LuaInterpreter", ""), "b.lua");
}

// A stored send script that no longer exists falls back to the first one listed. The send list is
// enabled only while its check is on, and with no interpreter scripts the interpreter check stays
// disabled.
TEST_F(WindowPanelTest, StoredScriptThatIsGoneGivesWayToTheFirst)
{
    AddScript("lua/send", "one.lua");
    AddScript("lua/send", "two.lua");
    App().SetLuaSend("gone.lua");
    CCANWindowSettings* poPanel = Panel();
    EXPECT_STREQ(poPanel->GetSendScript().text(), "one.lua");
    // Send scripts but no interpreter scripts: the send list follows its check.
    EXPECT_FALSE(Enabled(poPanel->GetSendList()));
    Click(poPanel->GetUseSendCheck());
    EXPECT_TRUE(Enabled(poPanel->GetSendList()));
    EXPECT_FALSE(Enabled(poPanel->GetUseInterpreterCheck()));
}

// An open connection's window settings are shown: 500 lines, every 3rd line, file writing with
// receive only, open.dat, time difference and the CANopen window. The view mode, however, comes
// from the store (1), not from the connection (0).
TEST_F(WindowPanelTest, OpenConnectionShowsItsSettingsButTheStoredViewMode)
{
    AddScript("lua/interpret", "x.lua");
    AddScript("lua/interpret", "y.lua");
    CFileTestDir oData;
    App().SetMsgViewType(1);
    App().SetDataFile(oData.Path("stored.dat").c_str());
    oDevice.SetViewMode(0);
    ASSERT_TRUE(oDevice.SetWindowSettings(500, 3, true, false, true, oData.Path("open.dat"), true, true));
    oDevice.SetLuaSettings(true, "y.lua", false, "");
    oDevice.SetWindow(&oSink);
    CCANWindowSettings* poPanel = Panel();
    EXPECT_EQ(Text(poPanel->GetMaxLinesField()), "500");
    EXPECT_EQ(Text(poPanel->GetEveryNthField()), "3");
    EXPECT_TRUE(Checked(poPanel->GetWriteFileCheck()));
    EXPECT_FALSE(Checked(poPanel->GetSendCheck()));
    EXPECT_TRUE(Checked(poPanel->GetReceiveCheck()));
    EXPECT_TRUE(Enabled(poPanel->GetSendCheck()));
    EXPECT_EQ(Text(poPanel->GetDataFileLabel()), oData.Path("open.dat"));
    EXPECT_TRUE(Checked(poPanel->GetTimeDiffCheck()));
    EXPECT_TRUE(Checked(poPanel->GetCANopenWindowCheck()));
    EXPECT_TRUE(Checked(poPanel->GetUseInterpreterCheck()));
    EXPECT_STREQ(poPanel->GetInterpreterList()->GetCurrentValue().text(), "y.lua");
    EXPECT_EQ(poPanel->GetViewModeList()->getCurrentItem(), 1);

    // Applying pushes the shown view mode 1 into the connection; open.dat can be opened, so no box
    // appears.
    poPanel->ApplyToDevice();
    EXPECT_EQ(oDevice.GetViewMode(), 1);
    EXPECT_TRUE(oDevice.IsLogOn());
    EXPECT_TRUE(oDevice.IsShowTimeDiff());
    EXPECT_TRUE(oDevice.GetCANopenSendWindow());
    EXPECT_TRUE(oModals.m_vSeen.empty());
}

// A stored view mode beyond the list's rows shows row 0, and the panel reports mode 0.
TEST_F(WindowPanelTest, StoredViewModeOutsideTheListShowsContinuous)
{
    App().SetMsgViewType(5);
    CCANWindowSettings* poPanel = Panel();
    EXPECT_EQ(poPanel->GetViewModeList()->getCurrentItem(), 0);
    EXPECT_EQ(poPanel->GetViewMode(), 0);
}

// Storing persists the view mode, the CANopen window choice and the data file, but not the line
// count: a new panel shows 10000 again while keeping view mode 1 and the CANopen check.
TEST_F(WindowPanelTest, StoreSettingsKeepsWhatPersists)
{
    CCANWindowSettings* poPanel = Panel();
    Pick(poPanel->GetViewModeList(), 1);
    Click(poPanel->GetCANopenWindowCheck());
    ASSERT_TRUE(Type(poPanel->GetMaxLinesField(), "77"));
    poPanel->ApplyToDevice();
    poPanel->StoreSettings();
    EXPECT_EQ(App().m_nMsgViewType, 1);
    EXPECT_EQ(App().reg().readIntEntry("SETTINGS", "MsgViewType", -1), 1);
    EXPECT_TRUE(App().m_bUseCANOpenSend);
    EXPECT_EQ(App().m_strDataFile, GetModuleDirectory() + "Busvane.dat");
    // Counts are not persisted: a new panel starts at the defaults again.
    delete poPanel;
    poPanel = Panel();
    EXPECT_EQ(Text(poPanel->GetMaxLinesField()), "10000");
    EXPECT_EQ(poPanel->GetViewModeList()->getCurrentItem(), 1);
    EXPECT_TRUE(Checked(poPanel->GetCANopenWindowCheck()));
}
}
