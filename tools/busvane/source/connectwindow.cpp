// Connection dialog.
#include "connectwindow.h"

#include "busvaneapp.h"
#include "candevice.h"
#include "ludnew.h"
#include "panelsupport.h"
#include "translation.h"

using namespace FX;

// Only Accept is mapped here; Close sends FXDialogBox's own ID_CANCEL.
FXDEFMAP(CConnectWindow) CConnectWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, CConnectWindow::ID_APPLYSETTINGS, CConnectWindow::onCmdApplySettings),
};

FXIMPLEMENT(CConnectWindow, FXDialogBox, CConnectWindowMap, ARRAYNUMBER(CConnectWindowMap))

namespace
{
const FXuint PANEL_FRAME = LAYOUT_FILL_X | LAYOUT_FILL_Y;
const FXuint BOTTOM_BUTTON = BUTTON_NORMAL | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT;

// Each panel sits in its own unpadded frame, and the order of these frames in the switcher is the
// index its button opens.
FXVerticalFrame* NewPanelFrame(FXSwitcher* poSwitcher)
{
    return LUD_NEW FXVerticalFrame(poSwitcher, PANEL_FRAME, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
}  // namespace

CConnectWindow::CConnectWindow(FXWindow* poOwner, CCANDevice* poDevice)
    : FXDialogBox(poOwner, Translate("Connection properties"), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 0, 0, 0, 0,
                  4, 4),
      m_poDevice(poDevice)
{
    m_poApp = GetBusvaneApp(this);
    // An open connection has its filters checked against the gateway before the panels are built;
    // a new one only gets another title.
    if (m_poDevice->HasWindow())
    {
        CheckFilters();
    }
    else
    {
        setTitle(Translate("Create new connection "));
    }

    FXVerticalFrame* poFrame =
        LUD_NEW FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    FXHorizontalFrame* poContents = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X | LAYOUT_FILL_Y);
    FXVerticalFrame* poButtons =
        LUD_NEW FXVerticalFrame(poContents, FRAME_SUNKEN | LAYOUT_FILL_Y | PACK_UNIFORM_WIDTH | PACK_UNIFORM_HEIGHT);
    m_poSwitcher = LUD_NEW FXSwitcher(poContents, LAYOUT_FILL_X | LAYOUT_FILL_Y);

    // Creation order fixes the switcher indices 0 to 4 (network, mask, range, global, window) and
    // must match aoButtons below; the filter panel's second argument is 1 for mask and 0 for
    // range.
    m_poNetworkPanel = LUD_NEW CCANNetworkSettings(m_poDevice, NewPanelFrame(m_poSwitcher), PANEL_FRAME);
    m_poMaskPanel = LUD_NEW CCANFilterSettings(m_poDevice, 1, NewPanelFrame(m_poSwitcher), PANEL_FRAME);
    m_poRangePanel = LUD_NEW CCANFilterSettings(m_poDevice, 0, NewPanelFrame(m_poSwitcher), PANEL_FRAME);
    // The global panel gets the dialog as its confirmation switch so it can call
    // SetConfirmationOn.
    m_poGlobalPanel = LUD_NEW CCANGlobalSettings(m_poDevice, NewPanelFrame(m_poSwitcher), this, PANEL_FRAME);
    m_poWindowPanel = LUD_NEW CCANWindowSettings(m_poDevice, NewPanelFrame(m_poSwitcher), PANEL_FRAME);

    struct SPanelButton
    {
        const char* m_pszText;
        CBusvaneApp::EIcon m_eIcon;
    };
    // Tabs split each text into label, tool tip and status help, as FOX buttons expect;
    // TranslateLater leaves the translating to the Translate call in the loop.
    const SPanelButton aoButtons[] = {
        {TranslateLater("Network\tChange settings\tChange network settings."), CBusvaneApp::ICON_NETWORK},
        {TranslateLater("Mask filter\tChange mask filters\tChange mask filters for incoming telegrams."),
         CBusvaneApp::ICON_FILTER},
        {TranslateLater("Range filter\tChange range filters\tChange range filters for incoming telegrams."),
         CBusvaneApp::ICON_FILTER},
        {TranslateLater("Global\tChange globals\tChange global device settings."), CBusvaneApp::ICON_GLOBAL},
        {TranslateLater("Window\tChange window\tChange window settings."), CBusvaneApp::ICON_WINDOW},
    };
    // ID_OPEN_FIRST + n opens switcher child n, so the fifth button opens the window panel.
    FXSelector nPanel = FXSwitcher::ID_OPEN_FIRST;
    for (const SPanelButton& oButton : aoButtons)
    {
        LUD_NEW FXButton(poButtons, Translate(oButton.m_pszText), m_poApp->GetIcon(oButton.m_eIcon), m_poSwitcher,
                         nPanel++, FRAME_RAISED | ICON_ABOVE_TEXT | LAYOUT_FILL_Y);
    }
    m_poSwitcher->setCurrent(0);

    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* poBottom = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X | PACK_UNIFORM_WIDTH);
    // Right-aligned buttons are placed from the right edge: Close first, so Accept stands left of it.
    LUD_NEW FXButton(poBottom, Translate("&Close"), nullptr, this, ID_CANCEL, BOTTOM_BUTTON, 0, 0, 0, 0, 20, 20, 2, 2);
    FXButton* poAccept = LUD_NEW FXButton(poBottom, Translate("&Accept"), nullptr, this, ID_APPLYSETTINGS,
                                          BOTTOM_BUTTON | BUTTON_INITIAL | BUTTON_DEFAULT, 0, 0, 0, 0, 20, 20, 2, 2);
    // Accept is the initial default button and has focus, so Enter applies the settings.
    poAccept->setFocus();
}

void CConnectWindow::SetConfirmationOn()
{
    m_poNetworkPanel->SetConfirmationOn();
}

// The connection's filters are copied before the request; a nonzero result from GetFilter ends the
// check silently, and only the first differing entry is reported, once.
void CConnectWindow::CheckFilters()
{
    CCANFilterEntry aoCopy[CCANFilterEntry::COUNT];
    std::copy(m_poDevice->GetFilters(), m_poDevice->GetFilters() + CCANFilterEntry::COUNT, aoCopy);
    CCANFilterEntry aoGateway[CCANFilterEntry::COUNT] = {};
    if (m_poDevice->GetClient()->GetFilter(aoGateway) != 0)
    {
        return;
    }
    for (int i = 0; i < CCANFilterEntry::COUNT; ++i)
    {
        if (aoGateway[i] != aoCopy[i])
        {
            FXMessageBox::error(getApp(), MBOX_OK, Translate("Filter error"), "%s",
                                Translate("The Filter read back from corvex are different to the last filter set!"));
            return;
        }
    }
}

// All panels write into the connection before anything is sent; a new connection connects only
// now, so the panels' values are what it connects with.
bool CConnectWindow::ApplySettings()
{
    m_poNetworkPanel->ApplyToDevice();
    m_poMaskPanel->ApplyToDevice();
    m_poRangePanel->ApplyToDevice();
    m_poGlobalPanel->ApplyToDevice();
    m_poWindowPanel->ApplyToDevice();

    int32_t nResult = 0;
    if (!m_poDevice->HasWindow())
    {
        nResult = m_poDevice->Connect();
    }
    // A failed connect keeps the dialog open without sending anything further.
    if (nResult != 0)
    {
        FXMessageBox::error(this, MBOX_OK, Translate("Connect-Error"), "%s",
                            m_poDevice->GetErrorText(nResult).c_str());
        return false;
    }
    // Filters and configuration follow only when the globals succeeded, so nResult holds the first
    // failing step.
    nResult = m_poDevice->ApplyGlobals();
    if (nResult == 0)
    {
        nResult = m_poDevice->ApplyFilterAndConfig();
    }
    // RESULT_HIGHSPEED_FILTER is shown as information rather than as an error, and the dialog
    // still closes.
    if (nResult == CCANDevice::RESULT_HIGHSPEED_FILTER)
    {
        FXMessageBox::information(this, MBOX_OK, Translate("Config info"), "%s",
                                  m_poDevice->GetErrorText(nResult).c_str());
    }
    else if (nResult != 0)
    {
        FXMessageBox::error(this, MBOX_OK, Translate("Error"), "%s", m_poDevice->GetErrorText(nResult).c_str());
    }
    // Sent whatever the earlier steps returned; its own failure is shown but never keeps the
    // dialog open.
    const int32_t nCANopenResult = m_poDevice->ApplyCANopenMode();
    if (nCANopenResult != 0)
    {
        FXMessageBox::error(this, MBOX_OK, Translate("Error"), "%s",
                            m_poDevice->GetErrorText(nCANopenResult).c_str());
    }
    // Of the apply results only an invalid baud rate keeps the dialog open; a filter error, for
    // example, is shown and the dialog still closes.
    return nResult != CCANDevice::RESULT_INVALID_BAUDRATE;
}

long CConnectWindow::onCmdApplySettings(FXObject*, FXSelector, void*)
{
    if (!ApplySettings())
    {
        // Only what a connection was opened or changed with becomes the
        // start of the next one, not an address that failed.
        return 1;
    }
    // ID_ACCEPT ends the dialog's modal run; the panels still exist afterwards, so storing can
    // follow it.
    handle(this, FXSEL(SEL_COMMAND, ID_ACCEPT), nullptr);
    m_poNetworkPanel->StoreSettings();
    m_poMaskPanel->StoreSettings();
    m_poRangePanel->StoreSettings();
    m_poGlobalPanel->StoreSettings();
    m_poWindowPanel->StoreSettings();
    return 1;
}
