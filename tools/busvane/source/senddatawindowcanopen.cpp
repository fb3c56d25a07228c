// The dialog "Send CANOpen telegram".
#include "senddatawindowcanopen.h"

#include <algorithm>

extern "C" {
#include <lua.h>
}

#include "busvaneapp.h"
#include "candevice.h"
#include "fxlistboxex.h"
#include "fxmessagechannel.h"
#include "fxtextfieldwb.h"
#include "ludnew.h"
#include "panelsupport.h"
#include "translation.h"
#include "widgetwidth.h"

using namespace FX;
using namespace SendDialogParts;

namespace
{
// The fields take any 32-bit value; AddressRefusal checks node, index and subindex when the user
// sends.
constexpr FXuint FIELD_MAX = 0xFFFFFFFF;
constexpr FXint LIST_WIDTH = 150;
constexpr FXint MESSAGE_TYPES_VISIBLE = 16;
constexpr FXint NMT_TYPES_VISIBLE = 5;
constexpr FXint SDO_TYPES_VISIBLE = 8;

// Fills a list box with translated texts, each with its value stored as a decimal string. The
// visible row count is capped at the number of items. The first item is selected without notifying
// the dialog, and the width is fitted to the items.
template <size_t N>
FXListBoxEx* AddList(FXComposite* poGrid, FXObject* poDialog, FXSelector nId,
                     const CCANopenSendRules::SItem (&aoItems)[N], FXint nVisible)
{
    FXListBoxEx* poList = LUD_NEW FXListBoxEx(poGrid, poDialog, nId,
                                              FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_FIX_WIDTH, 0, 0,
                                              LIST_WIDTH, 0);
    for (const CCANopenSendRules::SItem& oItem : aoItems)
    {
        poList->AppendValueItem(Translate(oItem.m_pszText), FXStringVal(oItem.m_nValue));
    }
    // For example, a list of 3 items with nVisible 5 shows 3 rows.
    poList->setNumVisible(std::min<FXint>(nVisible, poList->getNumItems()));
    poList->setCurrentItem(0, FALSE);
    WidenToItems(poList);
    return poList;
}
}

// ID_LUASEND takes the button press as SEL_COMMAND and the script thread's running-state messages
// as SEL_IO_READ through the same channel as the ticks.
FXDEFMAP(CSendDataWindowCANOpen) CSendDataWindowCANOpenMap[] = {
    FXMAPFUNC(SEL_COMMAND, CSendDataWindowCANOpen::ID_SEND, CSendDataWindowCANOpen::onCmdSend),
    FXMAPFUNC(SEL_IO_READ, CSendDataWindowCANOpen::ID_SEND, CSendDataWindowCANOpen::onTick),
    FXMAPFUNC(SEL_COMMAND, CSendDataWindowCANOpen::ID_REMOTE, CSendDataWindowCANOpen::onCmdOption),
    FXMAPFUNC(SEL_COMMAND, CSendDataWindowCANOpen::ID_INTERVAL, CSendDataWindowCANOpen::onCmdOption),
    FXMAPFUNC(SEL_COMMAND, CSendDataWindowCANOpen::ID_MESSAGETYPE, CSendDataWindowCANOpen::onCmdMessageType),
    FXMAPFUNC(SEL_COMMAND, CSendDataWindowCANOpen::ID_LUASEND, CSendDataWindowCANOpen::onCmdLuaSend),
    FXMAPFUNC(SEL_IO_READ, CSendDataWindowCANOpen::ID_LUASEND, CSendDataWindowCANOpen::onLuaRunning),
};

FXIMPLEMENT(CSendDataWindowCANOpen, FXDialogBox, CSendDataWindowCANOpenMap, ARRAYNUMBER(CSendDataWindowCANOpenMap))

void CSendDataValuesCANopen::Reset()
{
    // m_bInterval is a plain bool here, unlike the atomic flag of the CAN dialog.
    m_nNode = CCANopenSendRules::DEFAULT_NODE;
    for (FXuchar& nByte : m_aData)
    {
        nByte = 0;
    }
    m_nBase = CCANopenSendRules::BASE_NMT;
    m_bRemote = false;
    m_bInterval = false;
    m_nInterval = CSendDataRules::DEFAULT_INTERVAL_MS;
}

// One shared set for every opening; only the node is reset by the constructor.
CSendDataValuesCANopen& CSendDataWindowCANOpen::Values()
{
    static CSendDataValuesCANopen s_oValues;
    return s_oValues;
}

void CSendDataWindowCANOpen::SRow::Show(bool bShow) const
{
    // The row's four cells are shown or hidden together, so the matrix keeps four cells per
    // visible row.
    for (FXWindow* poCell : m_apoCells)
    {
        if (bShow)
        {
            poCell->show();
        }
        else
        {
            poCell->hide();
        }
    }
}

CSendDataWindowCANOpen::CSendDataWindowCANOpen(FXWindow* poOwner, CCANDevice* poDevice)
    : FXDialogBox(poOwner, Translate("Send CANOpen telegram"), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 0, 0, 0, 0, 4,
                  4),
      m_poApp(GetBusvaneApp(poOwner)), m_oBuilder(poDevice)
{
    CSendDataValuesCANopen& oValues = Values();
    // The node goes back to the default on each opening, while data, type and interval stay as
    // they were left.
    oValues.m_nNode = CCANopenSendRules::DEFAULT_NODE;
    m_oNodeTarget.connect(oValues.m_nNode);
    for (size_t i = 0; i < CSendDataRules::DATA_SIZE; ++i)
    {
        m_aoDataTargets[i].connect(oValues.m_aData[i]);
    }
    m_oIntervalTarget.connect(oValues.m_nInterval);
    // Index and subindex are bound to members of this dialog, so they start fresh with each
    // opening.
    m_oIndexTarget.connect(m_nIndex);
    m_oSubindexTarget.connect(m_nSubindex);

    FXVerticalFrame* poContent = AddContent(this);

    FXMatrix* poAddress = AddSection(poContent, Translate("addressing"), 4);
    AddLabel(poAddress, Translate("Node ID"));
    m_poNodeField = AddHexField(poAddress, 5, &m_oNodeTarget, FIELD_MAX);
    AddEmptyCell(poAddress);
    AddEmptyCell(poAddress);
    AddLabel(poAddress, Translate("Message type"));
    m_poMessageTypeList = AddList(poAddress, this, ID_MESSAGETYPE, CCANopenSendRules::MESSAGE_TYPES,
                                  MESSAGE_TYPES_VISIBLE);
    AddEmptyCell(poAddress);
    AddEmptyCell(poAddress);

    m_oNMTRow.m_apoCells[0] = AddLabel(poAddress, Translate("NMT type"));
    // The NMT and SDO lists also send ID_MESSAGETYPE, so changing either one recomputes the shown
    // rows and the enabled data fields.
    m_oNMTRow.m_apoCells[1] = m_poNMTTypeList =
        AddList(poAddress, this, ID_MESSAGETYPE, CCANopenSendRules::NMT_TYPES, NMT_TYPES_VISIBLE);
    // Empty frames fill the row to four cells, so Show can hide the whole row without shifting the
    // cells that follow.
    m_oNMTRow.m_apoCells[2] = LUD_NEW FXFrame(poAddress, FRAME_NONE);
    m_oNMTRow.m_apoCells[3] = LUD_NEW FXFrame(poAddress, FRAME_NONE);

    m_oSDORow.m_apoCells[0] = AddLabel(poAddress, Translate("SDO type"));
    m_oSDORow.m_apoCells[1] = m_poSDOTypeList =
        AddList(poAddress, this, ID_MESSAGETYPE, CCANopenSendRules::SDO_TYPES, SDO_TYPES_VISIBLE);
    m_oSDORow.m_apoCells[2] = LUD_NEW FXFrame(poAddress, FRAME_NONE);
    m_oSDORow.m_apoCells[3] = LUD_NEW FXFrame(poAddress, FRAME_NONE);

    m_oIndexRow.m_apoCells[0] = AddLabel(poAddress, Translate("Index"));
    m_oIndexRow.m_apoCells[1] = m_poIndexField = AddHexField(poAddress, 6, &m_oIndexTarget, FIELD_MAX);
    m_oIndexRow.m_apoCells[2] = AddLabel(poAddress, Translate("Subindex"));
    m_oIndexRow.m_apoCells[3] = m_poSubindexField = AddHexField(poAddress, 4, &m_oSubindexTarget, FIELD_MAX);

    AddLabel(poAddress, Translate("remote frame"));
    m_poRemoteCheck = LUD_NEW FXCheckButton(poAddress, "", this, ID_REMOTE);
    m_poRemoteCheck->setCheck(oValues.m_bRemote, FALSE);
    AddEmptyCell(poAddress);
    AddEmptyCell(poAddress);

    FXMatrix* poData = AddSection(poContent, Translate("data"), 9);
    AddDataFields(poData, m_aoDataTargets, m_apoDataFields);
    // The button exists only with Lua send on; otherwise m_poLuaSendButton stays null, and
    // onLuaRunning checks for that.
    if (poDevice->IsLuaSendOn())
    {
        m_poLuaSendButton = LUD_NEW FXButton(poContent, Translate("Start &LUA Send"), nullptr, this, ID_LUASEND,
                                             BUTTON_NORMAL | LAYOUT_LEFT);
    }

    FXMatrix* poSpecial = AddSection(poContent, Translate("special settings"), 5);
    m_oIntervalRow = AddIntervalRow(poSpecial, this, ID_INTERVAL, &m_oIntervalTarget, oValues.m_bInterval);

    AddButtons(poContent, this, ID_SEND);

    // Syncs the values, the visible rows and the enabled data fields with the restored state;
    // onCmdMessageType skips the resize here because the window has no id yet.
    onCmdOption(nullptr, 0, nullptr);
    onCmdMessageType(nullptr, 0, nullptr);
    m_poChannel = LUD_NEW FXMessageChannel(getApp());
}

CSendDataWindowCANOpen::~CSendDataWindowCANOpen()
{
    // The interval thread and the script thread both post to the channel, so both end before it is
    // deleted.
    m_oInterval.Stop();
    // Only once the thread has ended (or gone with it) is the state free.
    EndScriptThread(true);
    delete m_poChannel;
    // Null when a thread that did not end in time took the state with it; otherwise the state is
    // closed here.
    if (m_pLuaState != nullptr)
    {
        lua_close(m_pLuaState);
    }
}

lua_State* CSendDataWindowCANOpen::GetLuaState() const
{
    // While a script thread object exists, its state is the current one; otherwise the state kept
    // from the last ended thread.
    return m_poLuaThread != nullptr ? m_poLuaThread->GetLuaState() : m_pLuaState;
}

// bStop asks the thread to stop, and the wait lasts at most STOP_WAIT_MS. If the thread ended, its
// state is kept in m_pLuaState and the thread object is dropped. If not, the thread is handed to
// Leave and the pointer is cleared, because the state belongs to that thread now.
void CSendDataWindowCANOpen::EndScriptThread(bool bStop)
{
    if (m_poLuaThread == nullptr)
    {
        return;
    }
    if (bStop)
    {
        m_poLuaThread->RequestStop();
    }
    if (!m_poLuaThread->WaitForEnd(CLuaSendThread::STOP_WAIT_MS))
    {
        // The state it runs goes with it.
        CLuaSendThread::Leave(m_poLuaThread.release());
        m_pLuaState = nullptr;
        return;
    }
    m_pLuaState = m_poLuaThread->GetLuaState();
    m_poLuaThread.reset();
}

FXuint CSendDataWindowCANOpen::CurrentValue(const FXListBoxEx* poList)
{
    // AddList stores each value with FXStringVal, so it is parsed back in base 10.
    return FXUIntVal(poList->GetCurrentValue(), 10);
}

long CSendDataWindowCANOpen::onCmdOption(FXObject*, FXSelector, void*)
{
    CSendDataValuesCANopen& oValues = Values();
    oValues.m_bRemote = IsChecked(m_poRemoteCheck);
    oValues.m_bInterval = IsChecked(m_oIntervalRow.m_poCheck);
    m_oIntervalRow.Enable(oValues.m_bInterval);
    oValues.m_nInterval = CSendDataRules::ClampInterval(oValues.m_nInterval);
    return 1;
}

void CSendDataWindowCANOpen::EnableDataFields(int32_t nFirst, int32_t nLast)
{
    // An empty or out-of-range span, such as nFirst -1 or nLast 8, enables nothing, so all data
    // fields stay disabled.
    if (nFirst < 0 || nFirst > nLast || nLast >= static_cast<int32_t>(CSendDataRules::DATA_SIZE))
    {
        return;
    }
    for (int32_t i = nFirst; i <= nLast; ++i)
    {
        m_apoDataFields[i]->enable();
    }
}

long CSendDataWindowCANOpen::onCmdMessageType(FXObject*, FXSelector, void*)
{
    CSendDataValuesCANopen& oValues = Values();
    // The base value picks the service; FieldsFor combines it with the selected SDO type to choose
    // the rows and data bytes.
    oValues.m_nBase = CurrentValue(m_poMessageTypeList);
    const CCANopenSendRules::SFields oFields =
        CCANopenSendRules::FieldsFor(oValues.m_nBase, CurrentValue(m_poSDOTypeList));
    m_oNMTRow.Show(oFields.m_bNMTType);
    m_oSDORow.Show(oFields.m_bSDO);
    m_oIndexRow.Show(oFields.m_bSDO);
    for (FXTextFieldWB* poField : m_apoDataFields)
    {
        poField->disable();
    }
    EnableDataFields(oFields.m_nFirstData, oFields.m_nLastData);
    // id() is 0 before the window is created; once it exists, the dialog is laid out again and
    // resized to fit the rows now shown.
    if (id() != 0)
    {
        recalc();
        resize(getDefaultWidth(), getDefaultHeight());
    }
    return 1;
}

long CSendDataWindowCANOpen::onTick(FXObject* poSender, FXSelector nSelector, void* pData)
{
    if (m_oInterval.TakeTick(pData))
    {
        onCmdSend(poSender, nSelector, nullptr);
    }
    return 1;
}

int32_t CSendDataWindowCANOpen::SendOnce()
{
    CSendDataValuesCANopen& oValues = Values();
    // Only the low byte is sent, so 0x1FF goes out as 0xFF; AddressRefusal has already checked the
    // full value in onCmdSend.
    const uint8_t nNode = static_cast<uint8_t>(oValues.m_nNode & 0xFF);
    const uint16_t nBase = static_cast<uint16_t>(oValues.m_nBase);
    m_oBuilder.SetRemote(oValues.m_bRemote);
    switch (CCANopenSendRules::ServiceFor(oValues.m_nBase))
    {
    case CCANopenSendRules::SERVICE_NMT:
        return m_oBuilder.SendNMT(static_cast<uint8_t>(CurrentValue(m_poNMTTypeList)), nNode);
    case CCANopenSendRules::SERVICE_SYNC:
        return m_oBuilder.SendSYNC();
    case CCANopenSendRules::SERVICE_TIME:
        return m_oBuilder.SendTIME(0);
    case CCANopenSendRules::SERVICE_EMERGENCY:
        return m_oBuilder.SendEmergency(0);
    case CCANopenSendRules::SERVICE_DATA8:
        return m_oBuilder.SendData8(nBase, nNode, oValues.m_aData);
    case CCANopenSendRules::SERVICE_SDO:
        // The SDO payload starts at data byte 4, so only bytes 4 to 7 go with it.
        return m_oBuilder.SendSDO(nBase, static_cast<uint8_t>(CurrentValue(m_poSDOTypeList)), nNode,
                                  static_cast<uint16_t>(m_nIndex & 0xFFFF), static_cast<uint8_t>(m_nSubindex & 0xFF),
                                  oValues.m_aData + 4);
    case CCANopenSendRules::SERVICE_NODEGUARD:
        return m_oBuilder.SendNodeGuard(0, nNode);
    // A base with no service sends nothing and returns 0, which onCmdSend treats as success.
    case CCANopenSendRules::SERVICE_NONE:
        break;
    }
    return 0;
}

long CSendDataWindowCANOpen::onCmdSend(FXObject*, FXSelector, void*)
{
    onCmdOption(nullptr, 0, nullptr);
    CSendDataValuesCANopen& oValues = Values();
    const char* pszRefusal = CCANopenSendRules::AddressRefusal(oValues.m_nBase, static_cast<uint32_t>(oValues.m_nNode),
                                                               m_nIndex, m_nSubindex);
    if (pszRefusal != nullptr)
    {
        // Interval sending ends first, so the box comes once.
        m_oIntervalRow.Clear();
        oValues.m_bInterval = false;
        m_oInterval.Stop();
        ShowRefusal(this, pszRefusal);
        return 1;
    }
    if (!oValues.m_bInterval)
    {
        m_oInterval.Stop();
    }
    else
    {
        // With interval checked, the thread is run before the send, whatever the result of this
        // send.
        m_oInterval.Run(m_poChannel, oValues.m_nInterval);
    }
    const int32_t nResult = SendOnce();
    // With interval sending on, failures are not reported and sending goes on.
    if (!oValues.m_bInterval && nResult != 0)
    {
        ShowConnectError(this, GetDevice()->GetErrorText(nResult));
    }
    return 1;
}

long CSendDataWindowCANOpen::onCmdLuaSend(FXObject*, FXSelector, void*)
{
    // A load or run still under way goes on; the press is not waited for
    // behind it, which might be for ever (the button is disabled while
    // runsend runs).
    if (m_poLuaThread != nullptr && m_poLuaThread->GetState() != CLudThread::STATE_ENDED)
    {
        return 1;
    }
    // Earlier Lua threads have ended or were never made, so no stop request is needed; their state
    // is collected and the thread object released.
    EndScriptThread(false);
    // The script name and the connection handle are stored in members before the thread that uses
    // the dialog is made.
    m_strScriptName = m_poApp->m_strLuaSend;
    m_nScriptHandle = GetDevice()->GetHandle();
    m_poLuaThread.reset(LUD_NEW CLuaSendThread(this, m_poChannel));
    if (!m_poLuaThread->Start())
    {
        // A thread that fails to start is dropped, so the next press makes a new one.
        m_poLuaThread.reset();
    }
    return 1;
}

long CSendDataWindowCANOpen::onLuaRunning(FXObject*, FXSelector, void* pData)
{
    if (m_poLuaSendButton != nullptr && pData != nullptr)
    {
        // pData points to one byte: nonzero while the script runs, which disables the button, and
        // 0 enables it again.
        EnableWindow(m_poLuaSendButton, *static_cast<const unsigned char*>(pData) == 0);
    }
    return 1;
}
