// Global settings panel: the gateway's CAN globals (baud rate from the list
// or as bit-timing registers, operating mode, termination, high speed, time
// stamps) and, with "admin", its CANopen mode.
#include "busvaneapp.h"
#include "bittiming.h"
#include "canbaudrate.h"
#include "candevice.h"
#include "fxlistboxex.h"
#include "fxtextfieldwb.h"
#include "ludnew.h"
#include "panelsupport.h"
#include "programmerinfo.h"
#include "translation.h"
#include "widgetwidth.h"

using namespace FX;

namespace
{
// The row index in this list is the mode number that reaches SetGlobals. The texts are only marked
// here and are translated when the list is filled.
const char* const OPERATING_MODES[] = {
    TranslateLater("normal"),
    TranslateLater("loop back"),
    TranslateLater("listen"),
    TranslateLater("configuration"),
};
// Must equal the number of entries above. It bounds the mode taken from the connection and the
// list's visible rows.
constexpr FXint OPERATING_MODE_COUNT = 4;
}

// ID_CNF1 to ID_CNF3 share one SEL_CHANGED handler, which tells the register by its id. Both
// CANopen check boxes reuse ID_AUTOAPPLY.
FXDEFMAP(CCANGlobalSettings) CCANGlobalSettingsMap[] = {
    FXMAPFUNC(SEL_COMMAND, CCANGlobalSettings::ID_AUTOAPPLY, CCANGlobalSettings::onCmdAutoApply),
    FXMAPFUNC(SEL_COMMAND, CCANGlobalSettings::ID_APPLY, CCANGlobalSettings::onCmdApply),
    FXMAPFUNC(SEL_COMMAND, CCANGlobalSettings::ID_RETRIEVE, CCANGlobalSettings::onCmdRetrieve),
    FXMAPFUNC(SEL_COMMAND, CCANGlobalSettings::ID_BAUDRATE, CCANGlobalSettings::onCmdBaudrate),
    FXMAPFUNCS(SEL_CHANGED, CCANGlobalSettings::ID_CNF1, CCANGlobalSettings::ID_CNF3,
               CCANGlobalSettings::onChangedRegister),
    FXMAPFUNC(SEL_COMMAND, CCANGlobalSettings::ID_TIMESTAMP, CCANGlobalSettings::onCmdTimestamp),
};

FXIMPLEMENT(CCANGlobalSettings, FXPacker, CCANGlobalSettingsMap, ARRAYNUMBER(CCANGlobalSettingsMap))

CCANGlobalSettings::CCANGlobalSettings(CCANDevice* poDevice, FXComposite* p, CConfirmationSwitch* poDialog,
                                       FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXPacker(p, opts, x, y, w, h, 4, 4, 4, 4, 4, 4), m_poApp(GetBusvaneApp(this)), m_poDevice(poDevice),
      m_poDialog(poDialog)
{
    // A connection that already has a window means the panel edits a live connection. Only then
    // does it get Apply and Retrieve and show that connection's globals.
    const bool bProperties = m_poDevice->HasWindow();

    FXVerticalFrame* poFrame = AddPanelFrame(this, Translate("global settings"));

    FXMatrix* poAutoApply = LUD_NEW FXMatrix(poFrame, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    m_poAutoApply = LUD_NEW FXCheckButton(poAutoApply, "", this, ID_AUTOAPPLY);
    LUD_NEW FXLabel(poAutoApply, Translate("set the globals automatically when opening connection"), nullptr,
                    LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);

    // Starts from the application's stored baud rate choice and register bytes. For a live
    // connection, SetBaudrate below may replace them.
    m_nBaudrateIndex = m_poApp->m_nBaudrateIndex;
    m_anCNF[0] = m_poApp->m_nMCPRegisterCNF1;
    m_anCNF[1] = m_poApp->m_nMCPRegisterCNF2;
    m_anCNF[2] = m_poApp->m_nMCPRegisterCNF3;
    // Through this target the mode list writes its current row into m_nOperatingMode and shows
    // m_nOperatingMode on updates.
    m_oModeTarget.connect(m_nOperatingMode);

    FXMatrix* poMatrix = LUD_NEW FXMatrix(poFrame, 3, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    LUD_NEW FXLabel(poMatrix, Translate("baud rate"), nullptr, LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    m_poBaudrateList = LUD_NEW FXListBoxEx(poMatrix, this, ID_BAUDRATE,
                                           FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_FIX_WIDTH |
                                               LAYOUT_CENTER_Y,
                                           0, 0, 110, 0);
    for (FXint i = 0; i < CCANBaudrate::ITEM_COUNT; ++i)
    {
        const CCANBaudrate::SItem& oItem = CCANBaudrate::GetItem(i);
        m_poBaudrateList->AppendValueItem(Translate(oItem.pszText), oItem.pszValue);
    }
    m_poBaudrateList->setNumVisible(7);
    // The row comes from CCANBaudrate::ShownItem rather than from the stored index itself.
    m_poBaudrateList->setCurrentItem(CCANBaudrate::ShownItem(m_nBaudrateIndex));
    WidenToItems(m_poBaudrateList);
    FXHorizontalFrame* poRegisters = LUD_NEW FXHorizontalFrame(poMatrix, LAYOUT_CENTER_Y, 0, 0, 0, 0, 0, 0, 0, 0);
    LUD_NEW FXLabel(poRegisters, Translate("Register"), nullptr, LABEL_NORMAL | LAYOUT_CENTER_Y);
    const char* const apszRegisters[3] = {TranslateLater("CNF1:"), TranslateLater("CNF2:"), TranslateLater("CNF3:")};
    for (FXint i = 0; i < 3; ++i)
    {
        LUD_NEW FXLabel(poRegisters, Translate(apszRegisters[i]), nullptr, LABEL_NORMAL | LAYOUT_CENTER_Y);
        // The field's target is the panel with ID_CNF1 + i, so its changes reach
        // onChangedRegister.
        m_apoCNF[i] = LUD_NEW FXTextFieldWB(poRegisters, 4, this, ID_CNF1 + i,
                                            TEXTFIELD_NORMAL | TEXTFIELD_INTEGER | LAYOUT_CENTER_Y);
        // A register is one byte: nothing above 0xFF may reach its neighbour.
        m_apoCNF[i]->SetLimit(CCANBaudrate::REGISTER_MAX);
        // Puts the register byte into the field. onChangedRegister reads edits back the same way
        // with ID_GETINTVALUE.
        m_apoCNF[i]->handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &m_anCNF[i]);
    }
    LUD_NEW FXLabel(poMatrix, "");
    LUD_NEW FXLabel(poMatrix, Translate("Corvex:"), nullptr, LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    // Read-only output, filled by ShowBitTiming.
    m_poCorvexTiming = LUD_NEW FXTextField(poMatrix, 45, nullptr, 0, TEXTFIELD_NORMAL | LAYOUT_CENTER_Y);
    m_poCorvexTiming->disable();
    LUD_NEW FXLabel(poMatrix, "");
    LUD_NEW FXLabel(poMatrix, Translate("Corvex sola/bina:"), nullptr, LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    m_poSolaBinaTiming = LUD_NEW FXTextField(poMatrix, 45, nullptr, 0, TEXTFIELD_NORMAL | LAYOUT_CENTER_Y);
    m_poSolaBinaTiming->disable();
    ShowBitTiming();

    LUD_NEW FXLabel(poMatrix, Translate("operating mode"), nullptr, LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    m_poModeList = LUD_NEW FXListBox(poMatrix, &m_oModeTarget, FXDataTarget::ID_VALUE,
                                     FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_FIX_WIDTH | LAYOUT_CENTER_Y,
                                     0, 0, 110, 0);
    for (const char* pszMode : OPERATING_MODES)
    {
        m_poModeList->appendItem(Translate(pszMode));
    }
    m_poModeList->setNumVisible(OPERATING_MODE_COUNT);
    WidenToItems(m_poModeList);
    FXHorizontalFrame* poBus = LUD_NEW FXHorizontalFrame(poMatrix, LAYOUT_CENTER_Y, 0, 0, 0, 0, 0, 0, 0, 0);
    LUD_NEW FXLabel(poBus, Translate("CAN Termination:"), nullptr, LABEL_NORMAL | LAYOUT_CENTER_Y);
    m_poTermination = LUD_NEW FXCheckButton(poBus, "", nullptr, 0, CHECKBUTTON_NORMAL | LAYOUT_CENTER_Y);
    LUD_NEW FXLabel(poBus, "");
    LUD_NEW FXLabel(poBus, Translate("High speed:"), nullptr, LABEL_NORMAL | LAYOUT_CENTER_Y);
    m_poHighSpeed = LUD_NEW FXCheckButton(poBus, "", nullptr, 0, CHECKBUTTON_NORMAL | LAYOUT_CENTER_Y);
    // The FALSE argument sets a check without sending a command, so no handler runs while the
    // panel is built.
    m_poTermination->setCheck(m_bTermination, FALSE);
    m_poHighSpeed->setCheck(m_bHighSpeed, FALSE);

    FXHorizontalFrame* poTimestamp = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X);
    LUD_NEW FXLabel(poTimestamp, Translate("Timestamp in data indication:"), nullptr, LABEL_NORMAL | LAYOUT_CENTER_Y);
    m_poTimestamp = LUD_NEW FXCheckButton(poTimestamp, "", this, ID_TIMESTAMP, CHECKBUTTON_NORMAL | LAYOUT_CENTER_Y);
    LUD_NEW FXLabel(poTimestamp,
                    Translate("(this option sets automatically the option\n 'create confirmation telegrams for data "
                              "requests / indications' \nin network settings)"),
                    nullptr, LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    // Without notification onCmdTimestamp does not run, so building the panel leaves the dialog's
    // confirmation option alone.
    m_poTimestamp->setCheck(m_bTimestamp, FALSE);

    // Only admins get the CANopen choice. Later uses check the box pointers for null before
    // touching either box.
    if (m_poApp->IsAdmin())
    {
        FXMatrix* poCANopen = LUD_NEW FXMatrix(poFrame, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
        // Both CANopen boxes send ID_AUTOAPPLY, so ticking either reruns onCmdAutoApply. That
        // handler enables "CANopen function on" only while this box is ticked.
        m_poSetCANopen = LUD_NEW FXCheckButton(poCANopen, "", this, ID_AUTOAPPLY);
        LUD_NEW FXLabel(poCANopen, Translate("set the CANopen functionality when opening connection"), nullptr,
                        LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
        LUD_NEW FXLabel(poCANopen, "");
        m_poCANopenOn = LUD_NEW FXCheckButton(poCANopen, Translate("CANopen function on"), this, ID_AUTOAPPLY);
        // Stays disabled until the set box is ticked, or until the connection reports that it set
        // the mode itself.
        m_poCANopenOn->disable();
    }

    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    LUD_NEW FXLabel(poFrame, Translate("CAUTION: global settings apply to all connections of an Corvex CAN device."),
                    nullptr, LAYOUT_LEFT);

    if (bProperties)
    {
        FXHorizontalFrame* poButtons = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X);
        LUD_NEW FXButton(poButtons, Translate("A&pply"), nullptr, this, ID_APPLY, BUTTON_NORMAL, 0, 0, 0, 0, 20, 20, 2,
                         2);
        LUD_NEW FXButton(poButtons, Translate("&Retrieve"), nullptr, this, ID_RETRIEVE, BUTTON_NORMAL, 0, 0, 0, 0, 20,
                         20, 2, 2);

        FXuint nBaudrate = 0;
        FXuchar nMode = 0;
        bool bTermination = false;
        bool bHighSpeed = false;
        bool bTimestamp = false;
        bool bAutoApply = false;
        m_poDevice->GetGlobals(nBaudrate, nMode, bTermination, bHighSpeed, bTimestamp, bAutoApply);
        // The list has four modes; the connection only ever gets one of them from this panel.
        m_nOperatingMode = nMode < OPERATING_MODE_COUNT ? nMode : 0;
        bool bCANopenSet = false;
        bool bCANopenOn = false;
        // Asks the gateway through the connection. bCANopenSet tells whether this connection set
        // the mode, and the result code is not checked here.
        m_poDevice->GetCANopenMode(bCANopenSet, bCANopenOn);
        m_poTermination->setCheck(bTermination, FALSE);
        m_poHighSpeed->setCheck(bHighSpeed, FALSE);
        m_poTimestamp->setCheck(bTimestamp, FALSE);
        // Set before SetBaudrate, which reads this check to decide whether the register fields are
        // editable.
        m_poAutoApply->setCheck(bAutoApply, FALSE);
        SetBaudrate(nBaudrate);
        // Runs after SetBaudrate: with auto apply on, UpdateRegisterFields then decides the
        // register fields from the list's current entry.
        EnableGlobals(bAutoApply);
        if (bCANopenSet && m_poSetCANopen != nullptr)
        {
            m_poSetCANopen->setCheck(TRUE, FALSE);
            m_poCANopenOn->enable();
        }
        if (bCANopenOn && m_poCANopenOn != nullptr)
        {
            m_poCANopenOn->setCheck(TRUE, FALSE);
        }
    }
    else
    {
        // A panel for a new connection starts with auto apply off, the first mode, and every
        // global control disabled.
        m_poAutoApply->setCheck(FALSE, FALSE);
        m_nOperatingMode = 0;
        EnableGlobals(false);
    }
}

void CCANGlobalSettings::EnableGlobals(bool bEnable)
{
    // With bEnable the register fields are not simply enabled. UpdateRegisterFields lets them be
    // edited only for the user entry of the list.
    EnableWindow(m_poBaudrateList, bEnable);
    if (bEnable)
    {
        UpdateRegisterFields();
    }
    else
    {
        for (FXTextFieldWB* poField : m_apoCNF)
        {
            poField->disable();
        }
    }
    EnableWindow(m_poModeList, bEnable);
    EnableWindow(m_poTermination, bEnable);
    EnableWindow(m_poHighSpeed, bEnable);
    EnableWindow(m_poTimestamp, bEnable);
}

bool CCANGlobalSettings::IsTerminationOn() const
{
    return m_poTermination->getCheck() == TRUE;
}

bool CCANGlobalSettings::IsHighSpeedOn() const
{
    return m_poHighSpeed->getCheck() == TRUE;
}

bool CCANGlobalSettings::IsTimestampOn() const
{
    return m_poTimestamp->getCheck() == TRUE;
}

FXuint CCANGlobalSettings::GetBaudrate()
{
    // The list's value string, not its row, picks out the user entry. CCANBaudrate::Baudrate gets
    // the index, this flag and the three register bytes, and the result is also kept in
    // m_nBaudrate.
    const bool bUser = m_poBaudrateList->GetCurrentValue() == CCANBaudrate::USER_VALUE;
    m_nBaudrate = CCANBaudrate::Baudrate(m_nBaudrateIndex, bUser, m_anCNF[0], m_anCNF[1], m_anCNF[2]);
    return m_nBaudrate;
}

void CCANGlobalSettings::SetBaudrate(FXuint nBaudrate)
{
    // Decode sorts the gateway's value into a table rate or register settings. Any other kind
    // leaves the index and the registers as they were and only disables the register fields.
    const CCANBaudrate::SDecoded oDecoded = CCANBaudrate::Decode(nBaudrate);
    bool bRegisters = false;
    if (oDecoded.eKind == CCANBaudrate::KIND_TABLE)
    {
        m_nBaudrate = nBaudrate;
        m_nBaudrateIndex = oDecoded.nIndex;
    }
    else if (oDecoded.eKind == CCANBaudrate::KIND_USER)
    {
        // For register settings m_nBaudrate is 0 until GetBaudrate computes it from the bytes
        // loaded below.
        m_nBaudrate = 0;
        m_nBaudrateIndex = oDecoded.nIndex;
        for (FXint i = 0; i < 3; ++i)
        {
            m_anCNF[i] = oDecoded.anCNF[i];
            m_apoCNF[i]->handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &m_anCNF[i]);
        }
        ShowBitTiming();
        // The register fields become editable only for register settings, and only while auto
        // apply is ticked, matching UpdateRegisterFields.
        bRegisters = m_poAutoApply->getCheck() == TRUE;
    }
    for (FXTextFieldWB* poField : m_apoCNF)
    {
        EnableWindow(poField, bRegisters);
    }
    // FALSE keeps onCmdBaudrate from running, so m_nBaudrateIndex stays as Decode gave it.
    m_poBaudrateList->setCurrentItem(CCANBaudrate::ShownItem(m_nBaudrateIndex), FALSE);
}

void CCANGlobalSettings::UpdateRegisterFields()
{
    // Both conditions must hold: the user entry chosen in the list and auto apply ticked.
    const bool bEnable = m_poBaudrateList->GetCurrentValue() == CCANBaudrate::USER_VALUE &&
                         m_poAutoApply->getCheck() == TRUE;
    for (FXTextFieldWB* poField : m_apoCNF)
    {
        EnableWindow(poField, bEnable);
    }
}

void CCANGlobalSettings::ShowBitTiming()
{
    // Both texts come from the same three register bytes, one for each oscillator constant.
    const CBitTiming oTiming(m_anCNF[0], m_anCNF[1], m_anCNF[2]);
    const char* pszTbit = Translate("Tbit:");
    const char* pszFrequency = Translate("Frequency:");
    m_poCorvexTiming->setText(oTiming.GetText(CBitTiming::OSCILLATOR_CORVEX, pszTbit, pszFrequency).c_str(), FALSE);
    m_poSolaBinaTiming->setText(oTiming.GetText(CBitTiming::OSCILLATOR_SOLA_BINA, pszTbit, pszFrequency).c_str(),
                                FALSE);
}

void CCANGlobalSettings::ShowError(const std::string& strText)
{
    ShowErrorBox(this, strText);
}

long CCANGlobalSettings::onCmdAutoApply(FXObject*, FXSelector, void*)
{
    // Reached from the auto apply box and from either CANopen box, so it re-evaluates both groups
    // whichever was clicked.
    EnableGlobals(m_poAutoApply->getCheck() == TRUE);
    if (m_poSetCANopen != nullptr)
    {
        EnableWindow(m_poCANopenOn, m_poSetCANopen->getCheck() == TRUE);
    }
    return 1;
}

long CCANGlobalSettings::onCmdBaudrate(FXObject*, FXSelector, void*)
{
    // The selected row becomes m_nBaudrateIndex, and the register fields follow the new choice.
    m_nBaudrateIndex = m_poBaudrateList->getCurrentItem();
    UpdateRegisterFields();
    return 1;
}

long CCANGlobalSettings::onChangedRegister(FXObject*, FXSelector sel, void*)
{
    // The selector's id names the register: ID_CNF1 gives 0 and ID_CNF3 gives 2.
    const FXint i = FXSELID(sel) - ID_CNF1;
    // Reads the field's integer back into m_anCNF. The field's limit keeps it within one byte
    // before the timing texts are redrawn.
    m_apoCNF[i]->handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &m_anCNF[i]);
    ShowBitTiming();
    return 1;
}

long CCANGlobalSettings::onCmdTimestamp(FXObject*, FXSelector, void*)
{
    // Runs on ticking and unticking alike. Either way it switches confirmation on in the dialog,
    // never off.
    if (m_poDialog != nullptr)
    {
        m_poDialog->SetConfirmationOn();
    }
    return 1;
}

long CCANGlobalSettings::onCmdRetrieve(FXObject*, FXSelector, void*)
{
    // Reads the gateway's globals through the client directly. The connection's stored copy is
    // changed only by Apply or ApplyToDevice.
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0;
    uint8_t bTermination = 0;
    uint8_t bHighSpeed = 0;
    uint8_t bTimestamp = 0;
    const int32_t nResult =
        m_poDevice->GetClient()->GetGlobals(nBaudrate, nMode, bTermination, bHighSpeed, bTimestamp);
    if (nResult != 0)
    {
        // On failure the panel keeps every value it showed.
        ShowError(m_poDevice->GetErrorText(nResult));
        return 1;
    }
    SetBaudrate(nBaudrate);
    // A mode beyond the list keeps the previous one and shows an error. The check boxes below are
    // still taken over.
    if (nMode < m_poModeList->getNumItems())
    {
        m_nOperatingMode = nMode;
    }
    else
    {
        ShowError(Translate("Received undefined operating mode."));
    }
    m_poTermination->setCheck(bTermination != 0, FALSE);
    m_poHighSpeed->setCheck(bHighSpeed != 0, FALSE);
    m_poTimestamp->setCheck(bTimestamp != 0, FALSE);
    return 1;
}

long CCANGlobalSettings::onCmdApply(FXObject*, FXSelector, void*)
{
    // Stores the values in the connection first and then sends them at once. A failed send leaves
    // the stored values in place.
    const FXuint nBaudrate = GetBaudrate();
    m_poDevice->SetGlobals(nBaudrate, m_nOperatingMode, IsTerminationOn(), IsHighSpeedOn(), IsTimestampOn(),
                           m_poAutoApply->getCheck() == TRUE);
    // Unlike ApplyGlobals, this sends SET_GLOBALS whatever the auto apply box says, and without
    // SET_TIME.
    const int32_t nResult = m_poDevice->GetClient()->SetGlobals(nBaudrate, m_nOperatingMode, IsTerminationOn(),
                                                                IsHighSpeedOn(), IsTimestampOn());
    if (nResult != 0)
    {
        ShowError(m_poDevice->GetErrorText(nResult));
    }
    return 1;
}

void CCANGlobalSettings::ApplyToDevice(CCANDevice* poDevice)
{
    // A null argument means the panel's own connection.
    CCANDevice* poTarget = poDevice != nullptr ? poDevice : m_poDevice;
    poTarget->SetGlobals(GetBaudrate(), m_nOperatingMode, IsTerminationOn(), IsHighSpeedOn(), IsTimestampOn(),
                         m_poAutoApply->getCheck() == TRUE);
    // Without the set box ticked nothing is recorded, and a choice recorded earlier on the target
    // stays as it was.
    if (m_poSetCANopen != nullptr && m_poSetCANopen->getCheck() == TRUE)
    {
        // Sent by the dialog once the connection is open.
        poTarget->SetPendingCANopenMode(m_poCANopenOn->getCheck() == TRUE);
    }
}

void CCANGlobalSettings::StoreSettings()
{
    // Only the baud rate choice and the register bytes go to the application from this panel. The
    // other globals stay in the connection.
    m_poApp->SetBaudrateIndex(m_nBaudrateIndex);
    // The casts keep the low byte. The fields' limit already holds each value at or below
    // REGISTER_MAX.
    m_poApp->SetMCPRegisterCNF1(static_cast<uint8_t>(m_anCNF[0]));
    m_poApp->SetMCPRegisterCNF2(static_cast<uint8_t>(m_anCNF[1]));
    m_poApp->SetMCPRegisterCNF3(static_cast<uint8_t>(m_anCNF[2]));
}
