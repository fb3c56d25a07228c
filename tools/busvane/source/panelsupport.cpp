// Helpers of the settings panels.
#include "panelsupport.h"

#include "busvaneapp.h"
#include "translation.h"

using namespace FX;

CBusvaneApp* GetBusvaneApp(FXWindow* poWindow)
{
    CBusvaneApp* poApp = dynamic_cast<CBusvaneApp*>(poWindow->getApp());
    if (poApp == nullptr)
    {
        fxerror("%s: the Busvane application object is missing.\n", poWindow->getClassName());
    }
    return poApp;
}

void ShowErrorBox(FXWindow* poOwner, const std::string& strText)
{
    FXMessageBox::error(poOwner, MBOX_OK, Translate("Error"), "%s", strText.c_str());
}
