// Small helpers the settings panels share: the application object they read
// and write the settings of, and their error box.
#pragma once

#include <fx.h>

#include <string>

class CBusvaneApp;

// The program's application object; a fatal error when the toolkit
// application is another one (the panels cannot work without the settings).
CBusvaneApp* GetBusvaneApp(FX::FXWindow* poWindow);

// An application-modal error box with an OK button, titled "Error"
// (translated), showing the text as it stands.
void ShowErrorBox(FX::FXWindow* poOwner, const std::string& strText);
