// The dialog "Send CAN telegram": sends telegrams of the user's making
// through one connection, once per "&SEND" or every interval, optionally
// counting the data bytes up after each send.
//
// Notes:
// - The field values are process-wide (SendDataValues): the next opening,
//   for whichever connection, finds them as they were left.
// - Every send, the periodic ones too, happens on the GUI thread; the
//   interval thread only posts ticks through the dialog's message channel.
// - With the connection's time-stamp mode on, the telegram is built in a
//   buffer of its own (data bytes, then the current time as 8 stamp bytes);
//   the 8 data bytes are never read past their end.
// - The identifier stays as typed. One beyond its format is refused at the
//   send (an "Error" box naming the range, interval sending ended), never
//   masked into another one.
#pragma once

#include <fx.h>

#include <atomic>
#include <cstdint>

#include "senddatarules.h"
#include "senddialogparts.h"
#include "sendintervalthread.h"

class CCANDevice;
class FXMessageChannel;
class FXTextFieldWB;

// The values of the dialog's fields, one set for the whole program.
struct CSendDataValues
{
    FX::FXint m_nIdentifier = 0;
    FX::FXuint m_nByteCount = CSendDataRules::DEFAULT_BYTE_COUNT;
    FX::FXuchar m_aData[CSendDataRules::DATA_SIZE] = {};
    bool m_bExtended = false;
    bool m_bRemote = false;
    // Read by the interval thread.
    std::atomic<bool> m_bInterval{false};
    bool m_bIncrement = false;
    FX::FXuint m_nInterval = CSendDataRules::DEFAULT_INTERVAL_MS;

    // The values of a program start.
    void Reset();
};

class CSendDataWindow : public FX::FXDialogBox
{
    FXDECLARE(CSendDataWindow)

protected:
    CSendDataWindow() = default;

public:
    enum
    {
        ID_SEND = FX::FXDialogBox::ID_LAST,
        ID_RESERVED,
        ID_BYTECOUNT,
        ID_EXTENDED,
        ID_REMOTE,
        ID_INTERVAL,
        ID_LAST
    };

    CSendDataWindow(FX::FXWindow* poOwner, CCANDevice* poDevice);
    CSendDataWindow(const CSendDataWindow&) = delete;
    CSendDataWindow& operator=(const CSendDataWindow&) = delete;
    // Stops interval sending (waits for the thread's end), then goes.
    ~CSendDataWindow() override;

    static CSendDataValues& Values();

    long onCmdSend(FX::FXObject*, FX::FXSelector, void*);
    long onTick(FX::FXObject*, FX::FXSelector, void*);
    long onCmdByteCount(FX::FXObject*, FX::FXSelector, void*);
    long onCmdOption(FX::FXObject*, FX::FXSelector, void*);

    void IncrementData();

    // For tests and the window that runs the dialog.
    CCANDevice* GetDevice() const { return m_poDevice; }
    FXTextFieldWB* GetIdentifierField() const { return m_poIdentifierField; }
    FXTextFieldWB* GetByteCountField() const { return m_poByteCountField; }
    FXTextFieldWB* GetDataField(int nIndex) const { return m_apoDataFields[nIndex]; }
    FX::FXCheckButton* GetExtendedCheck() const { return m_poExtendedCheck; }
    FX::FXCheckButton* GetRemoteCheck() const { return m_poRemoteCheck; }
    FX::FXCheckButton* GetIncrementCheck() const { return m_poIncrementCheck; }
    const SendDialogParts::SIntervalRow& GetIntervalRow() const { return m_oIntervalRow; }
    FX::FXButton* GetSendButton() const { return m_poSendButton; }
    const CIntervalSending& GetIntervalSending() const { return m_oInterval; }

private:
    // Unchecks "interval" and stops the thread, so a box that follows comes once.
    void EndIntervalSending();

    CCANDevice* m_poDevice = nullptr;
    FX::FXDataTarget m_oIdentifierTarget;
    FX::FXDataTarget m_oByteCountTarget;
    FX::FXDataTarget m_aoDataTargets[CSendDataRules::DATA_SIZE];
    FX::FXDataTarget m_oIntervalTarget;
    FXTextFieldWB* m_poIdentifierField = nullptr;
    FXTextFieldWB* m_poByteCountField = nullptr;
    FXTextFieldWB* m_apoDataFields[CSendDataRules::DATA_SIZE] = {};
    FX::FXCheckButton* m_poExtendedCheck = nullptr;
    FX::FXCheckButton* m_poRemoteCheck = nullptr;
    FX::FXCheckButton* m_poIncrementCheck = nullptr;
    SendDialogParts::SIntervalRow m_oIntervalRow;
    FX::FXButton* m_poSendButton = nullptr;
    FXMessageChannel* m_poChannel = nullptr;
    CIntervalSending m_oInterval{this, ID_SEND, &Values().m_bInterval};
};
