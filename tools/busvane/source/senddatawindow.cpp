// The dialog "Send CAN telegram".
#include "senddatawindow.h"

#include <sys/time.h>

#include "candevice.h"
#include "fxmessagechannel.h"
#include "fxtextfieldwb.h"
#include "ludnew.h"
#include "ludtime.h"
#include "translation.h"

using namespace FX;
using namespace SendDialogParts;

namespace
{
// The field refuses signs and a tenth digit; the send refuses an identifier
// beyond its format.
constexpr FXuint IDENTIFIER_FIELD_MAX = 0xFFFFFFFF;
// The field takes what is typed (12 becomes 8 at once).
constexpr FXuint BYTE_COUNT_FIELD_MAX = 999;
}

// The button's SEL_COMMAND and the channel's SEL_IO_READ tick both use ID_SEND. The byte count
// takes SEL_CHANGED as well as SEL_COMMAND, so it is clamped while the user types.
FXDEFMAP(CSendDataWindow) CSendDataWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, CSendDataWindow::ID_SEND, CSendDataWindow::onCmdSend),
    FXMAPFUNC(SEL_IO_READ, CSendDataWindow::ID_SEND, CSendDataWindow::onTick),
    FXMAPFUNC(SEL_COMMAND, CSendDataWindow::ID_BYTECOUNT, CSendDataWindow::onCmdByteCount),
    FXMAPFUNC(SEL_CHANGED, CSendDataWindow::ID_BYTECOUNT, CSendDataWindow::onCmdByteCount),
    FXMAPFUNC(SEL_COMMAND, CSendDataWindow::ID_EXTENDED, CSendDataWindow::onCmdOption),
    FXMAPFUNC(SEL_COMMAND, CSendDataWindow::ID_REMOTE, CSendDataWindow::onCmdOption),
    FXMAPFUNC(SEL_COMMAND, CSendDataWindow::ID_INTERVAL, CSendDataWindow::onCmdOption),
};

FXIMPLEMENT(CSendDataWindow, FXDialogBox, CSendDataWindowMap, ARRAYNUMBER(CSendDataWindowMap))

void CSendDataValues::Reset()
{
    // The same defaults as the member initialisers, including the atomic interval flag.
    m_nIdentifier = 0;
    m_nByteCount = CSendDataRules::DEFAULT_BYTE_COUNT;
    for (FXuchar& nByte : m_aData)
    {
        nByte = 0;
    }
    m_bExtended = false;
    m_bRemote = false;
    m_bInterval.store(false);
    m_bIncrement = false;
    m_nInterval = CSendDataRules::DEFAULT_INTERVAL_MS;
}

// A function-local static, made on first call and shared by every opening of the dialog, whichever
// connection it is opened for.
CSendDataValues& CSendDataWindow::Values()
{
    static CSendDataValues s_oValues;
    return s_oValues;
}

CSendDataWindow::CSendDataWindow(FXWindow* poOwner, CCANDevice* poDevice)
    : FXDialogBox(poOwner, Translate("Send CAN telegram"), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4),
      m_poDevice(poDevice)
{
    CSendDataValues& oValues = Values();
    // The targets are bound to the shared values before the fields that use them are built, so the
    // fields read and write those values directly.
    m_oIdentifierTarget.connect(oValues.m_nIdentifier);
    m_oByteCountTarget.connect(oValues.m_nByteCount, this, ID_BYTECOUNT);
    for (size_t i = 0; i < CSendDataRules::DATA_SIZE; ++i)
    {
        m_aoDataTargets[i].connect(oValues.m_aData[i]);
    }
    m_oIntervalTarget.connect(oValues.m_nInterval);

    FXVerticalFrame* poContent = AddContent(this);

    FXMatrix* poAddress = AddSection(poContent, Translate("addressing"), 4);
    AddLabel(poAddress, Translate("CAN identifier"));
    m_poIdentifierField = AddHexField(poAddress, 10, &m_oIdentifierTarget, IDENTIFIER_FIELD_MAX);
    AddEmptyCell(poAddress);
    AddEmptyCell(poAddress);
    AddLabel(poAddress, Translate("byte count"));
    m_poByteCountField = AddDecimalField(poAddress, 3, &m_oByteCountTarget, BYTE_COUNT_FIELD_MAX);
    AddEmptyCell(poAddress);
    AddEmptyCell(poAddress);
    AddLabel(poAddress, Translate("extended format"));
    m_poExtendedCheck = LUD_NEW FXCheckButton(poAddress, "", this, ID_EXTENDED);
    // FALSE sends no message, so restoring the check does not run onCmdOption halfway through
    // construction.
    m_poExtendedCheck->setCheck(oValues.m_bExtended, FALSE);
    AddLabel(poAddress, Translate("remote frame"));
    m_poRemoteCheck = LUD_NEW FXCheckButton(poAddress, "", this, ID_REMOTE);
    m_poRemoteCheck->setCheck(oValues.m_bRemote, FALSE);

    FXMatrix* poData = AddSection(poContent, Translate("data"), 9);
    AddDataFields(poData, m_aoDataTargets, m_apoDataFields);

    FXMatrix* poSpecial = AddSection(poContent, Translate("special settings"), 5);
    m_oIntervalRow = AddIntervalRow(poSpecial, this, ID_INTERVAL, &m_oIntervalTarget, oValues.m_bInterval.load());
    AddLabel(poSpecial, Translate("increment data"));
    // This check sends ID_INTERVAL, so a change to it also goes through onCmdOption and reaches
    // m_bIncrement.
    m_poIncrementCheck = LUD_NEW FXCheckButton(poSpecial, "", this, ID_INTERVAL);
    m_poIncrementCheck->setCheck(oValues.m_bIncrement, FALSE);

    m_poSendButton = AddButtons(poContent, this, ID_SEND);

    // Copies the restored check states into the values, enables or disables the interval row to
    // match, and clamps the interval.
    onCmdOption(nullptr, 0, nullptr);
    m_poChannel = LUD_NEW FXMessageChannel(getApp());
}

CSendDataWindow::~CSendDataWindow()
{
    // The thread is stopped before the channel it posts ticks to is deleted.
    m_oInterval.Stop();
    delete m_poChannel;
}

long CSendDataWindow::onCmdOption(FXObject*, FXSelector, void*)
{
    CSendDataValues& oValues = Values();
    // All checks are read back on each call, so the values match whichever check fired.
    oValues.m_bExtended = IsChecked(m_poExtendedCheck);
    oValues.m_bRemote = IsChecked(m_poRemoteCheck);
    oValues.m_bInterval.store(IsChecked(m_oIntervalRow.m_poCheck));
    oValues.m_bIncrement = IsChecked(m_poIncrementCheck);
    m_oIntervalRow.Enable(oValues.m_bInterval.load());
    // An interval of 7000 ms becomes 5000; 0 stays and TickInterval later treats it as 1.
    oValues.m_nInterval = CSendDataRules::ClampInterval(oValues.m_nInterval);
    return 1;
}

void CSendDataWindow::EndIntervalSending()
{
    m_oIntervalRow.Clear();
    Values().m_bInterval.store(false);
    m_oInterval.Stop();
}

long CSendDataWindow::onCmdByteCount(FXObject*, FXSelector, void*)
{
    CSendDataValues& oValues = Values();
    // Only a count above 8 is rewritten: typing 12 stores 8 and writes 8 back to the field through
    // ID_SETINTVALUE.
    if (oValues.m_nByteCount > CSendDataRules::DATA_SIZE)
    {
        oValues.m_nByteCount = CSendDataRules::ClampByteCount(oValues.m_nByteCount);
        FXint nShown = static_cast<FXint>(oValues.m_nByteCount);
        m_poByteCountField->handle(this, FXSEL(SEL_COMMAND, ID_SETINTVALUE), &nShown);
    }
    return 1;
}

void CSendDataWindow::IncrementData()
{
    CSendDataRules::IncrementData(Values().m_aData);
}

long CSendDataWindow::onTick(FXObject* poSender, FXSelector nSelector, void* pData)
{
    // TakeTick decides whether this tick leads to a send; the send then runs on the GUI thread.
    if (m_oInterval.TakeTick(pData))
    {
        onCmdSend(poSender, nSelector, nullptr);
    }
    return 1;
}

long CSendDataWindow::onCmdSend(FXObject*, FXSelector, void*)
{
    // Sends from ticks and from the button alike use the current check states.
    onCmdOption(nullptr, 0, nullptr);
    CSendDataValues& oValues = Values();
    const char* pszRefusal = CSendDataRules::IdentifierRefusal(oValues.m_nIdentifier, oValues.m_bExtended);
    if (pszRefusal != nullptr)
    {
        // Interval sending ends before the box opens, so later ticks do not bring the same box
        // again.
        EndIntervalSending();
        ShowRefusal(this, pszRefusal);
        return 1;
    }
    const bool bTimestamp = m_poDevice->IsTimestampOn();
    const int32_t nFlags = CSendDataRules::Flags(oValues.m_bExtended, oValues.m_bRemote, bTimestamp);
    if (!oValues.m_bInterval.load())
    {
        m_oInterval.Stop();
    }

    // Zero-filled; only filled with the time when the stamp is on, and BuildTelegram ignores both
    // values otherwise.
    timeval oNow{};
    if (bTimestamp)
    {
        CLudTime::Now().GetTimeval(oNow);
    }
    uint8_t aBuffer[CSendDataRules::BUFFER_SIZE];
    const uint32_t nLength =
        CSendDataRules::BuildTelegram(oValues.m_aData, oValues.m_nByteCount, bTimestamp, static_cast<int32_t>(oNow.tv_sec),
                                      static_cast<int32_t>(oNow.tv_usec), aBuffer);
    const int32_t nResult = m_poDevice->SendTelegram(oValues.m_nIdentifier, aBuffer, nLength, nFlags);

    // A result of 0 counts as success; only then is the interval thread run with the current
    // interval.
    if (nResult == 0 && oValues.m_bInterval.load())
    {
        m_oInterval.Run(m_poChannel, oValues.m_nInterval);
    }
    // Counts up after the attempt, successful or not, so the next send carries the next value.
    if (oValues.m_bIncrement)
    {
        IncrementData();
    }
    if (nResult != 0)
    {
        // A failed send ends interval sending before the error box, for the same reason as a
        // refusal.
        EndIntervalSending();
        ShowConnectError(this, m_poDevice->GetErrorText(nResult));
    }
    return 1;
}
