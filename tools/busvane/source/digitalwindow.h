// The "Digital IO settings" dialog of the Extras menu: the digital
// input/output panel for a CAN gateway (4 inputs, 4 outputs, address
// editable) with the commands to read the lines and write the outputs.
#pragma once

#include <fx.h>

class CBusvaneApp;
class CDigitalIO;

class CDigitalWindow : public FX::FXDialogBox
{
    FXDECLARE(CDigitalWindow)

protected:
    CDigitalWindow() = default;

public:
    // Lines of the CAN gateway's digital port.
    static constexpr int INPUT_COUNT = 4;
    static constexpr int OUTPUT_COUNT = 4;

    // Starts from the program's address setting.
    explicit CDigitalWindow(FX::FXWindow* poOwner);

    CDigitalIO* GetPanel() const { return m_poPanel; }
    // The buttons in their row's order: close, write, read.
    FX::FXButton* GetCloseButton() const { return m_poCloseButton; }
    FX::FXButton* GetWriteButton() const { return m_poWriteButton; }
    FX::FXButton* GetReadButton() const { return m_poReadButton; }

private:
    CBusvaneApp* m_poApp = nullptr;
    FX::FXString m_strAddress;
    CDigitalIO* m_poPanel = nullptr;
    FX::FXButton* m_poCloseButton = nullptr;
    FX::FXButton* m_poWriteButton = nullptr;
    FX::FXButton* m_poReadButton = nullptr;
};
