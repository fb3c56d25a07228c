// Helpers of the settings panels.
#include "panelsupport.h"

#include "busvaneapp.h"
#include "ludnew.h"
#include "translation.h"

using namespace FX;

CBusvaneApp* GetBusvaneApp(FXWindow* poWindow)
{
    CBusvaneApp* poApp = dynamic_cast<CBusvaneApp*>(poWindow->getApp());
    if (poApp == nullptr)
    {
        // fxerror reports the window's class and ends the program, so callers never receive a null
        // pointer.
        fxerror("%s: the Busvane application object is missing.\n", poWindow->getClassName());
    }
    return poApp;
}

void ShowErrorBox(FXWindow* poOwner, const std::string& strText)
{
    // The text is passed as a "%s" argument, so a percent sign in it is shown literally instead of
    // being read as a format.
    FXMessageBox::error(poOwner, MBOX_OK, Translate("Error"), "%s", strText.c_str());
}

FXVerticalFrame* AddPanelFrame(FXComposite* poPanel, const char* pszTitle)
{
    // Padding and spacing are all 4, and the frame fills the panel in both directions.
    FXVerticalFrame* poFrame = LUD_NEW FXVerticalFrame(poPanel, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4,
                                                       4, 4);
    LUD_NEW FXLabel(poFrame, pszTitle, nullptr, LAYOUT_LEFT);
    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    return poFrame;
}

void EnableWindow(FXWindow* poWindow, bool bEnable)
{
    if (bEnable)
    {
        poWindow->enable();
    }
    else
    {
        poWindow->disable();
    }
}
