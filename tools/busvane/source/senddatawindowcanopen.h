// The dialog "Send CANOpen telegram": the send dialog of a connection that
// uses the CANopen send window. Offers the CANopen message kinds with a node
// number, the NMT commands and the expedited SDO requests, and builds each
// telegram with the CANopen telegram builder; sends once per "&SEND" or
// every interval.
//
// Notes:
// - Data bytes, remote frame, interval flag and interval are process-wide
//   (SendDataValuesCANopen); node ID, Index, Subindex and the three lists
//   start afresh at every opening.
// - Which fields a message kind shows and enables is CCANopenSendRules'
//   FieldsFor; hidden rows are hidden whole, so the grid stays aligned.
// - A node, Index or Subindex beyond the range of what the kind sends is
//   refused at the send (CCANopenSendRules' AddressRefusal: an "Error" box
//   naming the range, interval sending ended), never cut to fit.
// - "Start &LUA Send" (only while the connection's send script is on) runs
//   the send script on a CLuaSendThread. The script's Lua state lives as
//   long as the dialog; closing the dialog stops a running script first.
//   A script that does not end within CLuaSendThread::STOP_WAIT_MS (the
//   stop hook taken away, a C function that blocks) is left behind with its
//   state, so the dialog closes at once whatever the script does.
#pragma once

#include <fx.h>

#include <cstdint>
#include <memory>
#include <string>

#include "canopentelegrambuilder.h"
#include "luasendthread.h"
#include "senddatarules.h"
#include "senddialogparts.h"
#include "sendintervalthread.h"

class CBusvaneApp;
class CCANDevice;
class FXListBoxEx;
class FXMessageChannel;
class FXTextFieldWB;
struct lua_State;

// The process-wide values of the CANopen send dialog.
struct CSendDataValuesCANopen
{
    FX::FXint m_nNode = CCANopenSendRules::DEFAULT_NODE;
    FX::FXuchar m_aData[CSendDataRules::DATA_SIZE] = {};
    FX::FXuint m_nBase = CCANopenSendRules::BASE_NMT;
    bool m_bRemote = false;
    bool m_bInterval = false;
    FX::FXuint m_nInterval = CSendDataRules::DEFAULT_INTERVAL_MS;

    void Reset();
};

class CSendDataWindowCANOpen : public FX::FXDialogBox
{
    FXDECLARE(CSendDataWindowCANOpen)

protected:
    CSendDataWindowCANOpen() = default;

public:
    enum
    {
        ID_SEND = FX::FXDialogBox::ID_LAST,
        ID_RESERVED_1,
        ID_RESERVED_2,
        ID_RESERVED_3,
        ID_REMOTE,
        ID_INTERVAL,
        ID_RESERVED_4,
        ID_MESSAGETYPE,
        ID_LUASEND,
        ID_LAST
    };

    CSendDataWindowCANOpen(FX::FXWindow* poOwner, CCANDevice* poDevice);
    CSendDataWindowCANOpen(const CSendDataWindowCANOpen&) = delete;
    CSendDataWindowCANOpen& operator=(const CSendDataWindowCANOpen&) = delete;
    ~CSendDataWindowCANOpen() override;

    static CSendDataValuesCANopen& Values();

    long onCmdSend(FX::FXObject*, FX::FXSelector, void*);
    long onTick(FX::FXObject*, FX::FXSelector, void*);
    long onCmdOption(FX::FXObject*, FX::FXSelector, void*);
    long onCmdMessageType(FX::FXObject*, FX::FXSelector, void*);
    long onCmdLuaSend(FX::FXObject*, FX::FXSelector, void*);
    // The script thread: runsend started (data 1) or ended (0).
    long onLuaRunning(FX::FXObject*, FX::FXSelector, void*);

    // Enables data fields nFirst to nLast (only when 0 <= first <= last <= 7).
    void EnableDataFields(int32_t nFirst, int32_t nLast);

    // What the script thread takes (set on the GUI thread before it starts).
    CCANDevice* GetDevice() const { return m_oBuilder.GetDevice(); }
    // The send script's state: the dialog's, or the one the current run
    // uses or has loaded.
    lua_State* GetLuaState() const;
    const std::string& GetScriptName() const { return m_strScriptName; }
    int32_t GetScriptHandle() const { return m_nScriptHandle; }

    // For tests.
    FX::FXButton* GetLuaSendButton() const { return m_poLuaSendButton; }
    const CLuaSendThread* GetLuaSendThread() const { return m_poLuaThread.get(); }
    FXTextFieldWB* GetNodeField() const { return m_poNodeField; }
    FXListBoxEx* GetMessageTypeList() const { return m_poMessageTypeList; }
    FXListBoxEx* GetNMTTypeList() const { return m_poNMTTypeList; }
    FXListBoxEx* GetSDOTypeList() const { return m_poSDOTypeList; }
    FXTextFieldWB* GetIndexField() const { return m_poIndexField; }
    FXTextFieldWB* GetSubindexField() const { return m_poSubindexField; }
    FXTextFieldWB* GetDataField(int nIndex) const { return m_apoDataFields[nIndex]; }
    FX::FXCheckButton* GetRemoteCheck() const { return m_poRemoteCheck; }
    const SendDialogParts::SIntervalRow& GetIntervalRow() const { return m_oIntervalRow; }
    const CIntervalSending& GetIntervalSending() const { return m_oInterval; }
    FX::FXuint GetIndex() const { return m_nIndex; }
    FX::FXuint GetSubindex() const { return m_nSubindex; }

private:
    // A row of the address grid that is shown or hidden whole.
    struct SRow
    {
        FX::FXWindow* m_apoCells[4] = {};
        void Show(bool bShow) const;
    };

    int32_t SendOnce();
    static FX::FXuint CurrentValue(const FXListBoxEx* poList);
    // Ends the script thread: joins it and takes its state back, or, when it
    // does not end within CLuaSendThread::STOP_WAIT_MS after bStop asked it
    // to, leaves it behind with its state.
    void EndScriptThread(bool bStop);

    // The send script's state; owned, closed with the dialog.
    lua_State* m_pLuaState = nullptr;
    CBusvaneApp* m_poApp = nullptr;
    CCANopenTelegramBuilder m_oBuilder{nullptr};
    FX::FXuint m_nIndex = CCANopenSendRules::DEFAULT_INDEX;
    FX::FXuint m_nSubindex = CCANopenSendRules::DEFAULT_SUBINDEX;
    FX::FXDataTarget m_oNodeTarget;
    FX::FXDataTarget m_aoDataTargets[CSendDataRules::DATA_SIZE];
    FX::FXDataTarget m_oIntervalTarget;
    FX::FXDataTarget m_oIndexTarget;
    FX::FXDataTarget m_oSubindexTarget;
    FX::FXCheckButton* m_poRemoteCheck = nullptr;
    FXListBoxEx* m_poMessageTypeList = nullptr;
    FXListBoxEx* m_poNMTTypeList = nullptr;
    FXListBoxEx* m_poSDOTypeList = nullptr;
    FXTextFieldWB* m_poNodeField = nullptr;
    FXTextFieldWB* m_apoDataFields[CSendDataRules::DATA_SIZE] = {};
    FXTextFieldWB* m_poIndexField = nullptr;
    FXTextFieldWB* m_poSubindexField = nullptr;
    SRow m_oNMTRow;
    SRow m_oSDORow;
    SRow m_oIndexRow;
    SendDialogParts::SIntervalRow m_oIntervalRow;
    FX::FXButton* m_poLuaSendButton = nullptr;
    FXMessageChannel* m_poChannel = nullptr;
    CIntervalSending m_oInterval{this, ID_SEND, nullptr};
    std::unique_ptr<CLuaSendThread> m_poLuaThread;
    std::string m_strScriptName;
    int32_t m_nScriptHandle = -1;
};
