// Device information box.
#include "corvexinfobox.h"

#include "corvexclient.h"
#include "corvexerror.h"
#include "corvexinfotexts.h"
#include "ludnew.h"
#include "translate.h"

using namespace FX;

// There is no message map of its own: the Close button sends ID_ACCEPT, which FXDialogBox handles.
FXIMPLEMENT(CCorvexInfoBox, FXDialogBox, nullptr, 0)

namespace
{
const FXuint FIELD_OPTIONS = TEXTFIELD_NORMAL | FRAME_SUNKEN | FRAME_THICK;

// A label and a ridge line, then a grid of two columns.
FXMatrix* NewSection(FXComposite* poParent, const char* pszTitle)
{
    // The title goes through Translate here, so callers pass the untranslated text.
    LUD_NEW FXLabel(poParent, Translate(pszTitle));
    LUD_NEW FXHorizontalSeparator(poParent, SEPARATOR_RIDGE | LAYOUT_FILL_X);
    return LUD_NEW FXMatrix(poParent, 2, MATRIX_BY_COLUMNS | PACK_UNIFORM_HEIGHT | LAYOUT_FILL_X);
}

// A label and a read-only field bound to a data target.
void NewField(FXMatrix* poGrid, const char* pszLabel, FXint nColumns, FXDataTarget* poTarget)
{
    LUD_NEW FXLabel(poGrid, Translate(pszLabel));
    FXTextField* poField = LUD_NEW FXTextField(poGrid, nColumns, poTarget, FXDataTarget::ID_VALUE, FIELD_OPTIONS);
    // Disabled, the field is read-only but still shows its target's value.
    poField->disable();
}
}  // namespace

CCorvexInfoBox::CCorvexInfoBox(CCorvexClient* poClient, FXWindow* poOwner)
    : FXDialogBox(poOwner, Translate("Corvex device info"), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 10, 10, 10, 10,
                  4, 4),
      m_poClient(poClient)
{
    // Each data target is tied to the text with the same index, so the field built on
    // m_apoTargets[i] shows m_astrTexts[i].
    for (int i = 0; i < TEXT_COUNT; ++i)
    {
        m_apoTargets[i] = LUD_NEW FXDataTarget(m_astrTexts[i]);
    }
    FXVerticalFrame* poFrame =
        LUD_NEW FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    FXMatrix* poGrid = NewSection(poFrame, TranslateLater("device info"));
    NewField(poGrid, TranslateLater("device type"), 17, m_apoTargets[TEXT_DEVICE_TYPE]);
    NewField(poGrid, TranslateLater("MAC address"), 17, m_apoTargets[TEXT_MAC]);
    poGrid = NewSection(poFrame, TranslateLater("versions"));
    NewField(poGrid, TranslateLater("hardware version"), 10, m_apoTargets[TEXT_HARDWARE]);
    NewField(poGrid, TranslateLater("firmware version"), 10, m_apoTargets[TEXT_FIRMWARE]);
    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* poButtons = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X);
    LUD_NEW FXButton(poButtons, Translate("&Close"), nullptr, this, ID_ACCEPT,
                     BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0, 20, 20, 2,
                     2);
    // The texts are read once, after the fields exist, and reach the fields through the targets.
    UpdateInfo();
}

CCorvexInfoBox::~CCorvexInfoBox()
{
    // Each target was created in the constructor and is owned by the box.
    for (FXDataTarget*& poTarget : m_apoTargets)
    {
        delete poTarget;
        poTarget = nullptr;
    }
}

void CCorvexInfoBox::UpdateInfo()
{
    // Without a client or an open link nothing is asked, so all four fields keep their texts,
    // which are empty after construction.
    if (m_poClient == nullptr || m_poClient->GetConnectState() != CLudTCPIPBase::STATE_CONNECTED)
    {
        return;
    }
    // The device type is set before GetInfo, so it is shown even when that request fails.
    const FXString strType = DeviceTypeString(m_poClient->GetDeviceType()).c_str();
    m_astrTexts[TEXT_DEVICE_TYPE] = strType;
    CDeviceInfo oInfo;
    // A nonzero result leaves the hardware, firmware and MAC texts unchanged.
    if (m_poClient->GetInfo(&oInfo) != 0)
    {
        return;
    }
    m_astrTexts[TEXT_DEVICE_TYPE] = strType;
    m_astrTexts[TEXT_HARDWARE] = CCorvexInfoTexts::HardwareVersion(oInfo.HWVersion).c_str();
    m_astrTexts[TEXT_FIRMWARE] = CCorvexInfoTexts::FirmwareVersion(oInfo.SWVersion).c_str();
    m_astrTexts[TEXT_MAC] = CCorvexInfoTexts::MACAddress(oInfo.MAC).c_str();
}
