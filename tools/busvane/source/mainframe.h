// The program's main window: menu bar, tool bar, status bar and the MDI
// client that holds one message window per connection; recent connections.
//
// Notes: the connections of closed windows and of cancelled connection
// dialogs are signed off in the background (CConnectionSignOff). Quitting
// closes every message window first, which sends CLOSE on every connection
// at once, and then waits for all answers together, at most one client
// time-out in all; so no connection outlives this window.
#pragma once

#include <fx.h>

#include "connectionsignoff.h"

class CBusvaneApp;
class CCANDevice;
class CMessageWindowBase;

class CMainFrame : public FX::FXMainWindow
{
    FXDECLARE(CMainFrame)

protected:
    CMainFrame() = default;

public:
    enum
    {
        ID_ABOUT = FX::FXMainWindow::ID_LAST,
        ID_HELP,
        ID_RECENTCONNECTION,
        ID_NEWCONNECTION,
        ID_OPTIONS,
        ID_DIGITALIO,
        ID_LAST
    };

    // The five menu panes, in menu bar order.
    enum EMenu
    {
        MENU_APPLICATION,
        MENU_CONNECTION,
        MENU_EXTRAS,
        MENU_WINDOW,
        MENU_HELP,
        MENU_COUNT
    };

    explicit CMainFrame(CBusvaneApp* poApp);
    ~CMainFrame() override;

    void create() override;

    // The CAN port a new connection starts from (CAN A).
    static constexpr FX::FXushort DEFAULT_CAN_PORT = 5001;

    // Runs the connection dialog for a new connection to the address; when
    // it is accepted, the connection's message window (returned; null when
    // cancelled) and a recent entry.
    CMessageWindowBase* OpenConnection(const char* pszAddress);
    // The message window of an accepted connection (its view mode chooses
    // the view); the window owns the connection from here on.
    CMessageWindowBase* ShowConnection(CCANDevice* poDevice);

    FX::FXMDIClient* GetMDIClient() const { return m_poMDIClient; }
    FX::FXMenuBar* GetMenuBar() const { return m_poMenuBar; }
    FX::FXMenuPane* GetMenuPane(EMenu eMenu) const { return m_apoMenuPanes[eMenu]; }
    FX::FXToolBar* GetToolBar() const { return m_poToolBar; }
    FX::FXRecentFiles& GetRecentConnections() { return m_oRecentConnections; }
    FX::FXFont* GetListFont() const { return m_poFont; }
    FX::FXIcon* GetMDIChildIcon() const { return m_poMDIChildIcon; }
    FX::FXMDIMenu* GetMDIMenu() const { return m_poMDIMenu; }

    long onCmdAbout(FX::FXObject*, FX::FXSelector, void*);
    long onCmdHelp(FX::FXObject*, FX::FXSelector, void*);
    long onCmdRecentConnection(FX::FXObject*, FX::FXSelector, void*);
    long onCmdNewConnection(FX::FXObject*, FX::FXSelector, void*);
    long onCmdOptions(FX::FXObject*, FX::FXSelector, void*);
    long onCmdDigitalIO(FX::FXObject*, FX::FXSelector, void*);

private:
    void BuildMenus();
    void BuildToolBar();

    CBusvaneApp* m_poApp = nullptr;
    FX::FXMenuBar* m_poMenuBar = nullptr;
    FX::FXMDIClient* m_poMDIClient = nullptr;
    FX::FXMDIMenu* m_poMDIMenu = nullptr;
    FX::FXMenuPane* m_apoMenuPanes[MENU_COUNT] = {};
    FX::FXFont* m_poFont = nullptr;
    FX::FXIcon* m_poMDIChildIcon = nullptr;
    FX::FXToolBarShell* m_poToolBarShell = nullptr;
    FX::FXDockSite* m_apoDockSites[4] = {};
    FX::FXToolBar* m_poToolBar = nullptr;
    FX::FXRecentFiles m_oRecentConnections;
    CConnectionSignOff m_oSignOff;
};
