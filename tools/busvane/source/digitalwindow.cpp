// Digital I/O dialog.
#include "digitalwindow.h"

#include "busvaneapp.h"
#include "digitalio.h"
#include "ludnew.h"
#include "translation.h"

using namespace FX;

// Registers the class with FOX: base FXDialogBox and an empty message map.
FXIMPLEMENT(CDigitalWindow, FXDialogBox, nullptr, 0)

namespace
{
const FXuint BUTTON_OPTIONS = FRAME_RAISED | FRAME_THICK | LAYOUT_LEFT;
}

CDigitalWindow::CDigitalWindow(FXWindow* poOwner)
    : FXDialogBox(poOwner, Translate("Digital IO settings"), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 10, 10, 10, 10,
                  4, 4),
      m_poApp(dynamic_cast<CBusvaneApp*>(poOwner->getApp()))
{
    // When the owner's application is not a CBusvaneApp, the address stays empty.
    if (m_poApp != nullptr)
    {
        m_strAddress = m_poApp->m_strIPAddress.c_str();
    }
    FXVerticalFrame* poFrame = LUD_NEW FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0,
                                                       5, 5);
    // The panel gets the dialog's copy of the address, the CAN device and the 4 input and 4 output
    // lines.
    m_poPanel = LUD_NEW CDigitalIO(poFrame, m_strAddress, CCorvexClient::DEVICE_CAN, INPUT_COUNT, OUTPUT_COUNT, true);
    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* poButtons = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X | PACK_UNIFORM_WIDTH, 0, 0, 0, 0,
                                                             0, 0, 0, 0);
    // Close sends ID_CANCEL to the dialog itself, which ends it; it is the default and initially
    // focused button.
    m_poCloseButton = LUD_NEW FXButton(poButtons, Translate("&Close"), nullptr, this, ID_CANCEL,
                                       BUTTON_OPTIONS | BUTTON_DEFAULT | BUTTON_INITIAL, 0, 0, 0, 0, 20, 20, 2, 2);
    // Write and read target the panel, not the dialog, so CDigitalIO handles their commands.
    m_poWriteButton = LUD_NEW FXButton(poButtons, Translate("&Write outputs"), nullptr, m_poPanel,
                                       CDigitalIO::ID_WRITE, BUTTON_OPTIONS, 0, 0, 0, 0, 20, 20, 2, 2);
    m_poReadButton = LUD_NEW FXButton(poButtons, Translate("&Read inputs/outputs"), nullptr, m_poPanel,
                                      CDigitalIO::ID_READ, BUTTON_OPTIONS, 0, 0, 0, 0, 20, 20, 2, 2);
}
