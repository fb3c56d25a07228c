// Small helpers the settings panels share: the application object they read
// and write the settings of, the frame every panel starts with, enabling,
// and their error box.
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

// The frame that holds a panel's contents (filling the panel, padding and
// spacing 4), starting with the title and a separator line.
FX::FXVerticalFrame* AddPanelFrame(FX::FXComposite* poPanel, const char* pszTitle);

void EnableWindow(FX::FXWindow* poWindow, bool bEnable);
