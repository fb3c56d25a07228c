// Program option dialog: the language of the user interface (system
// default, English, German), stored for the next start.
#pragma once

#include <fx.h>

class CBusvaneSettings;

class COptionWindow : public FX::FXDialogBox
{
    FXDECLARE(COptionWindow)

protected:
    COptionWindow() = default;

public:
    explicit COptionWindow(FX::FXWindow* poOwner);
    ~COptionWindow() override;

    // Stores the chosen language in the settings ("en", "de", or empty).
    void StoreLanguage();

    FX::FXListBox* GetLanguageList() const { return m_poLanguageList; }

private:
    CBusvaneSettings* GetSettings() const;

    FX::FXListBox* m_poLanguageList = nullptr;
    FX::FXIcon* m_poTabIcon = nullptr;
};
