// The "Digital IO settings" dialog on a real display: its layout for the CAN
// gateway, the main window's Extras entry opening it, reading and writing
// through its buttons against the stand-in gateway, and its German texts.
// Skipped without DISPLAY (scripts/test.sh provides one).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modaldriver.h"
#include "busvaneapp.h"
#include "corvexsim.h"
#include "digitalio.h"
#include "digitalwindow.h"
#include "mainframe.h"
#include "testapplication.h"
#include "translation.h"

using namespace FX;

MODAL_DRIVER_IMPLEMENTATION()

namespace
{
const uint16_t CAN_PORT = 5001;
const uint16_t WORD_CLOSE = 0x0202;

// The tests reach the application only through this, so each test sets the address it needs before
// building a dialog.
CBusvaneApp* App()
{
    return TestApplication();
}

// Copies the toggles' states in order, so they can still be checked after the dialog is gone; any
// nonzero state counts as on.
std::vector<bool> States(const std::vector<FXToggleButton*>& oToggles)
{
    std::vector<bool> oStates;
    for (const FXToggleButton* poToggle : oToggles)
    {
        oStates.push_back(poToggle->getState() != FALSE);
    }
    return oStates;
}

// A button pressed by the user.
void Click(FXButton* poButton)
{
    // Sends SEL_COMMAND with the button's own selector straight to its target, bypassing the event
    // loop, so the handler has finished before the next line runs.
    poButton->getTarget()->handle(poButton, FXSEL(SEL_COMMAND, poButton->getSelector()), nullptr);
}

// FOX shows a button's text without its '&' and makes the marked letter its Alt key.
void ExpectButton(FXButton* poButton, const char* pszText)
{
    // stripHotKey drops the '&' marker, so "&Close" must be shown as "Close".
    EXPECT_STREQ(poButton->getText().text(), stripHotKey(pszText).text());
    // The hot key lives in the accelerator table of the button's top window. A failed ASSERT here
    // ends only this helper, not the calling test.
    FXAccelTable* poAccels = poButton->getShell()->getAccelTable();
    ASSERT_NE(poAccels, nullptr);
    // parseHotKey turns the marked letter into a key code, and the table must send that key to
    // this very button. Two buttons sharing a letter would fail here.
    EXPECT_EQ(poAccels->targetOfAccel(parseHotKey(pszText)), poButton) << pszText;
}

// Each test gets a fresh, created main window to own its dialog, and the window is deleted again
// afterwards.
struct DigitalWindowTest : ::testing::Test
{
    CMainFrame* poFrame = nullptr;

    void SetUp() override
    {
        // Checked before anything is built, so a skipped test makes no window; TearDown then
        // deletes a null pointer, which does nothing.
        REQUIRE_TEST_DISPLAY(App());
        poFrame = new CMainFrame(App());
        poFrame->create();
    }
    void TearDown() override { delete poFrame; }

    std::unique_ptr<CCorvexSim> StartSim(const char* pszAddress)
    {
        std::unique_ptr<CCorvexSim> poSim(new CCorvexSim(CCorvexSim::DEVICE_TYPE_CAN));
        EXPECT_EQ(poSim->Start(pszAddress, CAN_PORT), 0) << pszAddress;
        return poSim;
    }
};

TEST_F(DigitalWindowTest, ShowsTheCANGatewayPanelAtTheProgramsAddressAndThreeButtons)
{
    // Set before the dialog is built, because the panel's address field is expected to show
    // exactly this address.
    App()->SetIPAddress("127.0.13.40");
    CDigitalWindow oDialog(poFrame);
    oDialog.create();
    // Runs the GUI update pass, so the widgets reflect the panel's state before they are
    // inspected.
    App()->forceRefresh();
    EXPECT_STREQ(oDialog.getTitle().text(), "Digital IO settings");
    CDigitalIO* poPanel = oDialog.GetPanel();
    ASSERT_NE(poPanel, nullptr);
    EXPECT_STREQ(poPanel->GetAddress().text(), "127.0.13.40");
    EXPECT_TRUE(poPanel->GetAddressField()->isEnabled());
    EXPECT_EQ(poPanel->GetClient().GetDeviceType(), CCorvexClient::DEVICE_CAN);
    EXPECT_STREQ(poPanel->GetDeviceTypeField()->getText().text(), "Corvex CAN");
    // A CAN gateway gives four inputs, four outputs and no analog section; the Extras test reads
    // back four states of each.
    EXPECT_EQ(poPanel->GetInputToggles().size(), 4u);
    EXPECT_EQ(poPanel->GetOutputToggles().size(), 4u);
    EXPECT_FALSE(poPanel->GetAnalogSection()->shown());

    // The row, left to right: close, write, read.
    FXButton* poClose = oDialog.GetCloseButton();
    ASSERT_EQ(poClose->getNext(), oDialog.GetWriteButton());
    ASSERT_EQ(oDialog.GetWriteButton()->getNext(), oDialog.GetReadButton());
    ExpectButton(poClose, "&Close");
    ExpectButton(oDialog.GetWriteButton(), "&Write outputs");
    ExpectButton(oDialog.GetReadButton(), "&Read inputs/outputs");
    // Close sends ID_CANCEL to the dialog itself and ends it. Write and Read go to the panel,
    // which does the work on the gateway.
    EXPECT_EQ(poClose->getTarget(), &oDialog);
    EXPECT_EQ(poClose->getSelector(), static_cast<FXSelector>(FXDialogBox::ID_CANCEL));
    // Both styles together make Close the default button from the moment the dialog opens.
    EXPECT_NE(poClose->getButtonStyle() & BUTTON_DEFAULT, 0u);
    EXPECT_NE(poClose->getButtonStyle() & BUTTON_INITIAL, 0u);
    EXPECT_EQ(oDialog.GetWriteButton()->getTarget(), poPanel);
    EXPECT_EQ(oDialog.GetWriteButton()->getSelector(), static_cast<FXSelector>(CDigitalIO::ID_WRITE));
    EXPECT_EQ(oDialog.GetReadButton()->getTarget(), poPanel);
    EXPECT_EQ(oDialog.GetReadButton()->getSelector(), static_cast<FXSelector>(CDigitalIO::ID_READ));
    EXPECT_TRUE(oDialog.GetReadButton()->isEnabled());
    EXPECT_TRUE(oDialog.GetWriteButton()->isEnabled());
}

TEST_F(DigitalWindowTest, ExtrasDigitalIOOpensTheDialogThatReadsAndWritesAndSignsOffWhenClosed)
{
    // Two gateways on different loopback addresses share CAN_PORT. The dialog starts on the first
    // one, the program's address, and is then switched to the second.
    std::unique_ptr<CCorvexSim> poFirst = StartSim("127.0.13.41");
    std::unique_ptr<CCorvexSim> poSecond = StartSim("127.0.13.42");
    // 0x05 sets input bits 0 and 2, and 0x0A sets output bits 1 and 3. They are read below as
    // {true,false,true,false} and {false,true,false,true}, so bit 0 is the first toggle.
    poSecond->SetDigitalInputs(0x05);
    poSecond->SetDigitalOutputs(0x0A);
    App()->SetIPAddress("127.0.13.41");

    std::vector<bool> oInputs;
    std::vector<bool> oOutputs;
    std::string strShownAddress;
    // Arm queues a callback that runs inside the next modal window's loop. The results are copied
    // into locals because the dialog no longer exists when the menu handler returns.
    CModalDriver oDriver(App());
    oDriver.Arm({[&](FXTopWindow* poWindow) {
        CDigitalWindow* poDialog = dynamic_cast<CDigitalWindow*>(poWindow);
        ASSERT_NE(poDialog, nullptr);
        CDigitalIO* poPanel = poDialog->GetPanel();
        strShownAddress = poPanel->GetAddress().text();
        // This first read goes to the first gateway and opens a link to it.
        Click(poDialog->GetReadButton());
        // Another gateway, typed into the address field.
        FXTextField* poField = poPanel->GetAddressField();
        poField->setText("127.0.13.42");
        // A command from the field, as Enter would send, makes the panel take the new address. The
        // next read goes to the second gateway, after the first link is closed.
        poField->getTarget()->handle(poField, FXSEL(SEL_COMMAND, poField->getSelector()), nullptr);
        Click(poDialog->GetReadButton());
        oInputs = States(poPanel->GetInputToggles());
        oOutputs = States(poPanel->GetOutputToggles());
        // Output 0 on and output 1 off turn 0x0A (bits 1 and 3) into 0x09 (bits 0 and 3), which
        // the second gateway must hold after Write.
        poPanel->GetOutputToggles()[0]->setState(TRUE);
        poPanel->GetOutputToggles()[1]->setState(FALSE);
        Click(poDialog->GetWriteButton());
        // Close ends the modal loop, so the menu command below can return.
        Click(poDialog->GetCloseButton());
    }});
    // Extras -> Digital IO.
    FXMenuCommand* poEntry = nullptr;
    // The entry is found by its selector rather than its label, so the lookup works in any
    // language; if several match, the last one wins.
    for (FXWindow* p = poFrame->GetMenuPane(CMainFrame::MENU_EXTRAS)->getFirst(); p != nullptr; p = p->getNext())
    {
        FXMenuCommand* poCommand = dynamic_cast<FXMenuCommand*>(p);
        if (poCommand != nullptr && poCommand->getSelector() == CMainFrame::ID_DIGITALIO)
        {
            poEntry = poCommand;
        }
    }
    ASSERT_NE(poEntry, nullptr);
    // Runs the dialog modally. The armed callback drives it, and this call returns only after
    // Close.
    poEntry->getTarget()->handle(poEntry, FXSEL(SEL_COMMAND, poEntry->getSelector()), nullptr);

    // Exactly one modal window must have been taken, so the callback ran exactly once.
    ASSERT_EQ(oDriver.m_nTaken, 1);
    EXPECT_EQ(oDriver.m_oTitles[0], "Digital IO settings");
    EXPECT_EQ(strShownAddress, "127.0.13.41");
    EXPECT_EQ(oInputs, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(oOutputs, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(poSecond->GetDigitalOutputs(), 0x09u);
    // The first link was closed for the second; the dialog's end signs off the second.
    EXPECT_EQ(poFirst->GetLog().GetRequests(WORD_CLOSE).size(), 1u);
    EXPECT_EQ(poSecond->GetLog().GetRequests(WORD_CLOSE).size(), 1u);
    // The close request can arrive before the socket is gone, so the connection count is polled
    // until it reaches 0, with 20000 as the limit.
    EXPECT_TRUE(poSecond->WaitForConnectionCount(0, 20000));
    // The store has the gateway last reached; a new connection still starts
    // from the program's own address.
    EXPECT_STREQ(App()->reg().readStringEntry("SETTINGS", "ipaddress", ""), "127.0.13.42");
    EXPECT_EQ(App()->m_strIPAddress, "127.0.13.41");
}

TEST_F(DigitalWindowTest, GermanCatalogueGivesTheDialogAndThePanelGermanTexts)
{
    CTranslation oTranslation("Busvane");
    oTranslation.BindTextDomain("Busvane", BUSVANE_PROGRAM_DIR);
    // The catalogue comes from the program directory; SetLanguage gives 0 on success.
    ASSERT_EQ(oTranslation.SetLanguage("de"), 0);
    // The dialog is built while German is active, and English is restored right after. The checks
    // therefore show that the texts are fixed when the dialog is built.
    std::unique_ptr<CDigitalWindow> poDialog(new CDigitalWindow(poFrame));
    oTranslation.SetLanguage("en");
    EXPECT_STREQ(poDialog->getTitle().text(), "Digital-IO-Einstellungen");
    ExpectButton(poDialog->GetCloseButton(), "&Schließen");
    ExpectButton(poDialog->GetWriteButton(), "&Ausgänge schreiben");
    // Here the marker sits mid-text on the 'l' of "lesen", so the key check covers a hot key that
    // is not the first letter.
    ExpectButton(poDialog->GetReadButton(), "Ein-/Ausgänge &lesen");
    // Texts gathers the strings of the panel's widgets, and each expected text must appear at
    // least once.
    const std::vector<std::string> oTexts = CModalDriver::Texts(poDialog->GetPanel());
    // The last four entries are expected unchanged in German, next to the translated labels.
    for (const char* pszText : {"Geräteeinstellungen", "Netzwerkadresse:", "Gerätetyp", "Digitale IO-Register",
                                "Eingänge", "Ausgänge", "Analoge Eingangsregister", "off", "AR0", "FX", "1"})
    {
        EXPECT_NE(std::find(oTexts.begin(), oTexts.end(), pszText), oTexts.end()) << pszText;
    }
}
}  // namespace
