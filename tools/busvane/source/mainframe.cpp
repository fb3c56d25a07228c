// Main window.
#include "mainframe.h"

#include "busvaneapp.h"
#include "busvaneicons.h"
#include "candevice.h"
#include "connectioncommands.h"
#include "connectwindow.h"
#include "digitalwindow.h"
#include "fxmdiclientex.h"
#include "ludnew.h"
#include "messagewindow.h"
#include "messagewindowlastvalue.h"
#include "optionwindow.h"
#include "toolbartext.h"
#include "translation.h"

using namespace FX;

// Only the frame's own commands are mapped here; the connection commands go from menu and toolbar
// to the MDI client as their target.
FXDEFMAP(CMainFrame) CMainFrameMap[] = {
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_ABOUT, CMainFrame::onCmdAbout),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_HELP, CMainFrame::onCmdHelp),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_RECENTCONNECTION, CMainFrame::onCmdRecentConnection),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_NEWCONNECTION, CMainFrame::onCmdNewConnection),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_OPTIONS, CMainFrame::onCmdOptions),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_DIGITALIO, CMainFrame::onCmdDigitalIO),
};

FXIMPLEMENT(CMainFrame, FXMainWindow, CMainFrameMap, ARRAYNUMBER(CMainFrameMap))

namespace
{
// Style shared by every toolbar button: icon above text, raised frame; NewButton adds LAYOUT_RIGHT
// for the right-aligned pair.
const FXuint TOOLBAR_BUTTON = BUTTON_TOOLBAR | ICON_ABOVE_TEXT | FRAME_RAISED | LAYOUT_TOP | LAYOUT_LEFT;

// A menu separator that shows only while its target says so (FOX 1.6's
// separator takes no target in its constructor).
FXMenuSeparator* NewSeparator(FXMenuPane* poPane, FXObject* poTarget, FXSelector nSelector)
{
    // The pane owns the separator as its child; setting the target afterwards lets the target's
    // update messages show or hide it.
    FXMenuSeparator* poSeparator = LUD_NEW FXMenuSeparator(poPane);
    poSeparator->setTarget(poTarget);
    poSeparator->setSelector(nSelector);
    return poSeparator;
}

// Texts of the toolkit's own MDI window menu, for the catalogue.
[[maybe_unused]] const char* const g_apszToolkitMenuTexts[] = {
    TranslateLater("Next"),     TranslateLater("Next window."),     TranslateLater("Previous"),
    TranslateLater("Previous window."), TranslateLater("Restore"),  TranslateLater("Restore window."),
    TranslateLater("Minimize"), TranslateLater("Minimize window."), TranslateLater("Maximize"),
    TranslateLater("Maximize window."), TranslateLater("Close"),    TranslateLater("Close window."),
};

// FOX builds its MDI menu with fixed English texts; they are put through
// the catalogue like the program's own.
void TranslateToolkitMenu(FXMenuPane* poPane)
{
    for (FXWindow* poChild = poPane->getFirst(); poChild != nullptr; poChild = poChild->getNext())
    {
        // Only captions carry text; separators and other children of the pane are skipped.
        FXMenuCaption* poEntry = dynamic_cast<FXMenuCaption*>(poChild);
        if (poEntry != nullptr)
        {
            // Matches the catalogue only because these English texts are listed in
            // g_apszToolkitMenuTexts above.
            poEntry->setText(Translate(poEntry->getText().text()));
            poEntry->setHelpText(Translate(poEntry->getHelpText().text()));
        }
    }
}
}

CMainFrame::CMainFrame(CBusvaneApp* poApp)
    : FXMainWindow(poApp, "Busvane", nullptr, nullptr, DECOR_ALL, 0, 0, 800, 600),
      m_poApp(poApp),
      m_oRecentConnections(poApp, "Recent Files", this, ID_RECENTCONNECTION)
{
    // One font for every message list, handed out by ShowConnection; it is created on the display
    // only in create() and deleted by the destructor.
    m_poFont = LUD_NEW FXFont(poApp, "courier", 10, FXFont::Bold, FXFont::Straight, FONTENCODING_DEFAULT,
                              FXFont::NonExpanded);
    setIcon(poApp->GetIcon(CBusvaneApp::ICON_MAIN));
    setMiniIcon(poApp->GetIcon(CBusvaneApp::ICON_MAINMINI));

    // FOX lays children out in creation order, so the status bar claims the bottom edge before the
    // bottom dock site, and the menu bar the top edge before the top dock site.
    FXStatusBar* poStatusBar =
        LUD_NEW FXStatusBar(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X | STATUSBAR_WITH_DRAGCORNER);
    poStatusBar->getStatusLine()->setNormalText(Translate("Ready."));
    m_poMenuBar = LUD_NEW FXMenuBar(this, LAYOUT_SIDE_TOP | LAYOUT_FILL_X);

    m_apoDockSites[0] = LUD_NEW FXDockSite(this, LAYOUT_SIDE_TOP | LAYOUT_FILL_X);
    m_apoDockSites[1] = LUD_NEW FXDockSite(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);
    m_apoDockSites[2] = LUD_NEW FXDockSite(this, LAYOUT_SIDE_LEFT | LAYOUT_FILL_Y);
    m_apoDockSites[3] = LUD_NEW FXDockSite(this, LAYOUT_SIDE_RIGHT | LAYOUT_FILL_Y);
    // Where a torn-off toolbar floats; it lives outside the window's child tree, so the destructor
    // deletes it itself.
    m_poToolBarShell = LUD_NEW FXToolBarShell(this, FRAME_RAISED);

    // Docked at first in the top site; m_poToolBarShell takes it when it is torn off.
    m_poToolBar = LUD_NEW FXToolBar(m_apoDockSites[0], m_poToolBarShell,
                                    LAYOUT_DOCK_NEXT | LAYOUT_SIDE_TOP | LAYOUT_FILL_X | FRAME_RAISED);
    // The double grip is the handle by which the toolbar is dragged off or docked elsewhere.
    LUD_NEW FXToolBarGrip(m_poToolBar, m_poToolBar, FXToolBar::ID_TOOLBARGRIP, TOOLBARGRIP_DOUBLE);

    // The selectors from ID_SENDWINDOW to ID_LAST - 1 are given to the extended client; they are
    // the connection commands the menus and toolbar send to it.
    m_poMDIClient = LUD_NEW FXMDIClientEx(this, CConnectionCommands::ID_SENDWINDOW, CConnectionCommands::ID_LAST - 1,
                                          LAYOUT_FILL_X | LAYOUT_FILL_Y);
    m_poMDIChildIcon = LUD_NEW FXGIFIcon(poApp, BusvaneIcons::icon_new);
    // One MDI menu shared by every message window, passed on in ShowConnection.
    m_poMDIMenu = LUD_NEW FXMDIMenu(this, m_poMDIClient);
    // Translated once, right after FXMDIMenu has put in its fixed English texts.
    TranslateToolkitMenu(m_poMDIMenu);
    LUD_NEW FXMDIWindowButton(m_poMenuBar, m_poMDIMenu, m_poMDIClient, FXMDIClient::ID_MDI_MENUWINDOW,
                              LAYOUT_LEFT);
    // Right-aligned items are placed from the right edge in creation order, so the close button
    // ends up rightmost, then restore, then minimize.
    LUD_NEW FXMDIDeleteButton(m_poMenuBar, m_poMDIClient, FXMDIClient::ID_MDI_MENUCLOSE, FRAME_RAISED | LAYOUT_RIGHT);
    LUD_NEW FXMDIRestoreButton(m_poMenuBar, m_poMDIClient, FXMDIClient::ID_MDI_MENURESTORE,
                               FRAME_RAISED | LAYOUT_RIGHT);
    LUD_NEW FXMDIMinimizeButton(m_poMenuBar, m_poMDIClient, FXMDIClient::ID_MDI_MENUMINIMIZE,
                                FRAME_RAISED | LAYOUT_RIGHT);

    // After the MDI client and the menu bar exist, since the menu entries and buttons target them.
    BuildMenus();
    BuildToolBar();
}

CMainFrame::~CMainFrame()
{
    // The message windows go first, each sending its CLOSE and handing its
    // connection to the sign-off; then the answers are awaited together.
    m_poMDIClient->setActiveChild(nullptr, FALSE);
    // The next sibling is read before the delete, because the deleted child's own getNext goes
    // with it.
    FXWindow* poChild = m_poMDIClient->getFirst();
    while (poChild != nullptr)
    {
        FXWindow* poNext = poChild->getNext();
        // Only message windows are deleted here; other children go with the window tree
        // afterwards.
        if (dynamic_cast<CMessageWindowBase*>(poChild) != nullptr)
        {
            delete poChild;
        }
        poChild = poNext;
    }
    // Must follow the loop: it awaits the connections handed to m_oSignOff, including those of the
    // windows just deleted.
    m_oSignOff.Finish();
    for (FXMenuPane*& poPane : m_apoMenuPanes)
    {
        // The panes are popups, not children of the frame, so they are deleted here and nulled.
        delete poPane;
        poPane = nullptr;
    }
    // The MDI menu is a popup too, outside the window's child tree; left
    // alone, its entries would still point at the MDI client that goes now.
    delete m_poMDIMenu;
    m_poMDIMenu = nullptr;
    delete m_poFont;
    // Owned by the frame, not by any window, so nothing else deletes them.
    delete m_poMDIChildIcon;
    delete m_poToolBarShell;
}

void CMainFrame::BuildMenus()
{
    CBusvaneApp* poApp = m_poApp;
    for (FXMenuPane*& poPane : m_apoMenuPanes)
    {
        // Made before any title so that each MENU_ index has its pane; all are deleted in the
        // destructor.
        poPane = LUD_NEW FXMenuPane(this);
    }

    FXMenuPane* poPane = m_apoMenuPanes[MENU_APPLICATION];
    LUD_NEW FXMenuTitle(m_poMenuBar, Translate("&Application"), nullptr, poPane);
    LUD_NEW FXMenuCommand(poPane, Translate("&New connection\tCtl-N\tCreate new connection."),
                          poApp->GetIcon(CBusvaneApp::ICON_NEWCONNECTION), this, ID_NEWCONNECTION);
    // ID_ANYFILES shows this separator only while the list holds at least one connection; the one
    // below works the same way.
    NewSeparator(poPane, &m_oRecentConnections, FXRecentFiles::ID_ANYFILES);
    // Ten slots, ID_FILE_1 to ID_FILE_10; FXRecentFiles gives each its label and hides those
    // without an entry.
    for (FXSelector nFile = FXRecentFiles::ID_FILE_1; nFile <= FXRecentFiles::ID_FILE_10; ++nFile)
    {
        LUD_NEW FXMenuCommand(poPane, FXString::null, nullptr, &m_oRecentConnections, nFile);
    }
    LUD_NEW FXMenuCommand(poPane, Translate("&Clear recent connections"), nullptr, &m_oRecentConnections,
                          FXRecentFiles::ID_CLEAR);
    NewSeparator(poPane, &m_oRecentConnections, FXRecentFiles::ID_ANYFILES);
    LUD_NEW FXMenuCommand(poPane, Translate("&Quit\tCtl-Q\tQuit application."), poApp->GetIcon(CBusvaneApp::ICON_QUIT),
                          poApp, FXApp::ID_QUIT);

    poPane = m_apoMenuPanes[MENU_CONNECTION];
    LUD_NEW FXMenuTitle(m_poMenuBar, Translate("&Connection"), nullptr, poPane);
    struct SEntry
    {
        const char* m_pszText;
        CBusvaneApp::EIcon m_eIcon;
        FXSelector m_nSelector;
    };
    // TranslateLater only marks the texts for the catalogue; the loop below translates them when
    // the entries are made.
    const SEntry aoConnectionEntries[] = {
        {TranslateLater("&Resume\t\tResume capturing."), CBusvaneApp::ICON_RESUME, CConnectionCommands::ID_RESUME},
        {TranslateLater("Sus&pend\t\tSuspend capturing."), CBusvaneApp::ICON_SUSPEND, CConnectionCommands::ID_SUSPEND},
        {TranslateLater("Send\t\tSend a CAN telegram."), CBusvaneApp::ICON_SEND, CConnectionCommands::ID_SENDWINDOW},
        {TranslateLater("Clear window\t\tClears the message window."), CBusvaneApp::ICON_CLEARWINDOW,
         CConnectionCommands::ID_CLEARWINDOW},
        {TranslateLater("&Settings\t\tChange connection settings."), CBusvaneApp::ICON_SETTINGS, CConnectionCommands::ID_SETTINGS},
        {TranslateLater("&Info\t\tSee properties of Corvex"), CBusvaneApp::ICON_INFO, CConnectionCommands::ID_INFO},
    };
    for (const SEntry& oEntry : aoConnectionEntries)
    {
        // Every connection command goes to the MDI client, not to a window, so it reaches the
        // connection that is in front.
        LUD_NEW FXMenuCommand(poPane, Translate(oEntry.m_pszText), poApp->GetIcon(oEntry.m_eIcon), m_poMDIClient,
                              oEntry.m_nSelector);
    }
    // Enabled while the connection in front uses an interpreter script.
    LUD_NEW FXMenuCommand(poPane, Translate("Re&load interpreter script\t\tLoads the Lua interpreter script again."),
                          nullptr, m_poMDIClient, CConnectionCommands::ID_LUARESTART);

    poPane = m_apoMenuPanes[MENU_EXTRAS];
    LUD_NEW FXMenuTitle(m_poMenuBar, Translate("E&xtras"), nullptr, poPane);
    LUD_NEW FXMenuCommand(poPane, Translate("&Digital IO\t\tSee/change digital IO settings."),
                          poApp->GetIcon(CBusvaneApp::ICON_DIGITALIO), this, ID_DIGITALIO);
    LUD_NEW FXMenuCommand(poPane, Translate("&Options\t\tSee/change program options."),
                          poApp->GetIcon(CBusvaneApp::ICON_OPTIONS), this, ID_OPTIONS);

    poPane = m_apoMenuPanes[MENU_WINDOW];
    LUD_NEW FXMenuTitle(m_poMenuBar, Translate("&Window"), nullptr, poPane);
    LUD_NEW FXMenuCommand(poPane, Translate("Tile &Horizontally"), nullptr, m_poMDIClient,
                          FXMDIClient::ID_MDI_TILEHORIZONTAL);
    LUD_NEW FXMenuCommand(poPane, Translate("Tile &Vertically"), nullptr, m_poMDIClient,
                          FXMDIClient::ID_MDI_TILEVERTICAL);
    LUD_NEW FXMenuCommand(poPane, Translate("C&ascade"), nullptr, m_poMDIClient, FXMDIClient::ID_MDI_CASCADE);
    LUD_NEW FXMenuCommand(poPane, Translate("&Close"), nullptr, m_poMDIClient, FXMDIClient::ID_MDI_CLOSE);
    // Shown only while there is at least one MDI child, through ID_MDI_ANY's update.
    NewSeparator(poPane, m_poMDIClient, FXMDIClient::ID_MDI_ANY);
    for (FXSelector nChild = FXMDIClient::ID_MDI_1; nChild <= FXMDIClient::ID_MDI_4; ++nChild)
    {
        // Radio entries for the first four child windows; the client fills in their labels.
        LUD_NEW FXMenuRadio(poPane, FXString::null, m_poMDIClient, nChild);
    }
    LUD_NEW FXMenuCommand(poPane, Translate("&Others..."), nullptr, m_poMDIClient, FXMDIClient::ID_MDI_OVER_5);

    poPane = m_apoMenuPanes[MENU_HELP];
    // LAYOUT_RIGHT puts the Help title at the right end of the menu bar.
    LUD_NEW FXMenuTitle(m_poMenuBar, Translate("&Help"), nullptr, poPane, LAYOUT_RIGHT);
    LUD_NEW FXMenuCommand(poPane, Translate("&About Busvane ..."), nullptr, this, ID_ABOUT);
    LUD_NEW FXMenuCommand(poPane, Translate("&Help..."), nullptr, this, ID_HELP);
}

void CMainFrame::BuildToolBar()
{
    CBusvaneApp* poApp = m_poApp;
    auto NewButton = [this, poApp](const char* pszText, CBusvaneApp::EIcon eIcon, FXObject* poTarget,
                                   FXSelector nSelector, FXuint nLayout) {
        // Translated first, then shaped by CToolBarText::ButtonText; FOX reads the parts after the
        // tabs as tooltip and help text.
        LUD_NEW FXButton(m_poToolBar, CToolBarText::ButtonText(Translate(pszText)).c_str(), poApp->GetIcon(eIcon),
                         poTarget, nSelector, TOOLBAR_BUTTON | nLayout);
    };
    // A layout of 0 leaves the button in the left-to-right row.
    NewButton(TranslateLater("New\t\tCreate new connection."), CBusvaneApp::ICON_NEWCONNECTION, this, ID_NEWCONNECTION, 0);
    LUD_NEW FXSeparator(m_poToolBar, SEPARATOR_GROOVE);
    NewButton(TranslateLater("Resume\t\tResume capturing."), CBusvaneApp::ICON_RESUME, m_poMDIClient, CConnectionCommands::ID_RESUME,
              0);
    NewButton(TranslateLater("Suspend\t\tSuspend capturing."), CBusvaneApp::ICON_SUSPEND, m_poMDIClient,
              CConnectionCommands::ID_SUSPEND, 0);
    NewButton(TranslateLater("Send\t\tSend a CAN telegram."), CBusvaneApp::ICON_SEND, m_poMDIClient,
              CConnectionCommands::ID_SENDWINDOW, 0);
    NewButton(TranslateLater("Clear window\t\tClears the message window."), CBusvaneApp::ICON_CLEARWINDOW, m_poMDIClient,
              CConnectionCommands::ID_CLEARWINDOW, 0);
    NewButton(TranslateLater("Settings\t\tChange connection settings."), CBusvaneApp::ICON_SETTINGS, m_poMDIClient,
              CConnectionCommands::ID_SETTINGS, 0);
    NewButton(TranslateLater("Digital IO\t\tSee/change digital IO settings."), CBusvaneApp::ICON_DIGITALIO, this, ID_DIGITALIO, 0);
    NewButton(TranslateLater("Info\t\tSee properties of connection."), CBusvaneApp::ICON_INFO, m_poMDIClient,
              CConnectionCommands::ID_INFO, 0);
    // Right-aligned buttons are placed from the right edge: Help first, so About stands left of it.
    NewButton(TranslateLater("Help\t\tOnline Help of Busvane."), CBusvaneApp::ICON_HELP, this, ID_HELP, LAYOUT_RIGHT);
    NewButton(TranslateLater("About\t\tAbout Busvane."), CBusvaneApp::ICON_ABOUT, this, ID_ABOUT, LAYOUT_RIGHT);
}

void CMainFrame::create()
{
    FXMainWindow::create();
    m_poFont->create();
    m_poMDIChildIcon->create();
    show(PLACEMENT_SCREEN);
}

CMessageWindowBase* CMainFrame::OpenConnection(const char* pszAddress)
{
    CCANDevice* poDevice = LUD_NEW CCANDevice;
    // A null address becomes an empty host, so Init always gets a text.
    poDevice->Init(pszAddress != nullptr ? pszAddress : "", DEFAULT_CAN_PORT, CLudTCPIPBase::SOCKET_TCP);
    poDevice->SetName("CMessageWindow:m_pCANDevice");
    CMessageWindowBase* poWindow = nullptr;
    {
        // Scoped so that the dialog is gone before the device is handed to m_oSignOff below.
        CConnectWindow oDialog(this, poDevice);
        if (oDialog.execute(PLACEMENT_OWNER))
        {
            poWindow = ShowConnection(poDevice);
            // The host is read from the dialog's device after the dialog, so what was typed into
            // it is what the list remembers.
            m_oRecentConnections.appendFile(oDialog.GetDevice()->GetHost().c_str());
        }
    }
    // Null only when the dialog was cancelled, as ShowConnection always returns a window; the
    // device then goes to the sign-off rather than being deleted here.
    if (poWindow == nullptr)
    {
        // A failed Accept may have left the link up.
        m_oSignOff.Take(poDevice);
    }
    return poWindow;
}

CMessageWindowBase* CMainFrame::ShowConnection(CCANDevice* poDevice)
{
    CMessageWindowBase* poWindow = nullptr;
    // VIEW_GROUPED gets the last-value window; every other view mode gets the plain message
    // window.
    if (poDevice->GetViewMode() == CCANDevice::VIEW_GROUPED)
    {
        poWindow = LUD_NEW CMessageWindowLastValue(poDevice, m_poMDIClient, m_poMDIChildIcon, m_poMDIMenu);
    }
    else
    {
        poWindow = LUD_NEW CMessageWindow(poDevice, m_poMDIClient, m_poMDIChildIcon, m_poMDIMenu);
    }
    poWindow->SetListFont(m_poFont);
    // Set before create(), so the window has its sign-off from the start and can hand its
    // connection over when it closes.
    poWindow->SetSignOff(&m_oSignOff);
    poWindow->create();
    // Brings the new window to the front; TRUE lets the client notify its target of the change.
    m_poMDIClient->setActiveChild(poWindow, TRUE);
    return poWindow;
}

long CMainFrame::onCmdAbout(FXObject*, FXSelector, void*)
{
    m_poApp->ShowAbout(this);
    return 1;
}

long CMainFrame::onCmdHelp(FXObject*, FXSelector, void*)
{
    m_poApp->OnHelp(this);
    return 1;
}

long CMainFrame::onCmdRecentConnection(FXObject*, FXSelector, void* ptr)
{
    // ptr carries the chosen entry's text from FXRecentFiles, which is the host stored by
    // OpenConnection.
    OpenConnection(static_cast<const char*>(ptr));
    return 1;
}

long CMainFrame::onCmdNewConnection(FXObject*, FXSelector, void*)
{
    // A new connection starts from the application's address setting.
    OpenConnection(m_poApp->m_strIPAddress.c_str());
    return 1;
}

long CMainFrame::onCmdOptions(FXObject*, FXSelector, void*)
{
    COptionWindow oDialog(this);
    if (oDialog.execute(PLACEMENT_OWNER))
    {
        // Stored only on OK; the text domain is bound once at start, so the message asks for a
        // restart.
        oDialog.StoreLanguage();
        FXMessageBox::information(this, MBOX_OK, Translate("Info"), "%s",
                                  Translate("Language settings will be active when application is started again."));
    }
    return 1;
}

long CMainFrame::onCmdDigitalIO(FXObject*, FXSelector, void*)
{
    CDigitalWindow oDialog(this);
    // Modal; the dialog is done with when execute returns and goes at the end of the scope.
    oDialog.execute(PLACEMENT_OWNER);
    return 1;
}
