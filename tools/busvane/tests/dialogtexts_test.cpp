// The dialogs' texts in English and German on a real display: the labels
// and list boxes built with a fixed width leave room for their whole text
// (for a list box: for each of its items) in the toolkit's font, and every
// dialog's mnemonics differ and its buttons shown together differ in text.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connectwindow.h"
#include "corvexinfobox.h"
#include "digitaliocalibrationdialog.h"
#include "digitalwindow.h"
#include "fxlistboxex.h"
#include "optionwindow.h"
#include "panelfixture.h"
#include "programmerinfo.h"
#include "senddatawindow.h"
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

// The mnemonic of a label or any button: the toolkit keeps it to itself.
struct CMnemonic : FXLabel
{
    static FXHotKey Of(const FXLabel* poLabel) { return poLabel->*(&CMnemonic::hotkey); }
    // The text as it was given, with the '&' before its mnemonic.
    static std::string Text(const FXLabel* poLabel)
    {
        std::string strText = poLabel->getText().text();
        const FXint nOffset = poLabel->*(&CMnemonic::hotoff);
        if (nOffset >= 0 && static_cast<size_t>(nOffset) <= strText.size())
        {
            strText.insert(static_cast<size_t>(nOffset), 1, '&');
        }
        return strText;
    }
};

void CollectLabels(FXWindow* poWindow, std::vector<FXLabel*>& vLabels)
{
    for (FXWindow* p = poWindow->getFirst(); p != nullptr; p = p->getNext())
    {
        if (FXLabel* poLabel = dynamic_cast<FXLabel*>(p))
        {
            vLabels.push_back(poLabel);
        }
        CollectLabels(p, vLabels);
    }
}

void CollectSwitchers(FXWindow* poWindow, std::vector<FXSwitcher*>& vSwitchers)
{
    for (FXWindow* p = poWindow->getFirst(); p != nullptr; p = p->getNext())
    {
        if (FXSwitcher* poSwitcher = dynamic_cast<FXSwitcher*>(p))
        {
            vSwitchers.push_back(poSwitcher);
        }
        CollectSwitchers(p, vSwitchers);
    }
}

// What keeps a user from reaching a widget of the dialog by keyboard, a line
// each. Every mnemonic of a dialog stands in its one table of accelerators,
// those of pages that are not shown too (they act while hidden), so they
// must all differ, and each must reach the widget that shows it. The buttons
// of each page, shown together with the dialog's own, differ in text.
std::vector<std::string> KeyboardFaults(FXTopWindow* poDialog)
{
    std::vector<std::string> vFaults;
    std::vector<FXLabel*> vLabels;
    CollectLabels(poDialog, vLabels);
    std::map<FXHotKey, std::string> oTaken;
    for (FXLabel* poLabel : vLabels)
    {
        const FXHotKey nHotKey = CMnemonic::Of(poLabel);
        if (nHotKey == 0)
        {
            continue;
        }
        const std::string strText = CMnemonic::Text(poLabel);
        const auto oEntry = oTaken.emplace(nHotKey, strText);
        if (!oEntry.second)
        {
            vFaults.push_back("\"" + strText + "\" and \"" + oEntry.first->second + "\" share a mnemonic");
        }
        else if (poDialog->getAccelTable()->targetOfAccel(nHotKey) != poLabel)
        {
            vFaults.push_back("the mnemonic of \"" + strText + "\" does not reach it");
        }
    }

    std::vector<FXSwitcher*> vSwitchers;
    CollectSwitchers(poDialog, vSwitchers);
    if (vSwitchers.empty())
    {
        vSwitchers.push_back(nullptr);  // the dialog as it is: one page
    }
    for (FXSwitcher* poSwitcher : vSwitchers)
    {
        const FXint nPages = poSwitcher != nullptr ? poSwitcher->numChildren() : 1;
        for (FXint nPage = 0; nPage < nPages; ++nPage)
        {
            if (poSwitcher != nullptr)
            {
                // The switcher shows the page (and hides the others) when it lays out.
                poSwitcher->setCurrent(nPage);
                poSwitcher->layout();
            }
            std::vector<FXButton*> vButtons;
            CollectShownButtons(poDialog, vButtons);
            std::map<std::string, int> oTexts;
            for (FXButton* poButton : vButtons)
            {
                const std::string strText = poButton->getText().text();
                if (++oTexts[strText] == 2)
                {
                    vFaults.push_back("page " + std::to_string(nPage) + ": two buttons read \"" + strText + "\"");
                }
            }
        }
    }
    return vFaults;
}

TEST_F(DialogTextTest, EveryDialogHasDistinctMnemonicsInEnglishAndGerman)
{
    // With "admin" the panels show every widget they have.
    App().m_bAdmin = true;
    CDigitalIOCalibration::SChannel oChannel;
    using FMake = std::function<FXTopWindow*()>;
    const struct
    {
        const char* pszName;
        FMake fnMake;
    } kDialogs[] = {
        {"connection dialog of a new connection",
         [&]() -> FXTopWindow* {
             oDevice.ClearWindow();
             return new CConnectWindow(poWindow, &oDevice);
         }},
        // An open connection's global page adds Apply and Retrieve.
        {"connection dialog of an open connection",
         [&]() -> FXTopWindow* {
             oDevice.SetWindow(&oSink);
             return new CConnectWindow(poWindow, &oDevice);
         }},
        {"CAN send dialog", [&]() -> FXTopWindow* { return new CSendDataWindow(poWindow, &oDevice); }},
        {"CANopen send dialog",
         [&]() -> FXTopWindow* {
             oDevice.SetLuaSettings(false, "", false, "");
             return new CSendDataWindowCANOpen(poWindow, &oDevice);
         }},
        // A send script adds "Start LUA Send".
        {"CANopen send dialog with a send script",
         [&]() -> FXTopWindow* {
             oDevice.SetLuaSettings(false, "", true, "send.lua");
             return new CSendDataWindowCANOpen(poWindow, &oDevice);
         }},
        {"option dialog", [&]() -> FXTopWindow* { return new COptionWindow(poWindow); }},
        {"info box", [&]() -> FXTopWindow* { return new CCorvexInfoBox(oDevice.GetClient(), poWindow); }},
        {"digital IO dialog", [&]() -> FXTopWindow* { return new CDigitalWindow(poWindow); }},
        {"calibration dialog",
         [&]() -> FXTopWindow* { return new CDigitalIOCalibrationDialog(poWindow, 0, oChannel); }},
    };
    for (const char* pszLanguage : LANGUAGES)
    {
        ASSERT_EQ(oTranslation.SetLanguage(pszLanguage), 0);
        Show();
        for (const auto& oDialog : kDialogs)
        {
            std::unique_ptr<FXTopWindow> poDialog(oDialog.fnMake());
            poDialog->create();
            poDialog->show();
            Refresh();
            const std::vector<std::string> vFaults = KeyboardFaults(poDialog.get());
            EXPECT_TRUE(vFaults.empty()) << pszLanguage << ", " << oDialog.pszName << ":\n"
                                         << ::testing::PrintToString(vFaults);
            poDialog->hide();
        }

        // The about box runs modally from the start.
        std::vector<std::string> vAboutFaults{"not shown"};
        oModals.Then([&](FXTopWindow* poModal) {
            vAboutFaults = KeyboardFaults(poModal);
            FXApp::instance()->stopModal(poModal, 0);
        });
        App().ShowAbout(poWindow);
        EXPECT_TRUE(vAboutFaults.empty()) << pszLanguage << ", about box:\n" << ::testing::PrintToString(vAboutFaults);
    }
}
}
