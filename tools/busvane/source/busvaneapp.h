// The desktop program's application object: the frame and the toolkit
// joined, the icons that windows and dialogs share, the help access, the
// program-wide settings (CBusvaneSettings) and the about box.
//
// Notes: the help viewer is watched on a thread of its own; its failure
// reaches the GUI thread through the message channel as ID_HELP_FAILED.
#pragma once

#include <fx.h>

#include "busvanesettings.h"
#include "fxmessagechannel.h"
#include "htmlhelp.h"
#include "ludfxapplication.h"

class CMainFrame;

class CBusvaneApp : public CLudFXApplication, public CBusvaneSettings
{
    FXDECLARE(CBusvaneApp)

public:
    enum
    {
        ID_HELP_FAILED = FX::FXApp::ID_LAST,
        ID_LAST
    };

    enum EIcon
    {
        ICON_NEWCONNECTION,
        ICON_QUIT,
        ICON_ABOUT,
        ICON_HELP,
        ICON_SETTINGS,
        ICON_OPTIONS,
        ICON_INFO,
        ICON_RESUME,
        ICON_SUSPEND,
        ICON_SEND,
        ICON_CLEARWINDOW,
        ICON_DIGITALIO,
        ICON_MAIN,
        ICON_MAINMINI,
        // The connection dialog's panel buttons.
        ICON_NETWORK,
        ICON_FILTER,
        ICON_GLOBAL,
        ICON_WINDOW,
        ICON_COUNT
    };

    CBusvaneApp();
    ~CBusvaneApp() override;

    void EvaluateOptions(CLudOptionParser& oParser) override;
    void Main() override;

    FX::FXIcon* GetIcon(EIcon eIcon) const;
    CMainFrame* GetMainFrame() const { return m_poMainFrame; }
    CHtmlHelp& GetHelp() { return m_oHelp; }

    // Shows the help page; an error box when it can't be shown, also later
    // when the viewer gives up.
    void OnHelp(FX::FXWindow* poOwner);
    long onCmdHelpFailed(FX::FXObject*, FX::FXSelector, void*);
    void ShowAbout(FX::FXWindow* poOwner);
    // The stored language at start: applied when it is "en" or "de".
    void ApplyLanguage();

private:
    FX::FXIcon* m_apoIcons[ICON_COUNT] = {};
    CMainFrame* m_poMainFrame = nullptr;
    // Declared before the help: the viewer watch posts through it until the help goes.
    FXMessageChannel m_oChannel;
    CHtmlHelp m_oHelp;
};
