// Network settings panel: gateway address, CAN port, protocol (admin only),
// confirmation and transmit-only flags.
#include <cstdlib>
#include <string>

#include "busvaneapp.h"
#include "candevice.h"
#include "canporttable.h"
#include "fxlistboxex.h"
#include "ludnew.h"
#include "ludtcpipbase.h"
#include "panelsupport.h"
#include "programmerinfo.h"
#include "translation.h"
#include "widgetwidth.h"

using namespace FX;

FXDEFMAP(CCANNetworkSettings) CCANNetworkSettingsMap[] = {
    FXMAPFUNC(SEL_COMMAND, CCANNetworkSettings::ID_PROTOCOL, CCANNetworkSettings::onCmdProtocol),
};

FXIMPLEMENT(CCANNetworkSettings, FXPacker, CCANNetworkSettingsMap, ARRAYNUMBER(CCANNetworkSettingsMap))

CCANNetworkSettings::CCANNetworkSettings(CCANDevice* poDevice, FXComposite* p, FXuint opts, FXint x, FXint y,
                                         FXint w, FXint h)
    : FXPacker(p, opts, x, y, w, h, 4, 4, 4, 4, 4, 4), m_poApp(GetBusvaneApp(this)), m_poDevice(poDevice),
      m_nSocketType(CLudTCPIPBase::SOCKET_TCP)
{
    // bProperties is true when the device already has a window, meaning the connection is open;
    // only then are the two check boxes read from the device, so a new connection starts with both
    // unchecked.
    const bool bProperties = m_poDevice->HasWindow();
    const bool bConfirmation = bProperties && m_poDevice->GetConfirmData();
    const bool bTransmitOnly = bProperties && !m_poDevice->GetMonitor();

    // An open connection shows (and stores back) its own port; a new one the stored port.
    m_strAddress = m_poDevice->GetHost().c_str();
    // SelectPort turns the port into a row of the port table and falls back to row 0 when the port
    // is not in the table, so the list below always gets a valid current item.
    SelectPort(bProperties ? m_poDevice->GetPort() : m_poApp->m_nPort);
    // The data targets bind the address field and the port list to m_strAddress and m_nPortIndex;
    // edits land in these members directly, which is why ApplyToDevice and GetPort read the
    // members instead of the widgets.
    m_oAddressTarget.connect(m_strAddress);
    m_oPortIndexTarget.connect(m_nPortIndex);

    FXVerticalFrame* poFrame = AddPanelFrame(this, Translate("network settings"));

    // There are six columns for the one row built below: address label, address field, protocol
    // box (or an empty label), a stretching frame, port label and port list.
    FXMatrix* poAddress = LUD_NEW FXMatrix(poFrame, 6, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    m_poAddressLabel = LUD_NEW FXLabel(poAddress, Translate("network address:"), nullptr,
                                       LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y | LAYOUT_FIX_WIDTH, 0, 0, 100, 0);
    WidenToText(m_poAddressLabel);
    m_poAddressField = LUD_NEW FXTextField(poAddress, 16, &m_oAddressTarget, FXDataTarget::ID_VALUE,
                                           TEXTFIELD_NORMAL | LAYOUT_CENTER_Y);
    if (m_poApp->IsAdmin())
    {
        m_poProtocol = LUD_NEW FXListBoxEx(poAddress, this, ID_PROTOCOL,
                                           FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_FIX_WIDTH |
                                               LAYOUT_CENTER_Y,
                                           0, 0, 57, 0);
        // The item values are decimal texts that onCmdProtocol parses back into m_nSocketType.
        m_poProtocol->AppendValueItem(Translate("TCP"), "1");
        m_poProtocol->AppendValueItem(Translate("UDP"), "2");
        m_poProtocol->setNumVisible(2);
        // This selects the item whose value is the decimal text of m_nSocketType, and the first
        // item (TCP) when no item matches.
        const FXint nItem = m_poProtocol->FindValue(std::to_string(m_nSocketType).c_str());
        m_poProtocol->setCurrentItem(nItem >= 0 ? nItem : 0);
        WidenToItems(m_poProtocol);
    }
    else
    {
        // Without the protocol box, this empty label fills its column so the following widgets
        // keep their places in the six-column matrix.
        LUD_NEW FXLabel(poAddress, "");
    }
    LUD_NEW FXFrame(poAddress, FRAME_NONE | LAYOUT_FILL_X);
    LUD_NEW FXLabel(poAddress, Translate("CAN Port:"), nullptr, LABEL_NORMAL | LAYOUT_CENTER_Y);
    m_poPortList = LUD_NEW FXListBox(poAddress, &m_oPortIndexTarget, FXDataTarget::ID_VALUE,
                                     FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_FIX_WIDTH | LAYOUT_CENTER_Y,
                                     0, 0, 91, 0);
    // There is one list row per port table row, in table order, so a list index is also a table
    // row for CCANPortTable::GetPort.
    for (FXint i = 0; i < CCANPortTable::ROW_COUNT; ++i)
    {
        m_poPortList->appendItem(Translate(CCANPortTable::GetText(i)));
    }
    m_poPortList->setNumVisible(CCANPortTable::ROW_COUNT);
    m_poPortList->setCurrentItem(m_nPortIndex);
    WidenToItems(m_poPortList);
    if (bProperties)
    {
        // An open connection keeps its address and port, because ApplyToDevice skips Init for it,
        // so editing them is blocked.
        m_poAddressField->disable();
        m_poPortList->disable();
    }

    LUD_NEW FXLabel(poFrame, Translate("CAN settings"), nullptr, LAYOUT_LEFT);
    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXMatrix* poChecks = LUD_NEW FXMatrix(poFrame, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    m_poConfirmation = LUD_NEW FXCheckButton(poChecks, "", this, ID_CONFIRMATION);
    LUD_NEW FXLabel(poChecks, Translate("create confirmation telegrams for data requests / indications"), nullptr,
                    LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    m_poTransmitOnly = LUD_NEW FXCheckButton(poChecks, "", this, ID_TRANSMITONLY);
    LUD_NEW FXLabel(poChecks,
                    Translate("transmit only mode\n(start connection suspended / Corvex sends no data indications)"),
                    nullptr, LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);

    // The second argument FALSE sets the state without sending a message to the button's target.
    m_poConfirmation->setCheck(bConfirmation, FALSE);
    m_poTransmitOnly->setCheck(bTransmitOnly, FALSE);
}

// The port is recomputed from the row currently picked in the list, and m_nPort is refreshed as a
// side effect so that StoreSettings sees the picked port.
FXushort CCANNetworkSettings::GetPort()
{
    m_nPort = CCANPortTable::GetPort(m_nPortIndex);
    return m_nPort;
}

void CCANNetworkSettings::SelectPort(FXint nPort)
{
    const int32_t nRow = CCANPortTable::FindPort(nPort);
    // An unknown port selects row 0, so m_nPort can end up different from nPort; for example, a
    // port missing from the table becomes row 0's port.
    m_nPortIndex = nRow >= 0 ? nRow : 0;
    m_nPort = CCANPortTable::GetPort(m_nPortIndex);
}

void CCANNetworkSettings::SetConfirmationOn()
{
    m_poConfirmation->setCheck(TRUE, FALSE);
}

void CCANNetworkSettings::ApplyToDevice(CCANDevice* poDevice)
{
    // A null poDevice applies the settings to the device the panel was built for.
    CCANDevice* poTarget = poDevice != nullptr ? poDevice : m_poDevice;
    // An open connection keeps its address, port and protocol.
    if (!poTarget->HasWindow())
    {
        // Only here is GetPort called for a new connection, so m_nPort follows the list only after
        // this has run.
        poTarget->Init(m_strAddress.text(), GetPort(), m_nSocketType);
    }
    poTarget->SetConfirmData(m_poConfirmation->getCheck() == TRUE);
    // Transmit-only is capturing off.
    poTarget->SetMonitor(m_poTransmitOnly->getCheck() != TRUE);
}

void CCANNetworkSettings::StoreSettings()
{
    m_poApp->SetIPAddress(m_strAddress.text());
    // m_nPort changes only in SelectPort and GetPort; calling this after ApplyToDevice on a new
    // connection stores the port picked in the list, and otherwise the port chosen at construction
    // is stored.
    m_poApp->SetPort(m_nPort);
}

long CCANNetworkSettings::onCmdProtocol(FXObject*, FXSelector, void*)
{
    if (m_poProtocol != nullptr)
    {
        // The selected item's value text is parsed as base 10, so "2" gives 2; the null check
        // covers panels built without the admin-only protocol box.
        m_nSocketType = static_cast<FXint>(std::strtol(m_poProtocol->GetCurrentValue().text(), nullptr, 10));
    }
    return 1;
}
