// Application object of the desktop program.
#include "busvaneapp.h"

#include "abouttext.h"
#include "busvaneicons.h"
#include "languageoption.h"
#include "ludnew.h"
#include "mainframe.h"
#include "translation.h"

using namespace FX;

// Sends the help-failure command, posted through the message channel, to onCmdHelpFailed.
FXDEFMAP(CBusvaneApp) CBusvaneAppMap[] = {
    FXMAPFUNC(SEL_COMMAND, CBusvaneApp::ID_HELP_FAILED, CBusvaneApp::onCmdHelpFailed),
};

FXIMPLEMENT(CBusvaneApp, FXApp, CBusvaneAppMap, ARRAYNUMBER(CBusvaneAppMap))

namespace
{
// The file name in its untranslated form; Main sets the help file to its translation once the
// stored language has been applied.
const char* const HELP_FILE = TranslateLater("Busvane.chm");

// The order must follow EIcon: the constructor loads entry i into m_apoIcons[i], and GetIcon looks
// icons up by their enum value.
const unsigned char* const g_apIconImages[CBusvaneApp::ICON_COUNT] = {
    BusvaneIcons::icon_new,       BusvaneIcons::icon_quit,      BusvaneIcons::icon_about,
    BusvaneIcons::icon_help,      BusvaneIcons::icon_settings,  BusvaneIcons::icon_options,
    BusvaneIcons::icon_info,      BusvaneIcons::icon_resume,    BusvaneIcons::icon_suspend,
    BusvaneIcons::icon_send,      BusvaneIcons::icon_clear,     BusvaneIcons::icon_digitalio,
    BusvaneIcons::icon_busvane32, BusvaneIcons::icon_busvane16, BusvaneIcons::icon_network32,
    BusvaneIcons::icon_filter32,  BusvaneIcons::icon_global20,  BusvaneIcons::icon_window20,
};
}

// The settings base gets the application's registry store, so every setting is read from and
// written to it.
CBusvaneApp::CBusvaneApp()
    : CLudFXApplication("Busvane", ".can.log"), CBusvaneSettings(&reg()), m_oChannel(this), m_oHelp(HELP_FILE)
{
    // The viewer's result can come from the watch thread; only a failure is passed on, as a
    // message the GUI thread handles in onCmdHelpFailed.
    m_oHelp.SetViewerResult([this](bool bShown) {
        if (!bShown)
        {
            m_oChannel.message(this, FXSEL(SEL_COMMAND, ID_HELP_FAILED));
        }
    });
    SetName("Busvane");
    CLudVersionInfo& oVersion = GetVersionInfo();
    oVersion.SetProductName("Busvane");
    oVersion.SetVersion(1, 0, 27);
    oVersion.SetCompany(VENDOR);
    oVersion.SetWebAddress("www.ludrafen.example");
    oVersion.SetCopyright("Copyright (C) 2026");
    for (int i = 0; i < ICON_COUNT; ++i)
    {
        // The application owns these icons and deletes them in its destructor.
        m_apoIcons[i] = LUD_NEW FXGIFIcon(this, g_apIconImages[i]);
    }
}

CBusvaneApp::~CBusvaneApp()
{
    for (FXIcon*& poIcon : m_apoIcons)
    {
        delete poIcon;
        poIcon = nullptr;
    }
}

FXIcon* CBusvaneApp::GetIcon(EIcon eIcon) const
{
    // Any value outside 0 to ICON_COUNT-1, ICON_COUNT itself included, gives null instead of
    // reading past the array.
    return (eIcon >= 0 && eIcon < ICON_COUNT) ? m_apoIcons[eIcon] : nullptr;
}

void CBusvaneApp::EvaluateOptions(CLudOptionParser& oParser)
{
    if (oParser.IsReadMode())
    {
        // In read mode the stored settings are loaded first; ReadSettings reads only once, so the
        // later call in Main changes nothing.
        ReadSettings();
    }
    ReadOption(oParser, "admin", false, m_bAdmin, false);
}

void CBusvaneApp::ApplyLanguage()
{
    // A locale that CLanguageOption does not accept leaves the current language as it is.
    if (!CLanguageOption::IsApplied(m_strLocale))
    {
        return;
    }
    CTranslation* poTranslation = GetTranslation();
    if (poTranslation != nullptr)
    {
        poTranslation->SetLanguage(m_strLocale.c_str());
    }
    else
    {
        // With no translation object from the application, a temporary CTranslation is used only
        // for this call.
        CTranslation().SetLanguage(m_strLocale.c_str());
    }
}

void CBusvaneApp::Main()
{
    // Settings first, then the language, then the translated help file name, then the main frame,
    // so the frame's texts are built in the stored language.
    ReadSettings();
    ApplyLanguage();
    m_oHelp.SetFileName(Translate(HELP_FILE));
    m_poMainFrame = LUD_NEW CMainFrame(this);
    SetExitCode(0);
    CLudFXApplication::Main();
}

void CBusvaneApp::OnHelp(FXWindow* poOwner)
{
    if (!m_oHelp.ShowHelp())
    {
        FXMessageBox::error(poOwner, MBOX_OK, Translate("Application error"), "%s",
                            Translate("Help not available."));
    }
}

long CBusvaneApp::onCmdHelpFailed(FXObject*, FXSelector, void*)
{
    const char* pszCaption = Translate("Application error");
    const char* pszText = Translate("Help not available.");
    // The error box belongs to the main frame once it exists, and to the application while there
    // is none.
    if (m_poMainFrame != nullptr)
    {
        FXMessageBox::error(m_poMainFrame, MBOX_OK, pszCaption, "%s", pszText);
    }
    else
    {
        FXMessageBox::error(this, MBOX_OK, pszCaption, "%s", pszText);
    }
    // 1 marks the message as handled.
    return 1;
}

void CBusvaneApp::ShowAbout(FXWindow* poOwner)
{
    // Font and dialog live on the stack for the modal run; the frames, labels and button are
    // children of the dialog.
    FXFont oBannerFont(this, "helvetica", 14, FXFont::Bold);
    FXDialogBox oDialog(poOwner, Translate("About Busvane"), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0);
    FXGIFIcon* poLogo = LUD_NEW FXGIFIcon(this, BusvaneIcons::icon_logo, 0, IMAGE_OPAQUE);
    FXHorizontalFrame* poFrame =
        LUD_NEW FXHorizontalFrame(&oDialog, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    LUD_NEW FXLabel(poFrame, FXString::null, poLogo, LAYOUT_CENTER_Y | JUSTIFY_CENTER_Y, 0, 0, 0, 0, 0, 0, 0, 0);
    FXVerticalFrame* poText = LUD_NEW FXVerticalFrame(poFrame, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 12, 12, 10,
                                                      10);
    FXLabel* poBanner = LUD_NEW FXLabel(poText, "B . u . s . v . a . n . e", nullptr, LAYOUT_FILL_X | JUSTIFY_LEFT);
    poBanner->setFont(&oBannerFont);
    LUD_NEW FXHorizontalSeparator(poText, SEPARATOR_LINE | LAYOUT_FILL_X);
    // Built from the version info the constructor filled in.
    LUD_NEW FXLabel(poText, CAboutText::Build(GetVersionInfo()).c_str(), nullptr, LAYOUT_FILL_X | JUSTIFY_LEFT);
    FXButton* poOk = LUD_NEW FXButton(poText, Translate("&OK"), nullptr, &oDialog, FXDialogBox::ID_ACCEPT,
                                      BUTTON_DEFAULT | BUTTON_INITIAL | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT,
                                      0, 0, 0, 0, 24, 24, 4, 4);
    poOk->setFocus();
    // Blocks until the OK button's ID_ACCEPT ends the dialog; the logo is deleted only after that.
    oDialog.execute(PLACEMENT_OWNER);
    delete poLogo;
}
