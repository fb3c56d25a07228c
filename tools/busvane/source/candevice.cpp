// Connection object: settings, gateway operations, receive and send paths,
// counters and the data file.
#include "candevice.h"

#include <sys/time.h>

#include <cstring>

#include "canopenindicationline.h"
#include "linecolors.h"
#include "ludtime.h"
#include "ludtracesite.h"
#include "messagelinesink.h"
#include "onelinetext.h"
#include "scripthandletable.h"
#include "translation.h"
#include "wirebytes.h"

using namespace FX;

namespace
{
// The gateway's "command failed" answer of a CAN device to SET_TIME, which
// does not keep the globals from being sent.
constexpr int32_t RESULT_SET_TIME_FAILED = 0x2FF;
// A printed frame line and the longest text that follows it in this file.
constexpr size_t LINE_BUFFER_SIZE = CCANFrame::MAX_LINE_LENGTH + 96;
// SENT_TEXT is appended to shown lines untranslated; DISCONNECTED_TEXT goes through Translate for
// the window but into the data file as it stands.
const char* const SENT_TEXT = " - Sended to partner";
const char* const DISCONNECTED_TEXT = "Corvex device disconnected.";
const char* const CRC_TEXT = TranslateLater("CRC invalid");
const char* const WRITE_FAILED_TEXT = TranslateLater("The data file cannot be written; logging is switched off:");

// The text of a data file's "Error" box: what failed, the file, the reason.
std::string DataFileErrorText(const char* pszHead, const std::string& strName, const std::string& strReason)
{
    // The three parts go on three lines: head, file name, reason.
    return std::string(pszHead) + "\n" + strName + "\n" + strReason;
}

// True when a filter entry is off its neutral value ({0, 0} for the mask
// entries 0-3, {0, 0x1FFFFFFF} for the range entries 4-7).
bool IsFilterSet(const CCANFilterEntry* paoFilters)
{
    // The first half of the entries holds mask pairs, the second half range pairs; the loop
    // returns at the first entry off its neutral pair, so an all-neutral array gives false and the
    // filters may still be sent while high-speed mode is on.
    for (int i = 0; i < CCANFilterEntry::COUNT; ++i)
    {
        const uint32_t nNeutralSecond = i < CCANFilterEntry::COUNT / 2 ? 0u : 0x1FFFFFFFu;
        if (paoFilters[i].m_nFirst != 0 || paoFilters[i].m_nSecond != nNeutralSecond)
        {
            return true;
        }
    }
    return false;
}

// Appends pszText to the line in pBuffer (nLength used of nSize).
size_t AppendText(char* pBuffer, size_t nLength, size_t nSize, const char* pszText)
{
    if (pszText == nullptr)
    {
        return nLength;
    }
    const size_t nText = std::strlen(pszText);
    // Copies at most the room left and adds no terminating zero; e.g. size 10, length 8 and text
    // "abc" copy two bytes and return 10. nLength must not exceed nSize, or the room left wraps
    // around.
    const size_t nCopy = nText < nSize - nLength ? nText : nSize - nLength;
    std::memcpy(pBuffer + nLength, pszText, nCopy);
    return nLength + nCopy;
}
}

// --- CCANDeviceClient ---------------------------------------------------------

CCANDevice::CCANDeviceClient::CCANDeviceClient(CCANDevice& oOwner, int32_t nTimeoutMs)
    : CCorvexClientCAN(nTimeoutMs), m_oOwner(oOwner)
{
}

CCANDevice::CCANDeviceClient::~CCANDeviceClient()
{
    // Stops the link here, so its read thread is down before the client's own members go.
    GetTCPIPConnection().Shutdown();
}

void CCANDevice::CCANDeviceClient::OnConnectionChanged(uint8_t bConnected)
{
    // The base sees the change first; the owner hears only of a drop, never of a new connection.
    CCorvexClientCAN::OnConnectionChanged(bConnected);
    if (bConnected == 0)
    {
        m_oOwner.OnDisconnected();
    }
}

bool CCANDevice::CCANDeviceClient::OnIndication(CGatewayTelegram* poTelegram)
{
    // The base handles the telegram first; the owner gets only non-null telegrams, and the answer
    // is false in every case.
    CCorvexClientCAN::OnIndication(poTelegram);
    if (poTelegram != nullptr)
    {
        m_oOwner.OnIndication(*poTelegram);
    }
    return false;
}

// --- Construction ------------------------------------------------------------

CCANDevice::CCANDevice(int32_t nClientTimeoutMs)
    : m_nScriptHandle(CScriptHandleTable::Reserve()),
      m_oClient(*this, nClientTimeoutMs),
      m_oDataFile([this](const std::string& strName, const std::string& strReason) {
          // Write failures of the data file come back through OnDataFileFailed, which switches
          // logging off and reports the error.
          OnDataFileFailed(strName, strReason);
      }),
      m_oInterpreter(m_nScriptHandle, [this](const char* pszText) { PostScriptError(pszText); }),
      m_nLastDataTicks(CSteadyClock::now().time_since_epoch().count()),
      m_oRateTime(CSteadyClock::now())
{
    // Both time stamps start at construction, so the first frame's time difference is measured
    // from here.
    m_oLastReceivedTime = CLudLocalTime::Now();
    m_oLastSentTime = m_oLastReceivedTime;
    // The range entries' second value starts at 0x1FFFFFFF, the neutral value IsFilterSet checks,
    // so a fresh object counts as having no filter set.
    for (int i = CCANFilterEntry::COUNT / 2; i < CCANFilterEntry::COUNT; ++i)
    {
        m_aoFilters[i].m_nSecond = 0x1FFFFFFF;
    }
    // Last: a script may reach the object from now on.
    CScriptHandleTable::Enter(m_nScriptHandle, this);
}

void CCANDevice::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
}

CCANDevice::~CCANDevice()
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Network client wird beendet" << LUD_FILE_LINE);
    // A retired object already stopped its interpreter and removed its script handle in Retire, so
    // these steps run only for one that was never retired.
    if (!m_bRetired)
    {
        // First, so that the read thread never waits for a script that does
        // not end, and no script reaches this object once the lock is released.
        StopInterpreter();
        const int32_t nScriptHandle = m_nScriptHandle;
        m_oInterpreter.Close([nScriptHandle] { CScriptHandleTable::Remove(nScriptHandle); });
    }
    // Handles go before the link closes, so no send script can find the client through them any
    // more.
    RemoveHandles();
    if (m_oClient.GetConnectState() == CLudTCPIPBase::STATE_CONNECTED)
    {
        m_oClient.Close();
    }
    // The read thread ends here, before any member it uses goes.
    m_oClient.GetTCPIPConnection().Shutdown();
    if (!m_bRetired)
    {
        // A call that a script of another thread made before the handles
        // went (one its send dialog left) is on its way out now that the
        // link is down; every wait in the client has its own time-out too.
        // The client goes only once it has left.
        while (!m_oClient.WaitNoCallInside(CCorvexClient::CallWaitDeadline()))
        {
        }
    }
    // Closed last, after the read thread has ended, so no received line can arrive after the
    // close.
    m_oDataFile.Close();
}

void CCANDevice::RemoveHandles()
{
    // Every handle here was added by a successful Connect; closing them all and clearing the list
    // lets a later Connect start from none.
    for (int32_t nHandle : m_oDeviceHandles)
    {
        CloseDevice(nHandle);
    }
    m_oDeviceHandles.clear();
}

void CCANDevice::Init(const std::string& strHost, uint16_t nPort, int32_t nSocketType)
{
    m_strHost = strHost;
    m_nPort = nPort;
    m_nSocketType = nSocketType;
}

// --- Gateway operations ----------------------------------------------------------

int32_t CCANDevice::Connect()
{
    // Zero means success for each step; the first non-zero result skips the rest and is returned.
    int32_t nResult = 0;
    // A repeated Accept after a failure may name another gateway; OPEN must
    // not go to the old one again.
    const CCorvexClient::CTCPIPConnection& oLink = m_oClient.GetTCPIPConnection();
    // A link to another host, port or socket type is signed off and dropped first, so the steps
    // below reach the newly named gateway.
    if (oLink.GetState() == CLudTCPIPBase::STATE_CONNECTED &&
        (oLink.GetIPAddress() != m_strHost || oLink.GetPort() != m_nPort || oLink.GetSocketType() != m_nSocketType))
    {
        Disconnect();
    }
    // A link already up to the same gateway is kept; only OPEN and the configuration go out again.
    if (m_oClient.GetConnectState() != CLudTCPIPBase::STATE_CONNECTED)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
                  "Network client fuer CAN wird gestartet, IP=" << m_strHost << ", Port=" << std::dec << m_nPort
                                                                << LUD_FILE_LINE);
        nResult = m_oClient.Connect(m_strHost, m_nPort, static_cast<CLudTCPIPBase::ESocketType>(m_nSocketType));
    }
    if (nResult == 0)
    {
        nResult = m_oClient.OpenAndConfigure(0, 0);
    }
    if (nResult == 0)
    {
        // The entry points at this client; the new handle is kept in m_oDeviceHandles so that
        // RemoveHandles closes it, and m_nDeviceHandle holds the latest one.
        m_oDeviceEntry.m_nPort = m_nPort;
        m_oDeviceEntry.m_strAddress = m_strHost;
        m_oDeviceEntry.m_nDeviceType = CCorvexClient::DEVICE_CAN;
        m_oDeviceEntry.m_poClient = &m_oClient;
        int32_t nHandle = DEVICE_HANDLE_NONE;
        AddDevice(nHandle, &m_oDeviceEntry);
        m_oDeviceHandles.push_back(nHandle);
        m_nDeviceHandle = nHandle;
    }
    return nResult;
}

int32_t CCANDevice::Disconnect()
{
    // CLOSE is sent and its confirmation awaited before the link is dropped; with the link already
    // down both steps do nothing.
    StartSignOff();
    WaitSignOff();
    return m_oClient.Disconnect();
}

bool CCANDevice::Retire()
{
    // No send script's call finds the client any more.
    RemoveHandles();
    StartSignOff();
    const int32_t nScriptHandle = m_nScriptHandle;
    // Before any wait: a script that does not come back also holds the read
    // thread, which then cannot take the answer to CLOSE. Under the lock, so
    // that no script reaches the object once it is released.
    if (!m_oInterpreter.Retire([nScriptHandle] { CScriptHandleTable::Remove(nScriptHandle); }))
    {
        // The link drops all the same. Unless its own script holds the read
        // thread, the data file gets that thread's last lines and is closed.
        auto& oLink = m_oClient.GetTCPIPConnection();
        // Only starts the shutdown; whether the read thread has ended is asked below.
        oLink.BeginShutdown();
        // The data file is closed only when IsLeft is false for this handle and the read thread
        // ended; m_bRetired stays false, so the destructor still runs its full path.
        if (!CLuaInterpretLock::IsLeft(nScriptHandle) && oLink.WaitShutdown())
        {
            m_oDataFile.Close();
        }
        return false;
    }
    WaitSignOff();
    m_oClient.Disconnect();
    // A call that a send script made before the handles went (one its dialog
    // left, waiting for an answer or in a send) comes out with the link.
    const bool bCallsOut = m_oClient.WaitNoCallInside(CCorvexClient::CallWaitDeadline());
    // The read thread is out of every script now; it only has to end.
    const bool bEnded = m_oClient.GetTCPIPConnection().WaitShutdown();
    if (!bCallsOut && bEnded)
    {
        // Left for the call; the data file gets the read thread's last lines.
        m_oDataFile.Close();
    }
    // Only when both the calls and the read thread are out does the destructor skip its
    // interpreter and wait steps; it still closes the data file.
    m_bRetired = bCallsOut && bEnded;
    return m_bRetired;
}

void CCANDevice::WaitSignOff()
{
    // A negative number means no CLOSE is pending.
    if (m_nSignOffNumber >= 0)
    {
        // Measured from CLOSE, not from now: connections signed off together
        // are waited for together. Fails at once when the link is down.
        const auto oLeft = m_oSignOffDeadline - CSteadyClock::now();
        // E.g. a 2000 ms time-out with 1500 ms gone since CLOSE leaves 500 ms; a deadline already
        // passed leaves 0. Rounding up keeps a remaining 0.3 ms from becoming 0.
        const int32_t nLeftMs =
            oLeft > CSteadyClock::duration::zero()
                ? static_cast<int32_t>(std::chrono::ceil<std::chrono::milliseconds>(oLeft).count())
                : 0;
        // The confirmation is not used; it is deleted whatever came back.
        delete m_oClient.WaitConfirmation(static_cast<uint16_t>(m_nSignOffNumber), &nLeftMs);
        // Reset whether or not a confirmation came, so a later StartSignOff may send CLOSE again.
        m_nSignOffNumber = -1;
    }
}

void CCANDevice::StartSignOff()
{
    // Does nothing while a CLOSE is pending or the link is down, so a repeated call never sends a
    // second CLOSE.
    if (m_nSignOffNumber >= 0 || m_oClient.GetConnectState() != CLudTCPIPBase::STATE_CONNECTED)
    {
        return;
    }
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CLOSE requested to " << m_oClient.GetTCPIPConnection().GetIPAddress() << LUD_FILE_LINE);
    const uint16_t nNumber = m_oClient.TakeTelegramNumber();
    const CGatewayTelegram oClose(m_oClient.CommandWord(CCorvexClient::CMD_CLOSE), static_cast<int16_t>(nNumber),
                                  nullptr, 0);
    // On success the number and a deadline of one client time-out are kept for WaitSignOff; on
    // failure the number is handed back at once.
    if (m_oClient.SendTelegram(oClose) == 0)
    {
        m_nSignOffNumber = nNumber;
        m_oSignOffDeadline = CSteadyClock::now() + std::chrono::milliseconds(m_oClient.GetTimeout());
    }
    else
    {
        m_oClient.ReleaseTelegramNumber(nNumber);
    }
}

int32_t CCANDevice::ApplyGlobals()
{
    // Globals are sent only when the dialog chose to apply them; otherwise the gateway keeps its
    // own.
    if (!m_bApplyGlobals)
    {
        return 0;
    }
    timeval oNow{};
    CLudTime::Now().GetTimeval(oNow);
    int32_t nResult = m_oClient.SetTime(oNow);
    // A failed SET_TIME with that code still lets the globals go out; any other failure is
    // returned without sending them.
    if (nResult == 0 || nResult == RESULT_SET_TIME_FAILED)
    {
        nResult = m_oClient.SetGlobals(m_nBaudrate, m_nOperatingMode, m_bTermination ? 1 : 0, m_bHighSpeed ? 1 : 0,
                                       m_bTimestamp ? 1 : 0);
    }
    return nResult;
}

int32_t CCANDevice::ApplyFilterAndConfig()
{
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0, bTerminated = 0, bHighSpeed = 0, bTimestamp = 0;
    // The high-speed state is read back from the gateway, not taken from m_bHighSpeed, since the
    // gateway's own state decides whether filters apply.
    int32_t nResult = m_oClient.GetGlobals(nBaudrate, nMode, bTerminated, bHighSpeed, bTimestamp);
    if (nResult == 0 && bHighSpeed != 0 && IsFilterSet(m_aoFilters))
    {
        nResult = RESULT_HIGHSPEED_FILTER;
    }
    // Filter, then configuration; the first failure, including RESULT_HIGHSPEED_FILTER, stops the
    // sequence.
    if (nResult == 0)
    {
        nResult = m_oClient.SetFilter(m_aoFilters);
    }
    if (nResult == 0)
    {
        nResult = m_oClient.SetConfig(m_bConfirmData ? 1 : 0, m_bMonitor ? 1 : 0);
    }
    return nResult;
}

int32_t CCANDevice::SetCANopenMode(bool bOn)
{
    // Marked as set before the call, so GetCANopenMode reports it as set even when the call fails.
    m_bCANopenSet = true;
    return m_oClient.SetCANopenConfig(bOn ? 1 : 0);
}

int32_t CCANDevice::GetCANopenMode(bool& bSet, bool& bOn)
{
    uint8_t nMode = 0;
    const int32_t nResult = m_oClient.GetCANopenConfig(nMode);
    bSet = m_bCANopenSet;
    // A failed query reports the mode as off.
    bOn = nResult == 0 && nMode == 1;
    return nResult;
}

void CCANDevice::SetPendingCANopenMode(bool bOn)
{
    m_bCANopenPending = true;
    m_bCANopenPendingOn = bOn;
}

int32_t CCANDevice::ApplyCANopenMode()
{
    // The pending mode is sent at most once; the flag is cleared before the call, so a failure is
    // not retried.
    if (!m_bCANopenPending)
    {
        return 0;
    }
    m_bCANopenPending = false;
    return SetCANopenMode(m_bCANopenPendingOn);
}

std::string CCANDevice::GetErrorText(int32_t nResult) const
{
    if (nResult == RESULT_HIGHSPEED_FILTER)
    {
        return Translate("High speed mode is on. Filter would be ignored!");
    }
    return CCorvexClient::GetErrorText(nResult);
}

// --- Send path ---------------------------------------------------------------------

int32_t CCANDevice::SendTelegram(int32_t nIdentifier, const uint8_t* pData, uint32_t nLength, int32_t nFlags)
{
    // The frame is marked as not received, which later sends it to InterpretAside rather than
    // Interpret.
    CCANFrame oFrame(nIdentifier, pData, nLength, nFlags, false, IsShowTimeDiff());
    const int32_t nResult = m_oClient.WriteMessage(oFrame);
    uint32_t nSent = 0;
    {
        std::lock_guard<std::mutex> oLock(m_oLogMutex);
        // Under the log mutex because SendScriptTelegram updates the same last-sent time from
        // script threads.
        oFrame.UpdateTimeDiff(m_oLastSentTime);
        // fetch_add returns the count before this frame, so with every third shown the frames
        // counted 0, 3, 6 appear.
        nSent = m_nSent.fetch_add(1, std::memory_order_relaxed);
    }
    // A failed write is counted but neither shown nor logged.
    if (nResult == 0 && nSent % GetShowEveryNth() == 0)
    {
        ShowFrame(oFrame, CLineColors::White(), SENT_TEXT, IsLogOn() && IsLogSent());
    }
    return nResult;
}

int32_t CCANDevice::SendScriptTelegram(int32_t nIdentifier, const uint8_t* pData, uint32_t nLength, int32_t nFlags)
{
    // Script frames carry no shown time difference, are written without waiting, and are never
    // shown or logged, only counted and traced on failure.
    CCANFrame oFrame(nIdentifier, pData, nLength, nFlags, false, false);
    const int32_t nResult = m_oClient.WriteMessageNoWait(oFrame);
    {
        std::lock_guard<std::mutex> oLock(m_oLogMutex);
        oFrame.UpdateTimeDiff(m_oLastSentTime);
        m_nSent.fetch_add(1, std::memory_order_relaxed);
    }
    if (nResult != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
                  "LS_SendTelegram: WRITE failed, result 0x" << std::hex << nResult << LUD_FILE_LINE);
    }
    return nResult;
}

int32_t CCANDevice::SendTelegram(int32_t nIdentifier, const uint8_t* pData, int32_t nFlags)
{
    // Sends the full MAX_DATA length, so pData must hold that many bytes.
    return SendTelegram(nIdentifier, pData, CCANFrame::MAX_DATA, nFlags);
}

// --- Receive path ------------------------------------------------------------------

void CCANDevice::UpdateRate(CSteadyClock::time_point oNow)
{
    // Updated only when an indication arrives and more than 1000 ms have passed; the count is per
    // update window, not scaled to a second, and the unsigned subtraction stays right across
    // wrap-around.
    if (oNow - m_oRateTime > std::chrono::milliseconds(1000))
    {
        m_oRateTime = oNow;
        const uint32_t nReceived = m_nReceived.load(std::memory_order_relaxed);
        m_nPerSecond.store(nReceived - m_nLastCount, std::memory_order_relaxed);
        m_nLastCount = nReceived;
    }
}

uint32_t CCANDevice::GetCurrentRate() const
{
    // The last data time is kept as a tick count so that it can be atomic; it is turned back into
    // a time point here.
    const CSteadyClock::time_point oLast{CSteadyClock::duration(m_nLastDataTicks.load(std::memory_order_relaxed))};
    // With no data for over a second the rate reads 0, although m_nPerSecond keeps the last
    // window's count.
    if (CSteadyClock::now() - oLast > std::chrono::milliseconds(1000))
    {
        return 0;
    }
    return GetRatePerSecond();
}

void CCANDevice::OnIndication(const CGatewayTelegram& oTelegram)
{
    const CSteadyClock::time_point oNow = CSteadyClock::now();
    UpdateRate(oNow);
    const uint16_t nCommand = oTelegram.GetCommand();
    const std::string& strPayload = oTelegram.GetPayload();
    // CANopen indications are shown in blue with no group and return early: not counted, not
    // logged and not interpreted.
    if (CCANopenIndicationLine::IsCANopenIndication(nCommand))
    {
        const std::string strLine =
            CCANopenIndicationLine::Build(nCommand, WireBytes::Bytes(strPayload), strPayload.size());
        ShowLine(strLine.data(), strLine.size(), CLineColors::Blue(), -1);
        return;
    }
    // Too short for the data header: dropped and not counted.
    if (strPayload.size() < CCorvexClientCAN::DATA_HEADER_SIZE)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Invalid CAN-Telegram received." << LUD_FILE_LINE);
        return;
    }
    // Only the read thread writes the count, so a load and a store suffice.
    const uint32_t nReceived = m_nReceived.load(std::memory_order_relaxed);
    // Only every Nth received frame is built, shown or logged, counting from 0; the rest are only
    // counted.
    if (nReceived % GetShowEveryNth() == 0)
    {
        const uint8_t* pBytes = WireBytes::Bytes(strPayload);
        // The first four payload bytes give the identifier, byte 4 the flags, and the data follow
        // the header.
        CCANFrame oFrame(static_cast<int32_t>(WireBytes::GetU32(pBytes)), pBytes + CCorvexClientCAN::DATA_HEADER_SIZE,
                         static_cast<uint32_t>(strPayload.size() - CCorvexClientCAN::DATA_HEADER_SIZE), pBytes[4],
                         true, IsShowTimeDiff());
        oFrame.UpdateTimeDiff(m_oLastReceivedTime);
        // A failed check is shown in red with the CRC text appended.
        const bool bCheckOK = oTelegram.CheckOK();
        ShowFrame(oFrame, bCheckOK ? CLineColors::White() : CLineColors::Red(),
                  bCheckOK ? nullptr : Translate(CRC_TEXT), IsLogOn() && IsLogReceived());
    }
    // Counted and time-stamped whether shown or not; the time feeds GetCurrentRate.
    m_nReceived.store(nReceived + 1, std::memory_order_relaxed);
    m_nLastDataTicks.store(oNow.time_since_epoch().count(), std::memory_order_relaxed);
}

void CCANDevice::OnDisconnected()
{
    // Shown in the window in every case; written to the data file only while logging is on.
    AddMessage(nullptr, CLineColors::White(), Translate(DISCONNECTED_TEXT));
    if (IsLogOn())
    {
        m_oDataFile.WriteLine(DISCONNECTED_TEXT, std::strlen(DISCONNECTED_TEXT));
    }
}

void CCANDevice::AddMessage(const CCANFrame* poFrame, FXColor nColor, const char* pszText)
{
    // With the interpreter on, text-only lines are dropped and frames go to the interpreter
    // instead of the window.
    if (IsLuaInterpreterOn())
    {
        if (poFrame != nullptr)
        {
            Interpret(*poFrame);
        }
        return;
    }
    if (poFrame == nullptr)
    {
        const char* pszShown = pszText != nullptr ? pszText : "";
        ShowLine(pszShown, std::strlen(pszShown), nColor, -1);
        return;
    }
    char acLine[LINE_BUFFER_SIZE];
    size_t nLength = poFrame->Format(acLine, CCANFrame::MAX_LINE_LENGTH);
    // Text that would not fit after the frame line takes the slower std::string path instead of
    // being cut off.
    if (pszText != nullptr && nLength + std::strlen(pszText) > sizeof(acLine))
    {
        std::string strLine(acLine, nLength);
        strLine += pszText;
        ShowLine(strLine.data(), strLine.size(), nColor, poFrame->GetIdentifier());
        return;
    }
    nLength = AppendText(acLine, nLength, sizeof(acLine), pszText);
    ShowLine(acLine, nLength, nColor, poFrame->GetIdentifier());
}

void CCANDevice::ShowFrame(const CCANFrame& oFrame, FXColor nColor, const char* pszText, bool bLog)
{
    // Formatting is skipped only when the interpreter takes the frame and nothing is logged.
    const bool bInterpret = IsLuaInterpreterOn();
    char acLine[LINE_BUFFER_SIZE];
    size_t nLength = 0;
    if (!bInterpret || bLog)
    {
        nLength = oFrame.Format(acLine, CCANFrame::MAX_LINE_LENGTH);
    }
    if (bInterpret)
    {
        Interpret(oFrame);
    }
    else
    {
        ShowLine(acLine, AppendText(acLine, nLength, sizeof(acLine), pszText), nColor, oFrame.GetIdentifier());
    }
    if (bLog)
    {
        // The data file gets the frame line alone, since the appended text's length never went
        // into nLength.
        m_oDataFile.WriteLine(acLine, nLength);
    }
}

void CCANDevice::Interpret(const CCANFrame& oFrame)
{
    // Received frames go to Interpret, sent ones to InterpretAside.
    if (oFrame.IsReceived())
    {
        m_oInterpreter.Interpret(oFrame);
    }
    else
    {
        m_oInterpreter.InterpretAside(oFrame);
    }
}

void CCANDevice::ShowLine(const char* pszLine, size_t nLength, FXColor nColor, int32_t nGroup)
{
    // The mutex keeps the window pointer from being cleared or replaced by another thread during
    // AddLine.
    std::lock_guard<std::mutex> oLock(m_oWindowMutex);
    if (m_poWindow != nullptr)
    {
        m_poWindow->AddLine(pszLine, nLength, nColor, nGroup);
    }
}

// --- Window ------------------------------------------------------------------------

void CCANDevice::SetWindow(CMessageLineSink* poWindow)
{
    std::lock_guard<std::mutex> oLock(m_oWindowMutex);
    m_poWindow = poWindow;
    // A data file error raised before any window existed is posted once to the first window set,
    // then dropped.
    if (m_poWindow != nullptr && !m_strUnshownDataFileError.empty())
    {
        m_poWindow->PostDataFileError(m_strUnshownDataFileError.c_str());
        m_strUnshownDataFileError.clear();
    }
}

void CCANDevice::ClearWindow()
{
    std::lock_guard<std::mutex> oLock(m_oWindowMutex);
    m_poWindow = nullptr;
}

bool CCANDevice::HasWindow() const
{
    std::lock_guard<std::mutex> oLock(m_oWindowMutex);
    return m_poWindow != nullptr;
}

bool CCANDevice::PostScriptError(const char* pszText)
{
    // False tells the caller the error reached no window.
    std::lock_guard<std::mutex> oLock(m_oWindowMutex);
    if (m_poWindow == nullptr)
    {
        return false;
    }
    m_poWindow->PostScriptError(pszText);
    return true;
}

// --- Interpreter script ----------------------------------------------------------

void CCANDevice::ReloadInterpreter()
{
    m_oInterpreter.Reload();
}

void CCANDevice::StopInterpreter()
{
    m_oInterpreter.Stop();
}

void CCANDevice::WatchInterpreter()
{
    m_oInterpreter.Watch();
}

// --- Settings ----------------------------------------------------------------------

void CCANDevice::SetGlobals(uint32_t nBaudrate, uint8_t nMode, bool bTermination, bool bHighSpeed, bool bTimestamp,
                            bool bApplyGlobals)
{
    m_nBaudrate = nBaudrate;
    m_nOperatingMode = nMode;
    m_bTermination = bTermination;
    m_bHighSpeed = bHighSpeed;
    m_bTimestamp = bTimestamp;
    m_bApplyGlobals = bApplyGlobals;
}

void CCANDevice::GetGlobals(uint32_t& nBaudrate, uint8_t& nMode, bool& bTermination, bool& bHighSpeed,
                            bool& bTimestamp, bool& bApplyGlobals) const
{
    nBaudrate = m_nBaudrate;
    nMode = m_nOperatingMode;
    bTermination = m_bTermination;
    bHighSpeed = m_bHighSpeed;
    bTimestamp = m_bTimestamp;
    bApplyGlobals = m_bApplyGlobals;
}

void CCANDevice::SetLuaSettings(bool bInterpreterOn, const std::string& strInterpreterScript, bool bSendScriptOn,
                                const std::string& strSendScript)
{
    m_strInterpreterScript = strInterpreterScript;
    m_oInterpreter.SetScriptName(strInterpreterScript);
    m_bSendScriptOn = bSendScriptOn;
    m_strSendScript = strSendScript;
    m_bInterpreterOn.store(bInterpreterOn, std::memory_order_relaxed);
}

bool CCANDevice::SetWindowSettings(uint16_t nMaxLines, uint16_t nShowEveryNth, bool bLog, bool bLogSent,
                                   bool bLogReceived, const std::string& strLogFileName, bool bShowTimeDiff,
                                   bool bCANopenSendWindow)
{
    m_nMaxLines.store(nMaxLines, std::memory_order_relaxed);
    // Zero is stored as 1, so the modulo in the send and receive paths never divides by zero.
    m_nShowEveryNth.store(nShowEveryNth != 0 ? nShowEveryNth : 1, std::memory_order_relaxed);
    m_strLogFileName = strLogFileName;
    bool bOpened = true;
    // Logging changes only on a switch: off closes the file, on opens it and stays off if opening
    // fails, in which case false is returned and GetDataFileErrorText gives the reason.
    if (IsLogOn() && !bLog)
    {
        m_bLog.store(false, std::memory_order_relaxed);
        m_oDataFile.Close();
    }
    else if (!IsLogOn() && bLog)
    {
        bOpened = OpenDataFile();
        m_bLog.store(bOpened, std::memory_order_relaxed);
    }
    m_bLogSent.store(bLogSent, std::memory_order_relaxed);
    m_bLogReceived.store(bLogReceived, std::memory_order_relaxed);
    m_bShowTimeDiff.store(bShowTimeDiff, std::memory_order_relaxed);
    m_bCANopenSendWindow = bCANopenSendWindow;
    return bOpened;
}

// --- Data file ---------------------------------------------------------------------

bool CCANDevice::OpenDataFile()
{
    // On failure Open leaves the reason in m_strDataFileError, which GetDataFileErrorText shows.
    if (m_oDataFile.Open(m_strLogFileName, m_strDataFileError))
    {
        return true;
    }
    LUD_TRACE(m_oTrace, CLudTrace::WARNING,
              OneLineText("Datendatei " + m_strLogFileName + " kann nicht geoeffnet werden: " + m_strDataFileError)
                  << LUD_FILE_LINE);
    return false;
}

void CCANDevice::OnDataFileFailed(const std::string& strName, const std::string& strReason)
{
    // Logging stops at once, so no further line is written to the failed file.
    m_bLog.store(false, std::memory_order_relaxed);
    LUD_TRACE(m_oTrace, CLudTrace::WARNING,
              OneLineText("Datendatei " + strName + " kann nicht geschrieben werden: " + strReason) << LUD_FILE_LINE);
    const std::string strText = DataFileErrorText(Translate(WRITE_FAILED_TEXT), strName, strReason);
    std::lock_guard<std::mutex> oLock(m_oWindowMutex);
    if (m_poWindow != nullptr)
    {
        m_poWindow->PostDataFileError(strText.c_str());
    }
    else
    {
        // Logging starts in the connection dialog, before the window exists.
        m_strUnshownDataFileError = strText;
    }
}

std::string CCANDevice::GetDataFileErrorText() const
{
    // No open failure recorded gives an empty text.
    if (m_strDataFileError.empty())
    {
        return std::string();
    }
    return DataFileErrorText(Translate("The data file cannot be opened:"), m_strLogFileName, m_strDataFileError);
}
