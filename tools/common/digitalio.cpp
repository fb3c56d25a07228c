// Digital input/output panel.
#include "digitalio.h"

#include <algorithm>
#include <string>

#include "commonicons.h"
#include "corvexerror.h"
#include "digitaliobits.h"
#include "digitaliocalibrationdialog.h"
#include "digitalioreadthread.h"
#include "fxmessagechannel.h"
#include "fxtextfieldwb.h"
#include "ludnew.h"
#include "ludtracesite.h"
#include "translate.h"

using namespace FX;

// Read and Write share one update handler, which greys them while periodic reading runs. The whole
// ID_CALIBRATE..ID_CALIBRATE_LAST range goes to one handler, which takes the channel from the
// selector. ID_READCYCLE arrives as SEL_IO_READ from the message channel.
FXDEFMAP(CDigitalIO) CDigitalIOMap[] = {
    FXMAPFUNC(SEL_COMMAND, CDigitalIO::ID_READ, CDigitalIO::onCmdRead),
    FXMAPFUNC(SEL_UPDATE, CDigitalIO::ID_READ, CDigitalIO::onUpdReadWrite),
    FXMAPFUNC(SEL_COMMAND, CDigitalIO::ID_WRITE, CDigitalIO::onCmdWrite),
    FXMAPFUNC(SEL_UPDATE, CDigitalIO::ID_WRITE, CDigitalIO::onUpdReadWrite),
    FXMAPFUNC(SEL_COMMAND, CDigitalIO::ID_READANALOG, CDigitalIO::onCmdReadAnalog),
    FXMAPFUNC(SEL_UPDATE, CDigitalIO::ID_READANALOG, CDigitalIO::onUpdReadAnalog),
    FXMAPFUNC(SEL_COMMAND, CDigitalIO::ID_STARTREADING, CDigitalIO::onCmdStartReading),
    FXMAPFUNCS(SEL_COMMAND, CDigitalIO::ID_CALIBRATE, CDigitalIO::ID_CALIBRATE_LAST, CDigitalIO::onCmdCalibrate),
    FXMAPFUNC(SEL_IO_READ, CDigitalIO::ID_READCYCLE, CDigitalIO::onReadCycle),
};

FXIMPLEMENT(CDigitalIO, FXPacker, CDigitalIOMap, ARRAYNUMBER(CDigitalIOMap))

namespace
{
// These are the section and key under which ConnectClient stores the address in the settings
// store.
const char* const SETTINGS_SECTION = "SETTINGS";
const char* const KEY_IPADDRESS = "ipaddress";
const FXuint FIELD_OPTIONS = FRAME_SUNKEN | FRAME_THICK;

// Clamps the count to 0..MAX_LINES: a negative count builds no toggles, and a larger one is cut to
// MAX_LINES.
size_t LineCount(int32_t nCount)
{
    return static_cast<size_t>(std::clamp<int32_t>(nCount, 0, static_cast<int32_t>(CDigitalIOBits::MAX_LINES)));
}

void ShowBits(const std::vector<FXToggleButton*>& oToggles, uint32_t nBits)
{
    // This gives one pressed flag per toggle, as many as the row has.
    const std::vector<bool> oPressed = CDigitalIOBits::ToToggles(nBits, oToggles.size());
    for (size_t i = 0; i < oToggles.size(); ++i)
    {
        oToggles[i]->setState(oPressed[i] ? TRUE : FALSE);
    }
}

FXTextField* NewDisabledField(FXComposite* poParent, FXint nColumns, FXDataTarget* poTarget, bool bHex)
{
    // bHex picks FXTextFieldWB, which is used for the register values; the other fields are plain
    // text fields.
    FXTextField* poField = bHex ? LUD_NEW FXTextFieldWB(poParent, nColumns, poTarget, FXDataTarget::ID_VALUE,
                                                        FIELD_OPTIONS)
                                : LUD_NEW FXTextField(poParent, nColumns, poTarget, FXDataTarget::ID_VALUE,
                                                      FIELD_OPTIONS);
    poField->disable();
    return poField;
}

void NewSectionTitle(FXComposite* poParent, const char* pszTitle)
{
    LUD_NEW FXLabel(poParent, pszTitle, nullptr, LAYOUT_LEFT);
    LUD_NEW FXHorizontalSeparator(poParent, SEPARATOR_GROOVE | LAYOUT_FILL_X);
}
}  // namespace

CDigitalIO::CDigitalIO(FXComposite* poParent, const FXString& strAddress, int32_t nDeviceType, int32_t nInputs,
                       int32_t nOutputs, bool bAddressEditable)
    : FXPacker(poParent, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4)
{
    // The targets are tied to their members first, because the fields built below are created on
    // these targets.
    m_oInputBitsTarget.connect(m_nInputBits);
    m_oOutputBitsTarget.connect(m_nOutputBits);
    for (int32_t c = 0; c < CDigitalIOCalibration::CHANNEL_COUNT; ++c)
    {
        m_aoRawTargets[c].connect(m_anRaw[c]);
        m_aoCalibratedTargets[c].connect(m_adCalibrated[c]);
    }
    m_oAddressTarget.connect(m_strAddress);
    m_oDeviceTypeTarget.connect(m_strDeviceTypeName);
    // The icons must exist before BuildRegisterSection, because NewToggle hands them to every
    // toggle.
    m_poOnIcon = LUD_NEW FXGIFIcon(getApp(), CommonIcons::icon_toggleon);
    m_poOffIcon = LUD_NEW FXGIFIcon(getApp(), CommonIcons::icon_toggleoff);

    // SetConnection runs before the analog section exists, so its ShowAnalog does nothing; the
    // call after the sections does the showing.
    SetConnection(strAddress, nDeviceType);
    // The calibration is loaded from the settings store before any analog value is converted.
    LoadCalibration();

    BuildDeviceSection(bAddressEditable);
    BuildRegisterSection(LineCount(nInputs), LineCount(nOutputs));
    BuildAnalogSection();
    ShowAnalog(nDeviceType == CCorvexClient::DEVICE_AD);

    // The channel exists before any reading thread, which onCmdStartReading creates with it.
    m_poChannel = LUD_NEW FXMessageChannel(getApp());
}

CDigitalIO::~CDigitalIO()
{
    // The thread posts through the channel: it goes first.
    StopReading();
    delete m_poChannel;
    m_poChannel = nullptr;
    // CLOSE is sent only over a link that is up.
    if (IsConnected())
    {
        m_oClient.Close();
    }
    delete m_poOnIcon;
    delete m_poOffIcon;
    m_poOnIcon = m_poOffIcon = nullptr;
}

void CDigitalIO::BuildDeviceSection(bool bAddressEditable)
{
    NewSectionTitle(this, Translate("device settings"));
    FXMatrix* poGrid = LUD_NEW FXMatrix(this, 5, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    // As wide as its text: a fixed width cuts it off in larger fonts and in German.
    LUD_NEW FXLabel(poGrid, Translate("network address:"), nullptr, LAYOUT_CENTER_Y | JUSTIFY_LEFT);
    // The field edits m_strAddress through its target, and ConnectClient reads the address from
    // there.
    m_poAddressField = LUD_NEW FXTextField(poGrid, 16, &m_oAddressTarget, FXDataTarget::ID_VALUE, FIELD_OPTIONS);
    if (!bAddressEditable)
    {
        m_poAddressField->disable();
    }
    LUD_NEW FXLabel(poGrid, Translate("device type"), nullptr, LAYOUT_CENTER_Y);
    m_poDeviceTypeField = NewDisabledField(poGrid, 16, &m_oDeviceTypeTarget, false);
}

FXToggleButton* CDigitalIO::NewToggle(FXComposite* poParent)
{
    // No target: the state is read when the outputs are written.
    return LUD_NEW FXToggleButton(poParent, "off", "on", m_poOffIcon, m_poOnIcon, nullptr, 0,
                                  TOGGLEBUTTON_NORMAL | ICON_BEFORE_TEXT);
}

void CDigitalIO::BuildRegisterSection(size_t nInputs, size_t nOutputs)
{
    NewSectionTitle(this, Translate("digital io registers"));
    const size_t nColumns = std::max(nInputs, nOutputs);
    // Two extra columns hold the row title and the hex field. Example: 8 inputs and 4 outputs give
    // 10 columns; the header row has two empty frames and labels 1 to 8, and the output row has 4
    // toggles and 4 empty frames.
    FXMatrix* poGrid = LUD_NEW FXMatrix(this, static_cast<FXint>(nColumns + 2), MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    LUD_NEW FXFrame(poGrid, 0);
    LUD_NEW FXFrame(poGrid, 0);
    for (size_t nBit = 1; nBit <= nColumns; ++nBit)
    {
        LUD_NEW FXLabel(poGrid, std::to_string(nBit).c_str(), nullptr,
                        JUSTIFY_CENTER_X | LAYOUT_CENTER_X | LAYOUT_FILL_COLUMN);
    }

    // Describes one row, so inputs and outputs are built by the same loop, and each row's field
    // and toggles land in the matching members.
    struct SRow
    {
        const char* m_pszTitle;
        size_t m_nCount;
        FXDataTarget* m_poTarget;
        FXTextField** m_ppoField;
        std::vector<FXToggleButton*>* m_poToggles;
    };
    const SRow aoRows[] = {
        {Translate("inputs"), nInputs, &m_oInputBitsTarget, &m_poInputBitsField, &m_oInputToggles},
        {Translate("outputs"), nOutputs, &m_oOutputBitsTarget, &m_poOutputBitsField, &m_oOutputToggles},
    };
    for (const SRow& oRow : aoRows)
    {
        LUD_NEW FXLabel(poGrid, oRow.m_pszTitle, nullptr, LAYOUT_CENTER_Y);
        *oRow.m_ppoField = NewDisabledField(poGrid, 7, oRow.m_poTarget, true);
        for (size_t i = 0; i < oRow.m_nCount; ++i)
        {
            oRow.m_poToggles->push_back(NewToggle(poGrid));
        }
        // A shorter row is filled up, so the next one starts in the first column.
        for (size_t i = oRow.m_nCount; i < nColumns; ++i)
        {
            LUD_NEW FXFrame(poGrid, 0);
        }
    }
}

void CDigitalIO::BuildAnalogSection()
{
    // The analog part gets a frame of its own, so ShowAnalog can hide or show it all at once.
    m_poAnalogSection = LUD_NEW FXVerticalFrame(this, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0);
    NewSectionTitle(m_poAnalogSection, Translate("analog input registers"));
    // Each channel takes two cells. With eight columns, the first loop fills a row of labels with
    // raw fields, and the second fills the row below with calibration buttons and calibrated
    // fields.
    FXMatrix* poGrid = LUD_NEW FXMatrix(m_poAnalogSection, 8, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    for (int32_t c = 0; c < CDigitalIOCalibration::CHANNEL_COUNT; ++c)
    {
        LUD_NEW FXLabel(poGrid, ("AR" + std::to_string(c)).c_str(), nullptr, LAYOUT_CENTER_Y);
        m_apoRawFields[c] = NewDisabledField(poGrid, 10, &m_aoRawTargets[c], true);
    }
    for (int32_t c = 0; c < CDigitalIOCalibration::CHANNEL_COUNT; ++c)
    {
        // The button's selector is ID_CALIBRATE plus the channel, and onCmdCalibrate subtracts it
        // again.
        LUD_NEW FXButton(poGrid, "FX", nullptr, this, static_cast<FXSelector>(ID_CALIBRATE + c),
                         BUTTON_NORMAL | LAYOUT_FILL_X);
        m_apoCalibratedFields[c] = NewDisabledField(poGrid, 10, &m_aoCalibratedTargets[c], false);
    }
}

void CDigitalIO::SetConnection(const FXString& strAddress, int32_t nDeviceType)
{
    // The address is taken at once, and ConnectClient uses it at the next command.
    m_strAddress = strAddress;
    if (IsConnected())
    {
        // A link to the old gateway or port must not serve the new one.
        m_oClient.Close();
        m_oClient.Disconnect();
    }
    m_oClient.SetDeviceType(nDeviceType);
    // The type's name reaches the device type field through its target.
    m_strDeviceTypeName = m_oClient.GetDeviceTypeName().c_str();
    ShowAnalog(nDeviceType == CCorvexClient::DEVICE_AD);
}

void CDigitalIO::ShowAnalog(bool bShow)
{
    // This is null while the constructor runs SetConnection, before BuildAnalogSection.
    if (m_poAnalogSection == nullptr)
    {
        return;
    }
    if (bShow)
    {
        m_poAnalogSection->show();
    }
    else
    {
        m_poAnalogSection->hide();
    }
    // The layout is computed again, so the space of a hidden section is given up.
    recalc();
}

bool CDigitalIO::IsConnected() const
{
    return m_oClient.GetConnectState() == CLudTCPIPBase::STATE_CONNECTED;
}

int32_t CDigitalIO::ConnectClient()
{
    const std::string strAddress = m_strAddress.text();
    // Example: when connected to one address while the field now holds another, the old link gets
    // CLOSE and is dropped, and a new one is built below.
    bool bConnected = IsConnected();
    if (bConnected && m_oClient.GetTCPIPConnection().GetIPAddress() != strAddress)
    {
        m_oClient.Close();
        m_oClient.Disconnect();
        bConnected = false;
    }
    // With the same address and the link up, nothing is sent.
    if (bConnected)
    {
        return 0;
    }
    LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG,
              "Network client fuer Corvex wird gestartet, IP=" << strAddress << ", Type=" << m_oClient.GetDeviceType()
                                                                << LUD_FILE_LINE);
    int32_t nResult = m_oClient.Connect(strAddress, 0);
    if (nResult != 0)
    {
        // The link is dropped on failure, so the next command starts from a fresh Connect.
        m_oClient.Disconnect();
        return nResult;
    }
    nResult = m_oClient.Open();
    // The address is stored once Connect has succeeded, before the OPEN result is checked.
    getApp()->reg().writeStringEntry(SETTINGS_SECTION, KEY_IPADDRESS, strAddress.c_str());
    if (nResult != 0)
    {
        // Kept, the refused link would be taken as open by the next command.
        m_oClient.Disconnect();
    }
    return nResult;
}

int32_t CDigitalIO::ReadDigitalIO()
{
    uint32_t nInputs = 0;
    uint32_t nOutputs = 0;
    int32_t nResult = ConnectClient();
    if (nResult == 0)
    {
        nResult = m_oClient.ReadDigital(nInputs, nOutputs);
    }
    // On any failure, both registers and all toggles show zero, not the last values read.
    if (nResult != 0)
    {
        nInputs = nOutputs = 0;
    }
    m_nInputBits = nInputs;
    m_nOutputBits = nOutputs;
    ShowBits(m_oInputToggles, nInputs);
    ShowBits(m_oOutputToggles, nOutputs);
    return nResult;
}

int32_t CDigitalIO::WriteDigitalIO()
{
    const int32_t nResult = ConnectClient();
    if (nResult != 0)
    {
        return nResult;
    }
    // The outputs come from the toggles' states, not from m_nOutputBits, so what the user set is
    // what is written.
    std::vector<bool> oPressed;
    for (const FXToggleButton* poToggle : m_oOutputToggles)
    {
        oPressed.push_back(poToggle->getState() != FALSE);
    }
    return m_oClient.WriteDigital(CDigitalIOBits::FromToggles(oPressed));
}

int32_t CDigitalIO::ReadAnalogIO()
{
    std::vector<uint32_t> oValues;
    int32_t nResult = ConnectClient();
    if (nResult == 0)
    {
        nResult = m_oClient.ReadAnalog(oValues);
    }
    // Convert runs in every case, with no values when connecting or reading failed.
    if (nResult != 0)
    {
        oValues.clear();
    }
    m_oCalibration.Convert(oValues, m_anRaw, m_adCalibrated);
    return nResult;
}

void CDigitalIO::LoadCalibration()
{
    m_oCalibration.Load(getApp()->reg());
}

void CDigitalIO::SaveCalibration()
{
    m_oCalibration.Save(getApp()->reg());
}

void CDigitalIO::ShowError(int32_t nResult)
{
    if (nResult == 0)
    {
        return;
    }
    FXMessageBox::error(this, MBOX_OK, Translate("Error"), "%s", ErrorString(nResult).c_str());
}

// The wait cursor covers only the blocking call, and the error box comes after the cursor is
// restored.
void CDigitalIO::RunCommand(int32_t (CDigitalIO::*fnCommand)())
{
    getApp()->beginWaitCursor();
    const int32_t nResult = (this->*fnCommand)();
    getApp()->endWaitCursor();
    ShowError(nResult);
}

long CDigitalIO::onCmdRead(FXObject*, FXSelector, void*)
{
    RunCommand(&CDigitalIO::ReadDigitalIO);
    return 1;
}

long CDigitalIO::onCmdWrite(FXObject*, FXSelector, void*)
{
    RunCommand(&CDigitalIO::WriteDigitalIO);
    return 1;
}

long CDigitalIO::onCmdReadAnalog(FXObject*, FXSelector, void*)
{
    RunCommand(&CDigitalIO::ReadAnalogIO);
    return 1;
}

long CDigitalIO::onUpdReadWrite(FXObject* sender, FXSelector, void*)
{
    // Read and Write are greyed while the reading thread runs, so manual requests do not mix with
    // its cycles.
    sender->handle(this, FXSEL(SEL_COMMAND, IsReading() ? ID_DISABLE : ID_ENABLE), nullptr);
    return 1;
}

long CDigitalIO::onUpdReadAnalog(FXObject* sender, FXSelector, void*)
{
    // Analog reading also needs the analog/digital device type.
    const bool bEnable = m_oClient.GetDeviceType() == CCorvexClient::DEVICE_AD && !IsReading();
    sender->handle(this, FXSEL(SEL_COMMAND, bEnable ? ID_ENABLE : ID_DISABLE), nullptr);
    return 1;
}

long CDigitalIO::onCmdStartReading(FXObject*, FXSelector, void*)
{
    // The same command toggles: while reading runs, it stops it.
    if (IsReading())
    {
        StopReading();
        return 1;
    }
    FXint nPeriod = PERIOD_DEFAULT_MS;
    // The period is asked for in ms within PERIOD_MIN_MS..PERIOD_MAX_MS, starting at
    // PERIOD_DEFAULT_MS; cancel starts nothing.
    if (!FXInputDialog::getInteger(nPeriod, getParent(), Translate("Start reading"), Translate("Read frequency in ms"),
                                   nullptr, PERIOD_MIN_MS, PERIOD_MAX_MS))
    {
        return 1;
    }
    m_poReadThread = LUD_NEW CDigitalIOReadThread(this, m_poChannel, ID_READCYCLE, nPeriod);
    // A thread that fails to start is deleted again, so IsReading stays false.
    if (!m_poReadThread->Start())
    {
        StopReading();
    }
    return 1;
}

int32_t CDigitalIO::GetReadingPeriod() const
{
    return m_poReadThread != nullptr ? m_poReadThread->GetPeriod() : 0;
}

void CDigitalIO::StopReading()
{
    // IsReading depends only on this pointer, so onReadCycle ignores any cycle handled after this
    // point.
    delete m_poReadThread;
    m_poReadThread = nullptr;
}

long CDigitalIO::onCmdCalibrate(FXObject*, FXSelector sel, void*)
{
    // Example: the button of channel 2 sends ID_CALIBRATE + 2, which gives nChannel 2.
    const int32_t nChannel = static_cast<int32_t>(FXSELID(sel)) - ID_CALIBRATE;
    CDigitalIOCalibrationDialog oDialog(this, nChannel, m_oCalibration.m_aoChannels[nChannel]);
    // The calibration is saved to the settings store only when the dialog is accepted.
    if (oDialog.execute(PLACEMENT_OWNER))
    {
        SaveCalibration();
    }
    return 1;
}

long CDigitalIO::onReadCycle(FXObject*, FXSelector, void*)
{
    if (!IsReading())
    {
        // Posted before the reading ended.
        return 1;
    }
    m_poReadThread->CycleTaken();
    // The outputs are written before every read. This result is not checked, because ReadDigitalIO
    // connects again and reports any failure.
    WriteDigitalIO();
    int32_t nResult = ReadDigitalIO();
    // Analog values are read only for the analog/digital type, and only after the digital read
    // succeeded.
    if (nResult == 0 && m_oClient.GetDeviceType() == CCorvexClient::DEVICE_AD)
    {
        nResult = ReadAnalogIO();
    }
    if (nResult != 0)
    {
        // Ended before the box, so the box comes once.
        StopReading();
        ShowError(nResult);
    }
    return 1;
}
