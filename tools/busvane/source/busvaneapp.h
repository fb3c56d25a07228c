// The desktop program's application object: the frame and the toolkit
// joined, the icons that windows and dialogs share, the help access, the
// program-wide settings (CBusvaneSettings) and the about box.
#pragma once

#include <fx.h>

#include "busvanesettings.h"
#include "htmlhelp.h"
#include "ludfxapplication.h"

class CMainFrame;

class CBusvaneApp : public CLudFXApplication, public CBusvaneSettings
{
public:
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

    // Shows the help page; an error box when it can't be shown.
    void OnHelp(FX::FXWindow* poOwner);
    void ShowAbout(FX::FXWindow* poOwner);
    // The stored language at start: applied when it is "en" or "de".
    void ApplyLanguage();

private:
    FX::FXIcon* m_apoIcons[ICON_COUNT] = {};
    CMainFrame* m_poMainFrame = nullptr;
    CHtmlHelp m_oHelp;
};
