// The dialogs' texts in English and German on a real display: the labels
// and list boxes built with a fixed width leave room for their whole text
// (for a list box: for each of its items) in the toolkit's font, and the
// buttons shown together differ in text and mnemonic.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connectwindow.h"
#include "fxlistboxex.h"
#include "panelfixture.h"
#include "programmerinfo.h"
#include "senddatawindowcanopen.h"
#include "translation.h"

using namespace FX;

namespace
{
class CNoSwitch : public CConfirmationSwitch
{
public:
    void SetConfirmationOn() override {}
};

// The width a label leaves its text: inside its frame and padding.
FXint TextRoom(FXLabel* poLabel)
{
    return poLabel->getWidth() - poLabel->getPadLeft() - poLabel->getPadRight() - 2 * poLabel->getBorderWidth();
}

FXint TextWidth(FXLabel* poLabel, const FXString& strText)
{
    return poLabel->getFont()->getTextWidth(strText);
}

// A line for each text that does not fit, with its widget's name.
void CollectCut(const char* pszName, FXLabel* poLabel, std::vector<std::string>& vCut)
{
    if (TextWidth(poLabel, poLabel->getText()) > TextRoom(poLabel))
    {
        vCut.push_back(std::string(pszName) + ": \"" + poLabel->getText().text() + "\" needs " +
                       std::to_string(TextWidth(poLabel, poLabel->getText())) + ", has " +
                       std::to_string(TextRoom(poLabel)));
    }
}

// A list box shows its current item in its field, the first child (a
// button), which its own layout sizes from the box's width.
void CollectCut(const char* pszName, FXListBox* poList, std::vector<std::string>& vCut)
{
    poList->layout();
    FXLabel* poField = dynamic_cast<FXLabel*>(poList->getFirst());
    ASSERT_NE(poField, nullptr) << pszName;
    ASSERT_GT(poList->getNumItems(), 0) << pszName;
    for (FXint i = 0; i < poList->getNumItems(); ++i)
    {
        const FXString strItem = poList->getItemText(i);
        if (TextWidth(poField, strItem) > TextRoom(poField))
        {
            vCut.push_back(std::string(pszName) + ": \"" + strItem.text() + "\" needs " +
                           std::to_string(TextWidth(poField, strItem)) + ", has " +
                           std::to_string(TextRoom(poField)));
        }
    }
}

struct DialogTextTest : PanelTest
{
    CNoSwitch oSwitch;
    CTranslation oTranslation{"Busvane"};

    void SetUp() override
    {
        PanelTest::SetUp();
        oTranslation.BindTextDomain("Busvane", BUSVANE_PROGRAM_DIR);
    }
    void TearDown() override
    {
        oTranslation.SetLanguage("en");
        PanelTest::TearDown();
    }
};

const char* const LANGUAGES[] = {"en", "de"};

TEST_F(DialogTextTest, SettingsPanelsShowTheirWholeTextsInEnglishAndGerman)
{
    // With "admin" the network panel offers the protocol list too.
    App().m_bAdmin = true;
    for (const char* pszLanguage : LANGUAGES)
    {
        ASSERT_EQ(oTranslation.SetLanguage(pszLanguage), 0);
        auto* poNetwork = new CCANNetworkSettings(&oDevice, poWindow);
        auto* poGlobal = new CCANGlobalSettings(&oDevice, poWindow, &oSwitch);
        auto* poWindowPanel = new CCANWindowSettings(&oDevice, poWindow);
        Show();

        std::vector<std::string> vCut;
        CollectCut("network address label", poNetwork->GetAddressLabel(), vCut);
        ASSERT_NE(poNetwork->GetProtocolList(), nullptr);
        CollectCut("protocol list", poNetwork->GetProtocolList(), vCut);
        CollectCut("CAN port list", poNetwork->GetPortList(), vCut);
        CollectCut("baud rate list", poGlobal->GetBaudrateList(), vCut);
        CollectCut("operating mode list", poGlobal->GetOperatingModeList(), vCut);
        CollectCut("view mode list", poWindowPanel->GetViewModeList(), vCut);
        EXPECT_TRUE(vCut.empty()) << pszLanguage << ":\n" << ::testing::PrintToString(vCut);
        // The German texts are the catalogue's, not the English ones.
        if (std::string(pszLanguage) == "de")
        {
            EXPECT_STREQ(poWindowPanel->GetViewModeList()->getItemText(1).text(), "gruppiert, letzter Wert");
        }

        delete poNetwork;
        delete poGlobal;
        delete poWindowPanel;
    }
}

TEST_F(DialogTextTest, CANopenSendListsShowTheirWholeItemsInEnglishAndGerman)
{
    for (const char* pszLanguage : LANGUAGES)
    {
        ASSERT_EQ(oTranslation.SetLanguage(pszLanguage), 0);
        Show();
        std::unique_ptr<CSendDataWindowCANOpen> poDialog(new CSendDataWindowCANOpen(poWindow, &oDevice));
        poDialog->create();
        Refresh();

        std::vector<std::string> vCut;
        CollectCut("message type list", poDialog->GetMessageTypeList(), vCut);
        CollectCut("NMT type list", poDialog->GetNMTTypeList(), vCut);
        CollectCut("SDO type list", poDialog->GetSDOTypeList(), vCut);
        EXPECT_TRUE(vCut.empty()) << pszLanguage << ":\n" << ::testing::PrintToString(vCut);
    }
}

// The buttons a user sees: shown, and every window above them shown too.
void CollectShownButtons(FXWindow* poWindow, std::vector<FXButton*>& vButtons)
{
    for (FXWindow* p = poWindow->getFirst(); p != nullptr; p = p->getNext())
    {
        if (p->shown() != TRUE)
        {
            continue;
        }
        if (FXButton* poButton = dynamic_cast<FXButton*>(p))
        {
            vButtons.push_back(poButton);
        }
        CollectShownButtons(p, vButtons);
    }
}

TEST_F(DialogTextTest, GermanGlobalPageOfAnOpenConnectionHasDistinctButtonsAndMnemonics)
{
    oDevice.SetWindow(&oSink);
    ASSERT_EQ(oTranslation.SetLanguage("de"), 0);
    Show();
    std::unique_ptr<CConnectWindow> poDialog(new CConnectWindow(poWindow, &oDevice));
    poDialog->create();
    poDialog->show();
    // The global page; the switcher shows it (and hides the others) when it lays out.
    poDialog->GetSwitcher()->setCurrent(3);
    poDialog->GetSwitcher()->layout();
    Refresh();

    std::vector<FXButton*> vButtons;
    CollectShownButtons(poDialog.get(), vButtons);
    std::map<std::string, int> oTexts;
    for (FXButton* poButton : vButtons)
    {
        // The label keeps its text without the '&' of the mnemonic.
        const std::string strText = poButton->getText().text();
        EXPECT_EQ(++oTexts[strText], 1) << "two buttons read \"" << strText << "\"";
    }
    // Apply and Retrieve of the page, Accept and Close of the dialog: each
    // mnemonic its own, and it reaches the button of that text.
    std::map<FXHotKey, std::string> oHotKeys;
    for (const char* pszButton : {"&Apply", "&Retrieve", "&Accept", "&Close"})
    {
        const FXString strGerman = Translate(pszButton);
        const FXHotKey nHotKey = parseHotKey(strGerman);
        ASSERT_NE(nHotKey, 0u) << strGerman.text();
        EXPECT_TRUE(oHotKeys.emplace(nHotKey, strGerman.text()).second)
            << strGerman.text() << " and " << oHotKeys[nHotKey] << " share a mnemonic";
        FXButton* poTarget = dynamic_cast<FXButton*>(poDialog->getAccelTable()->targetOfAccel(nHotKey));
        ASSERT_NE(poTarget, nullptr) << strGerman.text();
        EXPECT_EQ(std::string(poTarget->getText().text()), stripHotKey(strGerman).text());
        EXPECT_EQ(oTexts[stripHotKey(strGerman).text()], 1) << strGerman.text();
    }
    poDialog->hide();
}
}
