// The main window and the option dialog on a real display: greying and
// forwarding of the connection commands, the recent connections, the stored
// address, German menus, the language choice and the help failure box.
// Skipped without DISPLAY (scripts/test.sh provides one).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "busvaneapp.h"
#include "connectioncommands.h"
#include "connectwindow.h"
#include "file_test_dir.h"
#include "mainframe.h"
#include "optionwindow.h"
#include "testapplication.h"
#include "translation.h"

using namespace FX;

namespace
{
// Every helper and test below reaches the application through this one call, so timers, settings
// and the event loop they use all come from TestApplication().
CBusvaneApp* App()
{
    return TestApplication();
}

// Stands in for a message window: enables the connection commands and records them.
class CFakeMessageWindow : public FXMDIChild
{
    FXDECLARE(CFakeMessageWindow)

protected:
    CFakeMessageWindow() = default;

public:
    // Builds a plain child with a fixed title and a 200 by 100 frame at 10,10, with no icon and no
    // menu of its own.
    CFakeMessageWindow(FXMDIClient* poClient) : FXMDIChild(poClient, "fake connection", nullptr, nullptr, 0, 10, 10, 200, 100) {}
    // Answering each update with ID_ENABLE back to the sender is what turns on the menu entries
    // and buttons whose update reaches this window; returning 1 marks the update as handled.
    long onUpdCommand(FXObject* sender, FXSelector, void*)
    {
        sender->handle(this, FXSEL(SEL_COMMAND, ID_ENABLE), nullptr);
        return 1;
    }
    // Records only the id part of the selector, in arrival order, so a test can compare the whole
    // sequence with a list of CConnectionCommands ids.
    long onCmdCommand(FXObject*, FXSelector sel, void*)
    {
        m_oCommands.push_back(FXSELID(sel));
        return 1;
    }
    std::vector<FXSelector> m_oCommands;
};

// Both handlers cover every id from ID_SENDWINDOW up to ID_LAST - 1; a connection command whose id
// lies outside that range finds no handler here, and a test that expects it will fail.
FXDEFMAP(CFakeMessageWindow) CFakeMessageWindowMap[] = {
    FXMAPFUNCS(SEL_UPDATE, CConnectionCommands::ID_SENDWINDOW, CConnectionCommands::ID_LAST - 1,
               CFakeMessageWindow::onUpdCommand),
    FXMAPFUNCS(SEL_COMMAND, CConnectionCommands::ID_SENDWINDOW, CConnectionCommands::ID_LAST - 1,
               CFakeMessageWindow::onCmdCommand),
};
FXIMPLEMENT(CFakeMessageWindow, FXMDIChild, CFakeMessageWindowMap, ARRAYNUMBER(CFakeMessageWindowMap))

// Ends the modal loop of the box that pops up and remembers its title.
class CBoxCloser : public FXObject
{
    FXDECLARE(CBoxCloser)

public:
    // Polls for a modal box every 50 ms. When one is up, it takes the title and, for a connection
    // dialog, the shown address, then ends the modal loop with result 0 and sets m_nDone. Without
    // a box it re-arms itself until 1200 empty ticks (about 60 s at 50 ms) have passed, then sets
    // m_nDone anyway so a waiting runUntil returns; m_strTitle then stays empty.
    long onTimeout(FXObject*, FXSelector, void*)
    {
        FXTopWindow* poBox = dynamic_cast<FXTopWindow*>(App()->getModalWindow());
        if (poBox != nullptr)
        {
            m_strTitle = poBox->getTitle().text();
            if (CConnectWindow* poDialog = dynamic_cast<CConnectWindow*>(poBox))
            {
                m_strAddress = poDialog->GetNetworkPanel()->GetAddress().text();
            }
            App()->stopModal(poBox, 0);
            m_nDone = 1;
        }
        else if (++m_nTicks < 1200)
        {
            App()->addTimeout(this, 1, 50);
        }
        else
        {
            m_nDone = 1;
        }
        return 1;
    }
    // Stays empty when no box came up before the closer gave up.
    std::string m_strTitle;
    // The address a connection dialog showed.
    std::string m_strAddress;
    // Counts the polls that found no modal window.
    int m_nTicks = 0;
    // FXuint because runUntil watches this flag by reference and returns once it is nonzero.
    FXuint m_nDone = 0;
};

// Writes a file from the event loop: proof that the loop runs.
class CFileWriter : public FXObject
{
    FXDECLARE(CFileWriter)

public:
    // Fires once and is never re-armed; it writes an empty file at m_strPath, and it can do so
    // only while the event loop is running.
    long onTimeout(FXObject*, FXSelector, void*)
    {
        CFileTestDir::Write(m_strPath, "");
        return 1;
    }
    std::string m_strPath;
};

// Binds timer id 1, the id the tests pass to addTimeout and removeTimeout.
FXDEFMAP(CFileWriter) CFileWriterMap[] = {FXMAPFUNC(SEL_TIMEOUT, 1, CFileWriter::onTimeout)};
FXIMPLEMENT(CFileWriter, FXObject, CFileWriterMap, ARRAYNUMBER(CFileWriterMap))

FXDEFMAP(CBoxCloser) CBoxCloserMap[] = {FXMAPFUNC(SEL_TIMEOUT, 1, CBoxCloser::onTimeout)};
FXIMPLEMENT(CBoxCloser, FXObject, CBoxCloserMap, ARRAYNUMBER(CBoxCloserMap))

// The mnemonic of a menu entry or title: the toolkit keeps it to itself.
struct CMenuMnemonic : FXMenuCaption
{
    // Inside a derived class the member pointer to the protected hotkey field may be formed. It
    // has type FXHotKey FXMenuCaption::*, so it applies to any caption and no object of this
    // struct is ever made.
    static FXHotKey Of(const FXMenuCaption* poCaption) { return poCaption->*(&CMenuMnemonic::hotkey); }
};

// What keeps a user from reaching an entry of the menu by keyboard, a line
// each: the mnemonics of one menu stand in its one table of accelerators, so
// they must differ, and each must reach the entry that shows it.
std::vector<std::string> MenuKeyboardFaults(FXWindow* poMenu)
{
    std::vector<std::string> vFaults;
    std::map<FXHotKey, std::string> oTaken;
    for (FXWindow* p = poMenu->getFirst(); p != nullptr; p = p->getNext())
    {
        FXMenuCaption* poCaption = dynamic_cast<FXMenuCaption*>(p);
        const FXHotKey nHotKey = poCaption != nullptr ? CMenuMnemonic::Of(poCaption) : 0;
        if (nHotKey == 0)
        {
            continue;
        }
        const std::string strText = poCaption->getText().text();
        const auto oEntry = oTaken.emplace(nHotKey, strText);
        if (!oEntry.second)
        {
            vFaults.push_back("\"" + strText + "\" and \"" + oEntry.first->second + "\" share a mnemonic");
        }
        else if (poCaption->getShell()->getAccelTable()->targetOfAccel(nHotKey) != poCaption)
        {
            vFaults.push_back("the mnemonic of \"" + strText + "\" does not reach it");
        }
    }
    return vFaults;
}

// Each test gets its own created main frame; SetUp skips the test when there is no display, and
// TearDown deletes whatever poFrame points to at the end.
struct MainFrameTest : ::testing::Test
{
    CMainFrame* poFrame = nullptr;

    void SetUp() override
    {
        REQUIRE_TEST_DISPLAY(App());
        poFrame = new CMainFrame(App());
        poFrame->create();
    }
    void TearDown() override { delete poFrame; }

    // Menu commands of one pane in screen order, so indexes match menu positions once separators
    // and other widgets are left out.
    std::vector<FXMenuCommand*> Commands(CMainFrame::EMenu eMenu) const
    {
        std::vector<FXMenuCommand*> oCommands;
        for (FXWindow* p = poFrame->GetMenuPane(eMenu)->getFirst(); p != nullptr; p = p->getNext())
        {
            if (FXMenuCommand* poCommand = dynamic_cast<FXMenuCommand*>(p))
            {
                oCommands.push_back(poCommand);
            }
        }
        return oCommands;
    }
    std::vector<FXMenuSeparator*> Separators(CMainFrame::EMenu eMenu) const
    {
        std::vector<FXMenuSeparator*> oSeparators;
        for (FXWindow* p = poFrame->GetMenuPane(eMenu)->getFirst(); p != nullptr; p = p->getNext())
        {
            if (FXMenuSeparator* poSeparator = dynamic_cast<FXMenuSeparator*>(p))
            {
                oSeparators.push_back(poSeparator);
            }
        }
        return oSeparators;
    }
    // Only toolbar buttons that target the MDI client count as connection buttons, since those are
    // the ones whose commands pass on to the active child.
    std::vector<FXButton*> ConnectionButtons() const
    {
        std::vector<FXButton*> oButtons;
        for (FXWindow* p = poFrame->GetToolBar()->getFirst(); p != nullptr; p = p->getNext())
        {
            FXButton* poButton = dynamic_cast<FXButton*>(p);
            if (poButton != nullptr && poButton->getTarget() == poFrame->GetMDIClient())
            {
                oButtons.push_back(poButton);
            }
        }
        return oButtons;
    }
};

// forceRefresh runs the update pass at once, so the enabled state the test reads reflects which
// windows answered the updates. With no child window nothing answers, so the 7 connection entries
// and 6 buttons stay grey while every Extras entry remains usable.
TEST_F(MainFrameTest, ConnectionCommandsAreGreyedUntilAMessageWindowAnswersAndThenReachIt)
{
    App()->forceRefresh();
    const std::vector<FXMenuCommand*> oMenu = Commands(CMainFrame::MENU_CONNECTION);
    const std::vector<FXButton*> oButtons = ConnectionButtons();
    ASSERT_EQ(oMenu.size(), 7u);
    ASSERT_EQ(oButtons.size(), 6u);
    for (FXMenuCommand* poCommand : oMenu)
    {
        EXPECT_FALSE(poCommand->isEnabled()) << poCommand->getText().text();
    }
    for (FXButton* poButton : oButtons)
    {
        EXPECT_FALSE(poButton->isEnabled()) << poButton->getTipText().text();
    }
    for (FXMenuCommand* poCommand : Commands(CMainFrame::MENU_EXTRAS))
    {
        EXPECT_TRUE(poCommand->isEnabled()) << poCommand->getText().text();
    }

    CFakeMessageWindow* poChild = new CFakeMessageWindow(poFrame->GetMDIClient());
    poChild->create();
    // The child must be active; the commands pass to the active child, and an inactive one would
    // leave everything grey.
    poFrame->GetMDIClient()->setActiveChild(poChild);
    App()->forceRefresh();
    for (FXMenuCommand* poCommand : oMenu)
    {
        EXPECT_TRUE(poCommand->isEnabled()) << poCommand->getText().text();
    }
    for (FXButton* poButton : oButtons)
    {
        EXPECT_TRUE(poButton->isEnabled()) << poButton->getTipText().text();
    }
    // Menu order: resume, suspend, send, clear, settings, info, reload of the interpreter script.
    for (FXMenuCommand* poCommand : oMenu)
    {
        // Each entry's command is sent straight to its target, as a click would; the recorded
        // order must then match oExpected entry for entry.
        poCommand->getTarget()->handle(poCommand, FXSEL(SEL_COMMAND, poCommand->getSelector()), nullptr);
    }
    const std::vector<FXSelector> oExpected = {CConnectionCommands::ID_RESUME,      CConnectionCommands::ID_SUSPEND,
                                               CConnectionCommands::ID_SENDWINDOW,  CConnectionCommands::ID_CLEARWINDOW,
                                               CConnectionCommands::ID_SETTINGS,    CConnectionCommands::ID_INFO,
                                               CConnectionCommands::ID_LUARESTART};
    EXPECT_EQ(poChild->m_oCommands, oExpected);
}

TEST_F(MainFrameTest, RecentListKeepsTenNewestFirstAndClearingHidesItsSeparators)
{
    // Cleared first so the list starts empty whatever it held, and the two separators around it
    // must then be hidden.
    FXRecentFiles& oRecent = poFrame->GetRecentConnections();
    oRecent.clear();
    App()->forceRefresh();
    for (FXMenuSeparator* poSeparator : Separators(CMainFrame::MENU_APPLICATION))
    {
        EXPECT_FALSE(poSeparator->shown());
    }
    for (int i = 1; i <= 11; ++i)
    {
        oRecent.appendFile(("10.0.0." + std::to_string(i)).c_str());
    }
    EXPECT_STREQ(oRecent.getFile(1).text(), "10.0.0.11");
    EXPECT_STREQ(oRecent.getFile(10).text(), "10.0.0.2");
    App()->forceRefresh();
    const std::vector<FXMenuSeparator*> oSeparators = Separators(CMainFrame::MENU_APPLICATION);
    ASSERT_EQ(oSeparators.size(), 2u);
    for (FXMenuSeparator* poSeparator : oSeparators)
    {
        EXPECT_TRUE(poSeparator->shown());
    }
    const std::vector<FXMenuCommand*> oCommands = Commands(CMainFrame::MENU_APPLICATION);
    ASSERT_EQ(oCommands.size(), 13u);  // new, ten recent, clear, quit
    EXPECT_NE(std::string(oCommands[1]->getText().text()).find("10.0.0.11"), std::string::npos);
    // Index 10 is the tenth recent entry, after New at index 0; index 11 is Clear.
    EXPECT_TRUE(oCommands[10]->shown());

    // Choosing an entry opens the connection dialog with its address;
    // cancelling it leaves the list as it was.
    CBoxCloser oCloser;
    // The closer cancels the dialog with result 0, so no connection is made. The list keeps its
    // order and no child window becomes active.
    App()->addTimeout(&oCloser, 1, 50);
    oRecent.handle(oCommands[1], FXSEL(SEL_COMMAND, FXRecentFiles::ID_FILE_1), nullptr);
    EXPECT_EQ(oCloser.m_strTitle, "Create new connection ");
    EXPECT_EQ(oCloser.m_strAddress, "10.0.0.11");
    EXPECT_STREQ(oRecent.getFile(1).text(), "10.0.0.11");
    EXPECT_STREQ(oRecent.getFile(2).text(), "10.0.0.10");
    EXPECT_EQ(poFrame->GetMDIClient()->getActiveChild(), nullptr);

    oRecent.handle(oCommands[11], FXSEL(SEL_COMMAND, FXRecentFiles::ID_CLEAR), nullptr);
    App()->forceRefresh();
    for (FXMenuSeparator* poSeparator : oSeparators)
    {
        EXPECT_FALSE(poSeparator->shown());
    }
    EXPECT_FALSE(oCommands[1]->shown());
}

TEST_F(MainFrameTest, NewConnectionStartsFromTheStoredAddress)
{
    // The stored address is what the dialog must show; it is reset afterwards so tests that follow
    // do not inherit it.
    App()->SetIPAddress("192.0.2.44");
    CBoxCloser oCloser;
    App()->addTimeout(&oCloser, 1, 50);
    poFrame->handle(nullptr, FXSEL(SEL_COMMAND, CMainFrame::ID_NEWCONNECTION), nullptr);
    EXPECT_EQ(oCloser.m_strTitle, "Create new connection ");
    EXPECT_EQ(oCloser.m_strAddress, "192.0.2.44");
    App()->SetIPAddress("127.0.0.1");
}

TEST_F(MainFrameTest, HelpWithoutViewerShowsTheErrorBox)
{
    const std::string strPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // With a PATH holding no viewer, Help cannot start one; PATH is restored right after the call
    // and before any check.
    setenv("PATH", "/nonexistent", 1);
    CBoxCloser oCloser;
    App()->addTimeout(&oCloser, 1, 50);
    poFrame->handle(nullptr, FXSEL(SEL_COMMAND, CMainFrame::ID_HELP), nullptr);
    setenv("PATH", strPath.c_str(), 1);
    EXPECT_EQ(oCloser.m_strTitle, "Application error");
}

TEST_F(MainFrameTest, HelpViewerThatGivesUpLaterShowsTheErrorBoxWhileTheWindowRuns)
{
    // The viewer gives up only after the event loop has run on: a Help that
    // watched it on the GUI thread would never see it fail.
    CFileTestDir oDir;
    // The fake viewer loops until the release file appears or the test directory is gone, then
    // exits with 1. The directory check lets it end even if the release file is never written.
    const std::string strRelease = oDir.Path("release");
    const std::string strViewer = oDir.Path("bin/xdg-open");
    CFileTestDir::Write(strViewer, "#!/bin/sh\nwhile [ ! -e '" + strRelease + "' ] && [ -d '" + oDir.Path() +
                                   "' ]; do /bin/sleep 0.01; done\nexit 1\n");
    ASSERT_EQ(::chmod(strViewer.c_str(), 0755), 0);
    const std::string strPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", oDir.Path("bin").c_str(), 1);
    // A 60 s watch keeps the help watcher from giving up before the viewer fails.
    App()->GetHelp().SetWatchTime(std::chrono::seconds(60));
    CFileWriter oWriter;
    oWriter.m_strPath = strRelease;
    // The writer fires 1 ms later, but only if the event loop runs. It releases the viewer, which
    // then fails while Help has already returned.
    App()->addTimeout(&oWriter, 1, 1);
    CBoxCloser oCloser;
    App()->addTimeout(&oCloser, 1, 50);
    poFrame->handle(nullptr, FXSEL(SEL_COMMAND, CMainFrame::ID_HELP), nullptr);
    setenv("PATH", strPath.c_str(), 1);
    // Keeps the loop running until the closer has caught the error box or given up after its 60 s
    // of polls.
    App()->runUntil(oCloser.m_nDone);
    // Removes the writer's timer in case it has not fired, since oWriter is about to go out of
    // scope.
    App()->removeTimeout(&oWriter, 1);
    EXPECT_EQ(oCloser.m_strTitle, "Application error");
}

TEST_F(MainFrameTest, OptionDialogPreselectsTheStoredLanguageAndStoresTheChoice)
{
    struct Case
    {
        const char* pszLocale;
        FXint nItem;
    };
    // de_DE and de select item 2, en selects item 1; an empty or unknown locale such as fr falls
    // back to item 0.
    const Case kCases[] = {{"de_DE", 2}, {"de", 2}, {"en", 1}, {"", 0}, {"fr", 0}};
    for (const Case& c : kCases)
    {
        App()->m_strLocale = c.pszLocale;
        COptionWindow oDialog(poFrame);
        EXPECT_EQ(oDialog.GetLanguageList()->getNumItems(), 3);
        EXPECT_EQ(oDialog.GetLanguageList()->getCurrentItem(), c.nItem) << c.pszLocale;
    }
    // Item 0 stores an empty locale, item 1 en, item 2 de; the "missing" default would show if
    // nothing had been written to SETTINGS/locale.
    const char* apszStored[] = {"", "en", "de"};
    for (FXint nItem = 0; nItem < 3; ++nItem)
    {
        COptionWindow oDialog(poFrame);
        oDialog.GetLanguageList()->setCurrentItem(nItem);
        oDialog.StoreLanguage();
        EXPECT_EQ(App()->m_strLocale, apszStored[nItem]);
        EXPECT_STREQ(App()->reg().readStringEntry("SETTINGS", "locale", "missing"), apszStored[nItem]);
    }
}

TEST_F(MainFrameTest, GermanCatalogueGivesGermanMenusWithTheSameAccelerators)
{
    CTranslation oTranslation("Busvane");
    oTranslation.BindTextDomain("Busvane", BUSVANE_PROGRAM_DIR);
    ASSERT_EQ(oTranslation.SetLanguage("de"), 0);
    // The frame is built while German is active and English is set again right after. Its menus
    // must stay German, so their texts are fixed when the frame is built.
    CMainFrame* poGerman = new CMainFrame(App());
    oTranslation.SetLanguage("en");
    // After the swap TearDown deletes the German frame; the fixture's English frame is deleted
    // here, and only the German one is created.
    std::swap(poFrame, poGerman);
    delete poGerman;
    poFrame->create();
    const std::vector<FXMenuCommand*> oCommands = Commands(CMainFrame::MENU_APPLICATION);
    ASSERT_FALSE(oCommands.empty());
    EXPECT_STREQ(oCommands.front()->getText().text(), "Neue Verbindung");
    EXPECT_STREQ(oCommands.front()->getAccelText().text(), "Ctl-N");
    EXPECT_STREQ(oCommands.back()->getText().text(), "Beenden");
    EXPECT_STREQ(oCommands.back()->getHelpText().text(), "Anwendung beenden.");
    EXPECT_STREQ(Commands(CMainFrame::MENU_EXTRAS).back()->getText().text(), "Optionen");
    FXMenuCommand* poFirstMDIEntry = dynamic_cast<FXMenuCommand*>(poFrame->GetMDIMenu()->getFirst());
    ASSERT_NE(poFirstMDIEntry, nullptr);
    EXPECT_STREQ(poFirstMDIEntry->getText().text(), "Nächstes");
}

TEST_F(MainFrameTest, EveryMenuHasDistinctMnemonicsInEnglishAndGerman)
{
    CTranslation oTranslation("Busvane");
    oTranslation.BindTextDomain("Busvane", BUSVANE_PROGRAM_DIR);
    for (const char* pszLanguage : {"en", "de"})
    {
        ASSERT_EQ(oTranslation.SetLanguage(pszLanguage), 0);
        CMainFrame* poOther = new CMainFrame(App());
        std::swap(poFrame, poOther);
        delete poOther;
        poFrame->create();
        // Checks the menu bar, the window menu of a connection and every pane from 0 to MENU_COUNT
        // - 1, each rebuilt in both languages.
        std::vector<std::pair<std::string, FXWindow*>> vMenus = {{"menu bar", poFrame->GetMenuBar()},
                                                                 {"window menu of a connection", poFrame->GetMDIMenu()}};
        for (int nMenu = 0; nMenu < CMainFrame::MENU_COUNT; ++nMenu)
        {
            vMenus.emplace_back("menu " + std::to_string(nMenu),
                                poFrame->GetMenuPane(static_cast<CMainFrame::EMenu>(nMenu)));
        }
        for (const auto& oMenu : vMenus)
        {
            const std::vector<std::string> vFaults = MenuKeyboardFaults(oMenu.second);
            EXPECT_TRUE(vFaults.empty()) << pszLanguage << ", " << oMenu.first << ":\n"
                                         << ::testing::PrintToString(vFaults);
        }
    }
    // Back to English so later tests build English menus.
    oTranslation.SetLanguage("en");
}
}
