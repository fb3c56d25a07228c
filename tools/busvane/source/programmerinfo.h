// The settings panels of the connection dialog: network (address, CAN port,
// capture flags), mask and range filters, the gateway's CAN globals, and the
// window (view, data file, scripts). Each panel shows a connection's values
// (an open one) or the stored ones (a new one), copies its values into a
// connection (ApplyToDevice) and stores those that persist (StoreSettings).
//
// Notes:
// - What a panel decides lives in plain classes (canporttable, canfilterrules,
//   canbaudrate, bittiming, windowsettingsrules); the panels only move values
//   between widgets, the connection and the settings.
// - Values that a widget edits are members bound through FXDataTarget; the
//   widgets show them at the toolkit's next GUI update. Check buttons are read
//   when the panel applies.
// - The global panel reaches the network panel's confirmation box through the
//   dialog, which implements CConfirmationSwitch; the panels do not know the
//   dialog's class.
// - The CANopen choice of the global panel cannot reach the gateway before
//   the connection is open: ApplyToDevice records it in the connection, and
//   the dialog sends it (CCANDevice::ApplyCANopenMode) once connected.
#pragma once

#include <fx.h>

#include <cstdint>
#include <string>
#include <vector>

class CBusvaneApp;
class CCANDevice;
class FXListBoxEx;
class FXTextFieldWB;

// Checks the network panel's confirmation box (the connection dialog).
class CConfirmationSwitch
{
public:
    virtual ~CConfirmationSwitch() = default;
    virtual void SetConfirmationOn() = 0;
};

class CCANNetworkSettings : public FX::FXPacker
{
    FXDECLARE(CCANNetworkSettings)

protected:
    CCANNetworkSettings() = default;

public:
    enum
    {
        ID_ADDRESS = FX::FXPacker::ID_LAST,
        ID_CANPORT,
        ID_TRANSMITONLY,
        ID_CONFIRMATION,
        ID_PROTOCOL,
        ID_LAST
    };

    CCANNetworkSettings(CCANDevice* poDevice, FX::FXComposite* p, FX::FXuint opts = 0, FX::FXint x = 0,
                        FX::FXint y = 0, FX::FXint w = 0, FX::FXint h = 0);

    // New connection: address, port and protocol; then the capture flags.
    void ApplyToDevice(CCANDevice* poDevice = nullptr);
    // Address and port.
    void StoreSettings();

    // The port of the selected CAN port row (kept as the port).
    FX::FXushort GetPort();
    // Selects the first row with this port; an unknown port selects CAN A (5001).
    void SelectPort(FX::FXint nPort);
    // Checks the confirmation box without notifying anybody.
    void SetConfirmationOn();

    long onCmdProtocol(FX::FXObject*, FX::FXSelector, void*);

    // For the dialog's tests and the read-back of what is shown.
    const FX::FXString& GetAddress() const { return m_strAddress; }
    FX::FXint GetPortIndex() const { return m_nPortIndex; }
    FX::FXint GetSocketType() const { return m_nSocketType; }
    FX::FXLabel* GetAddressLabel() const { return m_poAddressLabel; }
    FX::FXTextField* GetAddressField() const { return m_poAddressField; }
    FX::FXListBox* GetPortList() const { return m_poPortList; }
    FX::FXCheckButton* GetConfirmationCheck() const { return m_poConfirmation; }
    FX::FXCheckButton* GetTransmitOnlyCheck() const { return m_poTransmitOnly; }
    // Null without the "admin" option.
    FXListBoxEx* GetProtocolList() const { return m_poProtocol; }

private:
    CBusvaneApp* m_poApp = nullptr;
    CCANDevice* m_poDevice = nullptr;
    FX::FXushort m_nPort = 0;
    FX::FXString m_strAddress;
    FX::FXint m_nPortIndex = 0;
    FX::FXDataTarget m_oAddressTarget;
    FX::FXDataTarget m_oPortIndexTarget;
    FX::FXCheckButton* m_poConfirmation = nullptr;
    FX::FXCheckButton* m_poTransmitOnly = nullptr;
    FXListBoxEx* m_poProtocol = nullptr;
    FX::FXint m_nSocketType = 1;
    FX::FXLabel* m_poAddressLabel = nullptr;
    FX::FXTextField* m_poAddressField = nullptr;
    FX::FXListBox* m_poPortList = nullptr;
};

class CCANFilterSettings : public FX::FXPacker
{
    FXDECLARE(CCANFilterSettings)

protected:
    CCANFilterSettings() = default;

public:
    enum
    {
        ID_CLEARFILTER = FX::FXPacker::ID_LAST,
        // The eight value fields, in value order.
        ID_VALUE_FIRST,
        ID_VALUE_LAST = ID_VALUE_FIRST + 7,
        ID_LAST
    };

    // nKind 1: the four mask filters {mask, value}; any other: the four range filters {from, till}.
    CCANFilterSettings(CCANDevice* poDevice, FX::FXint nKind, FX::FXComposite* p, FX::FXuint opts = 0,
                       FX::FXint x = 0, FX::FXint y = 0, FX::FXint w = 0, FX::FXint h = 0);

    // A mask page masks its values (value AND mask) first; then the pairs
    // become the connection's entries 0-3 (mask) or 4-7 (range).
    void ApplyToDevice(CCANDevice* poDevice = nullptr);
    void StoreSettings();

    long onCmdClearFilter(FX::FXObject*, FX::FXSelector, void*);

    // Value n (0-7): pair n / 2, first value for even n.
    FX::FXuint GetValue(FX::FXint n) const { return m_anValues[n]; }
    FXTextFieldWB* GetField(FX::FXint n) const { return m_apoFields[n]; }

private:
    CBusvaneApp* m_poApp = nullptr;
    CCANDevice* m_poDevice = nullptr;
    FX::FXint m_nKind = 0;
    FX::FXuint m_anValues[8] = {};
    FX::FXDataTarget m_aoTargets[8];
    FXTextFieldWB* m_apoFields[8] = {};
};

class CCANGlobalSettings : public FX::FXPacker
{
    FXDECLARE(CCANGlobalSettings)

protected:
    CCANGlobalSettings() = default;

public:
    enum
    {
        ID_AUTOAPPLY = FX::FXPacker::ID_LAST,
        ID_APPLY,
        ID_RETRIEVE,
        ID_BAUDRATE,
        ID_OPMODE,
        ID_CNF1,
        ID_CNF2,
        ID_CNF3,
        ID_TIMESTAMP,
        ID_LAST
    };

    CCANGlobalSettings(CCANDevice* poDevice, FX::FXComposite* p, CConfirmationSwitch* poDialog,
                       FX::FXuint opts = 0, FX::FXint x = 0, FX::FXint y = 0, FX::FXint w = 0, FX::FXint h = 0);

    // The globals into the connection (sent when the dialog applies them);
    // with "admin" and the set-CANopen check on, the CANopen choice, which the
    // dialog sends once the connection is open.
    void ApplyToDevice(CCANDevice* poDevice = nullptr);
    // Baud list index and the three registers.
    void StoreSettings();

    // The rate of the current selection (kept).
    FX::FXuint GetBaudrate();
    // Selects the rate's item, or "User defined" with its registers.
    void SetBaudrate(FX::FXuint nBaudrate);
    // Register fields on only for "User defined" with auto-apply on.
    void UpdateRegisterFields();
    // Both bit-timing displays from the registers.
    void ShowBitTiming();

    FX::FXuchar GetOperatingMode() const { return m_nOperatingMode; }
    bool IsTerminationOn() const;
    bool IsHighSpeedOn() const;
    bool IsTimestampOn() const;

    long onCmdAutoApply(FX::FXObject*, FX::FXSelector, void*);
    long onCmdApply(FX::FXObject*, FX::FXSelector, void*);
    long onCmdRetrieve(FX::FXObject*, FX::FXSelector, void*);
    long onCmdBaudrate(FX::FXObject*, FX::FXSelector, void*);
    long onChangedRegister(FX::FXObject*, FX::FXSelector, void*);
    long onCmdTimestamp(FX::FXObject*, FX::FXSelector, void*);

    FX::FXint GetBaudrateIndex() const { return m_nBaudrateIndex; }
    FX::FXint GetRegister(FX::FXint i) const { return m_anCNF[i]; }
    FX::FXCheckButton* GetAutoApplyCheck() const { return m_poAutoApply; }
    FX::FXCheckButton* GetTerminationCheck() const { return m_poTermination; }
    FX::FXCheckButton* GetHighSpeedCheck() const { return m_poHighSpeed; }
    FX::FXCheckButton* GetTimestampCheck() const { return m_poTimestamp; }
    FXListBoxEx* GetBaudrateList() const { return m_poBaudrateList; }
    FX::FXListBox* GetOperatingModeList() const { return m_poModeList; }
    FXTextFieldWB* GetRegisterField(FX::FXint i) const { return m_apoCNF[i]; }
    FX::FXTextField* GetCorvexTiming() const { return m_poCorvexTiming; }
    FX::FXTextField* GetSolaBinaTiming() const { return m_poSolaBinaTiming; }
    // Null without the "admin" option.
    FX::FXCheckButton* GetSetCANopenCheck() const { return m_poSetCANopen; }
    FX::FXCheckButton* GetCANopenOnCheck() const { return m_poCANopenOn; }

private:
    // Auto-apply on: the global widgets take input; off: they are disabled.
    void EnableGlobals(bool bEnable);
    void ShowError(const std::string& strText);

    CBusvaneApp* m_poApp = nullptr;
    CCANDevice* m_poDevice = nullptr;
    CConfirmationSwitch* m_poDialog = nullptr;
    FX::FXuint m_nBaudrate = 0;
    FX::FXint m_nBaudrateIndex = 0;
    FX::FXuchar m_nOperatingMode = 0;
    FX::FXint m_anCNF[3] = {};
    bool m_bTermination = false;
    bool m_bHighSpeed = false;
    bool m_bTimestamp = false;
    FX::FXDataTarget m_oModeTarget;
    FX::FXCheckButton* m_poAutoApply = nullptr;
    FX::FXCheckButton* m_poTermination = nullptr;
    FX::FXCheckButton* m_poHighSpeed = nullptr;
    FX::FXCheckButton* m_poTimestamp = nullptr;
    FXListBoxEx* m_poBaudrateList = nullptr;
    FX::FXListBox* m_poModeList = nullptr;
    FXTextFieldWB* m_apoCNF[3] = {};
    FX::FXTextField* m_poCorvexTiming = nullptr;
    FX::FXTextField* m_poSolaBinaTiming = nullptr;
    FX::FXCheckButton* m_poSetCANopen = nullptr;
    FX::FXCheckButton* m_poCANopenOn = nullptr;
};

class CCANWindowSettings : public FX::FXPacker
{
    FXDECLARE(CCANWindowSettings)

protected:
    CCANWindowSettings() = default;

public:
    enum
    {
        ID_MAXLINES = FX::FXPacker::ID_LAST,
        ID_EVERYNTH,
        ID_WRITEFILE,
        ID_CHANGEPATH,
        ID_TIMEDIFF,
        ID_LUAINTERPRETER,
        ID_LUASEND,
        ID_USELUAINTERPRETER,
        ID_USELUASEND,
        ID_LAST
    };

    CCANWindowSettings(CCANDevice* poDevice, FX::FXComposite* p, FX::FXuint opts = 0, FX::FXint x = 0,
                       FX::FXint y = 0, FX::FXint w = 0, FX::FXint h = 0);

    // View mode, window and data-file settings (an "Error" box when the data
    // file can't be opened), script settings.
    void ApplyToDevice(CCANDevice* poDevice = nullptr);
    // Data file, script choices, CANopen send window and view mode.
    void StoreSettings();

    // The script names in a folder below the program directory.
    static std::vector<std::string> ListLuaScripts(const std::string& strFolder);
    // The directory the script folders lie in; empty: the program directory.
    static void SetScriptDirectory(const std::string& strDirectory);

    long onCmdWriteFile(FX::FXObject*, FX::FXSelector, void*);
    long onCmdChangePath(FX::FXObject*, FX::FXSelector, void*);
    long onCmdUseLuaInterpreter(FX::FXObject*, FX::FXSelector, void*);
    long onCmdUseLuaSend(FX::FXObject*, FX::FXSelector, void*);

    FX::FXushort GetMaxLines() const { return m_nMaxLines; }
    FX::FXushort GetEveryNth() const { return m_nEveryNth; }
    FX::FXuchar GetViewMode() const { return m_nViewMode; }
    const FX::FXString& GetDataFile() const { return m_strDataFile; }
    const FX::FXString& GetInterpreterScript() const { return m_strInterpreterScript; }
    const FX::FXString& GetSendScript() const { return m_strSendScript; }
    FX::FXListBox* GetViewModeList() const { return m_poViewModeList; }
    FXTextFieldWB* GetMaxLinesField() const { return m_poMaxLinesField; }
    FXTextFieldWB* GetEveryNthField() const { return m_poEveryNthField; }
    FX::FXCheckButton* GetWriteFileCheck() const { return m_poWriteFile; }
    FX::FXCheckButton* GetSendCheck() const { return m_poSend; }
    FX::FXCheckButton* GetReceiveCheck() const { return m_poReceive; }
    FX::FXLabel* GetDataFileLabel() const { return m_poDataFileLabel; }
    FX::FXButton* GetChangePathButton() const { return m_poChangePath; }
    FX::FXCheckButton* GetTimeDiffCheck() const { return m_poTimeDiff; }
    FX::FXCheckButton* GetUseInterpreterCheck() const { return m_poUseInterpreter; }
    FX::FXCheckButton* GetUseSendCheck() const { return m_poUseSend; }
    FX::FXCheckButton* GetCANopenWindowCheck() const { return m_poCANopenWindow; }
    FXListBoxEx* GetInterpreterList() const { return m_poInterpreterList; }
    FXListBoxEx* GetSendList() const { return m_poSendList; }

private:
    void EnableFileWidgets(bool bEnable);
    // Fills a script list from its folder and selects the bound script.
    void FillScriptList(FXListBoxEx* poList, FX::FXCheckButton* poUseCheck, const char* pszFolder,
                        FX::FXString& strScript);
    void ShowDataFile();

    CBusvaneApp* m_poApp = nullptr;
    CCANDevice* m_poDevice = nullptr;
    FX::FXushort m_nMaxLines = 0;
    FX::FXushort m_nEveryNth = 0;
    bool m_bWriteFile = false;
    bool m_bReceive = true;
    bool m_bSend = true;
    bool m_bTimeDiff = false;
    bool m_bUseInterpreter = false;
    bool m_bUseSend = false;
    bool m_bCANopenWindow = false;
    FX::FXuchar m_nViewMode = 0;
    FX::FXString m_strDataFile;
    FX::FXString m_strInterpreterScript;
    FX::FXString m_strSendScript;
    FX::FXDataTarget m_oMaxLinesTarget;
    FX::FXDataTarget m_oEveryNthTarget;
    FX::FXDataTarget m_oViewModeTarget;
    FX::FXDataTarget m_oInterpreterTarget;
    FX::FXDataTarget m_oSendTarget;
    FX::FXListBox* m_poViewModeList = nullptr;
    FXTextFieldWB* m_poMaxLinesField = nullptr;
    FXTextFieldWB* m_poEveryNthField = nullptr;
    FX::FXCheckButton* m_poWriteFile = nullptr;
    FX::FXCheckButton* m_poSend = nullptr;
    FX::FXCheckButton* m_poReceive = nullptr;
    FX::FXLabel* m_poDataFileLabel = nullptr;
    FX::FXButton* m_poChangePath = nullptr;
    FX::FXCheckButton* m_poTimeDiff = nullptr;
    FX::FXCheckButton* m_poUseInterpreter = nullptr;
    FX::FXCheckButton* m_poUseSend = nullptr;
    FX::FXCheckButton* m_poCANopenWindow = nullptr;
    FXListBoxEx* m_poInterpreterList = nullptr;
    FXListBoxEx* m_poSendList = nullptr;
};
