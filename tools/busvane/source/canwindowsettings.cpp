// Window settings panel: view mode, lines kept, every n-th telegram, time
// difference, data file, Lua scripts and the CANopen send window.
#include <algorithm>

#include "busvaneapp.h"
#include "candevice.h"
#include "fxlistboxex.h"
#include "fxtextfieldwb.h"
#include "luascriptpath.h"
#include "ludnew.h"
#include "ludpath.h"
#include "panelsupport.h"
#include "programmerinfo.h"
#include "translation.h"
#include "widgetwidth.h"
#include "windowsettingsrules.h"

using namespace FX;

namespace
{
// The largest count the fields take (unsigned 16-bit).
constexpr uint32_t COUNT_MAX = 0xFFFF;
// Upper bound on the dropped-down rows of a script list; FillScriptList shows fewer when there are
// fewer scripts.
constexpr FXint MAX_VISIBLE_SCRIPTS = 5;
// View modes: 0 continuous, 1 grouped by identifier.
constexpr FXuchar VIEW_MODE_COUNT = 2;

// Compares with TRUE, so a check button in its third (MAYBE) state reads as unchecked.
bool IsChecked(const FXCheckButton* poCheck)
{
    return poCheck->getCheck() == TRUE;
}
}

// Only these four commands have handlers; the time-difference and CANopen boxes have none, and
// ApplyToDevice reads their state when it runs.
FXDEFMAP(CCANWindowSettings) CCANWindowSettingsMap[] = {
    FXMAPFUNC(SEL_COMMAND, CCANWindowSettings::ID_WRITEFILE, CCANWindowSettings::onCmdWriteFile),
    FXMAPFUNC(SEL_COMMAND, CCANWindowSettings::ID_CHANGEPATH, CCANWindowSettings::onCmdChangePath),
    FXMAPFUNC(SEL_COMMAND, CCANWindowSettings::ID_USELUAINTERPRETER, CCANWindowSettings::onCmdUseLuaInterpreter),
    FXMAPFUNC(SEL_COMMAND, CCANWindowSettings::ID_USELUASEND, CCANWindowSettings::onCmdUseLuaSend),
};

FXIMPLEMENT(CCANWindowSettings, FXPacker, CCANWindowSettingsMap, ARRAYNUMBER(CCANWindowSettingsMap))

CCANWindowSettings::CCANWindowSettings(CCANDevice* poDevice, FXComposite* p, FXuint opts, FXint x, FXint y, FXint w,
                                       FXint h)
    : FXPacker(p, opts, x, y, w, h, 4, 4, 4, 4, 4, 4), m_poApp(GetBusvaneApp(this)), m_poDevice(poDevice),
      m_nMaxLines(CWindowSettingsRules::DEFAULT_MAX_LINES), m_nEveryNth(CWindowSettingsRules::DEFAULT_EVERY_NTH)
{
    // Starts from the application's stored choices, the values a new connection begins with; an
    // open connection overrides them below.
    m_bUseInterpreter = m_poApp->m_bUseLuaInterpreter;
    m_bUseSend = m_poApp->m_bUseLuaSend;
    m_strInterpreterScript = m_poApp->m_strLuaInterpreter.c_str();
    m_strSendScript = m_poApp->m_strLuaSend.c_str();
    m_bCANopenWindow = m_poApp->m_bUseCANOpenSend;
    // The list offers two modes; a stored value beyond them would select no item.
    m_nViewMode = m_poApp->m_nMsgViewType < VIEW_MODE_COUNT ? m_poApp->m_nMsgViewType : 0;
    // Copied so that the connection's own log file name can replace it before the default rule is
    // applied.
    std::string strDataFile = m_poApp->m_strDataFile;

    // A connection with a window already has its own settings, which take precedence; without one,
    // the lines and n-th counts keep the rules' defaults from the initialiser list.
    if (m_poDevice->HasWindow())
    {
        m_nMaxLines = m_poDevice->GetMaxLines();
        m_nEveryNth = m_poDevice->GetShowEveryNth();
        m_bWriteFile = m_poDevice->IsLogOn();
        m_bReceive = m_poDevice->IsLogReceived();
        m_bSend = m_poDevice->IsLogSent();
        strDataFile = m_poDevice->GetLogFileName();
        m_bTimeDiff = m_poDevice->IsShowTimeDiff();
        m_bUseInterpreter = m_poDevice->IsLuaInterpreterOn();
        m_bUseSend = m_poDevice->IsLuaSendOn();
        m_strInterpreterScript = m_poDevice->GetLuaInterpreterScript().c_str();
        m_strSendScript = m_poDevice->GetLuaSendScript().c_str();
        m_bCANopenWindow = m_poDevice->GetCANopenSendWindow();
    }
    // The chosen name goes with the module directory to DataFileOrDefault; its result is what the
    // panel shows, applies and stores.
    m_strDataFile = CWindowSettingsRules::DataFileOrDefault(
                        strDataFile, GetBaseDirectory(LUD_LOCATION_MODULE_DIRECTORY))
                        .c_str();

    // Each data target writes its member when its widget is edited and refreshes the widget from
    // the member on update, so ApplyToDevice and StoreSettings read the counts, scripts and view
    // mode from the members.
    m_oMaxLinesTarget.connect(m_nMaxLines);
    m_oEveryNthTarget.connect(m_nEveryNth);
    m_oInterpreterTarget.connect(m_strInterpreterScript);
    m_oSendTarget.connect(m_strSendScript);
    m_oViewModeTarget.connect(m_nViewMode);

    FXVerticalFrame* poFrame = AddPanelFrame(this, Translate("Window settings"));

    const FXuint nLabel = LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y;
    // Three cells per row (label, control, then a filler or a further control); each row must
    // supply all three or the later rows shift.
    FXMatrix* poMatrix = LUD_NEW FXMatrix(poFrame, 3, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    LUD_NEW FXLabel(poMatrix, Translate("view mode:"), nullptr, nLabel);
    m_poViewModeList = LUD_NEW FXListBox(poMatrix, &m_oViewModeTarget, FXDataTarget::ID_VALUE,
                                         FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_FIX_WIDTH, 0, 0, 128, 0);
    m_poViewModeList->appendItem(Translate("continuous"));
    m_poViewModeList->appendItem(Translate("grouped, last value"));
    m_poViewModeList->setNumVisible(VIEW_MODE_COUNT);
    // m_nViewMode was limited to 0 or 1 above, so this always names an existing item.
    m_poViewModeList->setCurrentItem(m_nViewMode);
    WidenToItems(m_poViewModeList);
    LUD_NEW FXLabel(poMatrix, "");

    // Digits only, up to the 16-bit limit (0 every n-th reaches the connection as 1).
    LUD_NEW FXLabel(poMatrix, Translate("messages in window:"), nullptr, nLabel);
    m_poMaxLinesField = LUD_NEW FXTextFieldWB(poMatrix, 5, &m_oMaxLinesTarget, FXDataTarget::ID_VALUE,
                                              TEXTFIELD_NORMAL | TEXTFIELD_INTEGER);
    LUD_NEW FXFrame(poMatrix, FRAME_NONE);
    LUD_NEW FXLabel(poMatrix, Translate("show only the :"), nullptr, nLabel);
    m_poEveryNthField = LUD_NEW FXTextFieldWB(poMatrix, 5, &m_oEveryNthTarget, FXDataTarget::ID_VALUE,
                                              TEXTFIELD_NORMAL | TEXTFIELD_INTEGER);
    LUD_NEW FXLabel(poMatrix, Translate("message"), nullptr, nLabel);
    for (FXTextFieldWB* poField : {m_poMaxLinesField, m_poEveryNthField})
    {
        poField->SetBase(10);
        poField->SetLimit(COUNT_MAX);
    }

    // This check has a handler that enables the file widgets, but setCheck with FALSE sends no
    // message, so EnableFileWidgets is called explicitly further down.
    LUD_NEW FXLabel(poMatrix, Translate("write data in file (Busvane.data):"), nullptr, nLabel);
    m_poWriteFile = LUD_NEW FXCheckButton(poMatrix, "", this, ID_WRITEFILE);
    m_poWriteFile->setCheck(m_bWriteFile, FALSE);
    FXHorizontalFrame* poDirections = LUD_NEW FXHorizontalFrame(poMatrix, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    m_poSend = LUD_NEW FXCheckButton(poDirections, Translate("send"));
    m_poSend->setCheck(m_bSend, FALSE);
    m_poReceive = LUD_NEW FXCheckButton(poDirections, Translate("receive"));
    m_poReceive->setCheck(m_bReceive, FALSE);

    const FXuint nRowLabel = LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
    FXHorizontalFrame* poPath = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X);
    m_poChangePath = LUD_NEW FXButton(poPath, Translate("change Path"), nullptr, this, ID_CHANGEPATH);
    m_poDataFileLabel = LUD_NEW FXLabel(poPath, "", nullptr, FRAME_SUNKEN | nRowLabel);
    ShowDataFile();
    // Matches the initial write-file state, as onCmdWriteFile does on each later toggle.
    EnableFileWidgets(m_bWriteFile);

    FXHorizontalFrame* poTimeDiff = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X);
    m_poTimeDiff = LUD_NEW FXCheckButton(poTimeDiff, "", this, ID_TIMEDIFF);
    m_poTimeDiff->setCheck(m_bTimeDiff, FALSE);
    LUD_NEW FXLabel(poTimeDiff, Translate("Show time diff"), nullptr, nRowLabel);

    FXHorizontalFrame* poInterpreter = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X);
    m_poUseInterpreter = LUD_NEW FXCheckButton(poInterpreter, "", this, ID_USELUAINTERPRETER);
    m_poUseInterpreter->setCheck(m_bUseInterpreter, FALSE);
    LUD_NEW FXLabel(poInterpreter, Translate("Use lua message interpreter"), nullptr, nRowLabel);
    m_poInterpreterList = LUD_NEW FXListBoxEx(poInterpreter, &m_oInterpreterTarget, FXDataTarget::ID_VALUE,
                                              FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_FIX_WIDTH, 0, 0,
                                              130, 0);
    // May untick and disable the use check when the folder holds no script, which is why the
    // enable calls at the end come after both lists are filled.
    FillScriptList(m_poInterpreterList, m_poUseInterpreter, CWindowSettingsRules::INTERPRETER_FOLDER,
                   m_strInterpreterScript);

    FXHorizontalFrame* poSend = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X);
    m_poUseSend = LUD_NEW FXCheckButton(poSend, "", this, ID_USELUASEND);
    m_poUseSend->setCheck(m_bUseSend, FALSE);
    LUD_NEW FXLabel(poSend, Translate("Use lua message send"), nullptr, nRowLabel);
    m_poSendList = LUD_NEW FXListBoxEx(poSend, &m_oSendTarget, FXDataTarget::ID_VALUE,
                                       FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_FIX_WIDTH, 0, 0, 130, 0);
    FillScriptList(m_poSendList, m_poUseSend, CWindowSettingsRules::SEND_FOLDER, m_strSendScript);

    FXHorizontalFrame* poCANopen = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X);
    m_poCANopenWindow = LUD_NEW FXCheckButton(poCANopen, "", this, ID_TIMEDIFF);
    m_poCANopenWindow->setCheck(m_bCANopenWindow, FALSE);
    LUD_NEW FXLabel(poCANopen, Translate("Use CANopen send window"), nullptr, nRowLabel);

    // Called directly with no sender to set each list's initial enabled state from its check and
    // its item count.
    onCmdUseLuaInterpreter(nullptr, 0, nullptr);
    onCmdUseLuaSend(nullptr, 0, nullptr);
}

// Fills the list with the scripts found in pszFolder and selects the entry SelectScript returns
// for the stored name; strScript is then set to that entry's text, so the data target and
// ApplyToDevice carry the name as listed. A negative index takes the else branch.
void CCANWindowSettings::FillScriptList(FXListBoxEx* poList, FXCheckButton* poUseCheck, const char* pszFolder,
                                        FXString& strScript)
{
    const std::vector<std::string> vNames = ListLuaScripts(pszFolder);
    for (const std::string& strName : vNames)
    {
        poList->AppendValueItem(strName.c_str(), strName.c_str());
    }
    const int32_t nSelected = CWindowSettingsRules::SelectScript(vNames, strScript.text());
    if (nSelected >= 0)
    {
        // Rows shown are capped: 3 scripts give 3 rows, 12 give 5 with a scroll bar.
        poList->setNumVisible(std::min<FXint>(poList->getNumItems(), MAX_VISIBLE_SCRIPTS));
        // With notify FALSE the data target receives no message, which is why strScript is
        // assigned on the next line.
        poList->setCurrentItem(nSelected, FALSE);
        strScript = vNames[nSelected].c_str();
    }
    else
    {
        // Nothing to run: accepting switches this script function off.
        poUseCheck->setCheck(FALSE, FALSE);
        poUseCheck->disable();
        strScript = "";
    }
}

// The label shows the path as CWindowSettingsRules::LabelText formats it, not the raw string.
void CCANWindowSettings::ShowDataFile()
{
    m_poDataFileLabel->setText(CWindowSettingsRules::LabelText(m_strDataFile.text()).c_str());
}

// Send, receive, the path label and its button only matter while writing to a file.
void CCANWindowSettings::EnableFileWidgets(bool bEnable)
{
    EnableWindow(m_poSend, bEnable);
    EnableWindow(m_poReceive, bEnable);
    EnableWindow(m_poDataFileLabel, bEnable);
    EnableWindow(m_poChangePath, bEnable);
}

// The base directory and the folder are joined by plain string concatenation; no separator is
// added between them.
std::vector<std::string> CCANWindowSettings::ListLuaScripts(const std::string& strFolder)
{
    return CWindowSettingsRules::ListLuaScripts(CLuaScriptPath::GetBaseDirectory() + strFolder);
}

// Changes the base for later listings only; lists already filled keep their entries.
void CCANWindowSettings::SetScriptDirectory(const std::string& strDirectory)
{
    CLuaScriptPath::SetBaseDirectory(strDirectory);
}

// The check's state is mirrored at once so the file widgets follow it while the dialog is open.
long CCANWindowSettings::onCmdWriteFile(FXObject*, FXSelector, void*)
{
    m_bWriteFile = IsChecked(m_poWriteFile);
    EnableFileWidgets(m_bWriteFile);
    return 1;
}

long CCANWindowSettings::onCmdChangePath(FXObject*, FXSelector, void*)
{
    FXFileDialog oDialog(this, Translate("Save data as"), 0, 0, 0, 500, 300);
    oDialog.setIcon(m_poApp->GetIcon(CBusvaneApp::ICON_MAINMINI));
    // Starts at the stored file, not the one shown.
    oDialog.setFilename(m_poApp->m_strDataFile.c_str());
    // On cancel the panel's data file stays as it was.
    if (oDialog.execute(PLACEMENT_OWNER))
    {
        // Only the panel changes here; the connection gets the file at ApplyToDevice and the
        // application at StoreSettings.
        m_strDataFile = oDialog.getFilename();
        ShowDataFile();
    }
    return 1;
}

long CCANWindowSettings::onCmdUseLuaInterpreter(FXObject*, FXSelector, void*)
{
    // A list is usable only with its box ticked and at least one script; an empty list already had
    // its box disabled by FillScriptList.
    EnableWindow(m_poInterpreterList, IsChecked(m_poUseInterpreter) && m_poInterpreterList->getNumItems() > 0);
    return 1;
}

long CCANWindowSettings::onCmdUseLuaSend(FXObject*, FXSelector, void*)
{
    EnableWindow(m_poSendList, IsChecked(m_poUseSend) && m_poSendList->getNumItems() > 0);
    return 1;
}

// A null argument targets the dialog's own connection. The check boxes are read into members first
// because they have no data targets; counts, view mode and script names already sit in members
// through their data targets.
void CCANWindowSettings::ApplyToDevice(CCANDevice* poDevice)
{
    CCANDevice* poTarget = poDevice != nullptr ? poDevice : m_poDevice;
    m_bWriteFile = IsChecked(m_poWriteFile);
    m_bSend = IsChecked(m_poSend);
    m_bReceive = IsChecked(m_poReceive);
    m_bTimeDiff = IsChecked(m_poTimeDiff);
    m_bUseInterpreter = IsChecked(m_poUseInterpreter);
    m_bUseSend = IsChecked(m_poUseSend);
    m_bCANopenWindow = IsChecked(m_poCANopenWindow);

    poTarget->SetViewMode(m_nViewMode);
    if (!poTarget->SetWindowSettings(m_nMaxLines, CWindowSettingsRules::EveryNthForDevice(m_nEveryNth), m_bWriteFile,
                                     m_bSend, m_bReceive, m_strDataFile.text(), m_bTimeDiff, m_bCANopenWindow))
    {
        // A rejected data file is reported, but the Lua settings below are still applied.
        ShowErrorBox(this, poTarget->GetDataFileErrorText());
    }
    poTarget->SetLuaSettings(m_bUseInterpreter, m_strInterpreterScript.text(), m_bUseSend, m_strSendScript.text());
}

// Copies the members into the application as the start for the next new connection; the check-box
// members are current only after ApplyToDevice, so that must run first. Line count, every n-th,
// file writing, directions and time difference are not stored here.
void CCANWindowSettings::StoreSettings()
{
    m_poApp->SetDataFile(m_strDataFile.text());
    m_poApp->SetUseLuaInterpreter(m_bUseInterpreter);
    m_poApp->SetUseLuaSend(m_bUseSend);
    m_poApp->SetLuaInterpreter(m_strInterpreterScript.text());
    m_poApp->SetLuaSend(m_strSendScript.text());
    m_poApp->SetUseCANOpenSend(m_bCANopenWindow);
    m_poApp->SetMsgViewType(m_nViewMode);
}
