// Gateway client base: request numbering, confirmations, common commands.
#include "corvexclient.h"

#include <algorithm>
#include <cstring>

#include "ludnew.h"
#include "ludstring.h"
#include "ludtracesite.h"
#include "wirebytes.h"

namespace
{
// The end of a keeping that lasts as long as a wait under way.
constexpr std::chrono::steady_clock::time_point kWhileWaiting = std::chrono::steady_clock::time_point::max();

std::string DumpTelegram(const CGatewayTelegram& oTelegram)
{
    const std::string strFrame = oTelegram.Serialize();
    return HexDump(strFrame.data(), strFrame.size(), -1, -1);
}
}  // namespace

// The payload size is read once here because TakeTelegram later leaves the entry holding null,
// while EraseConfirmation must still subtract the same byte count. m_poTelegram is declared before
// m_nPayloadBytes, so it is already moved in when the size is read; the telegram passed in must
// not be null.
CConfirmationEntry::CConfirmationEntry(std::unique_ptr<CGatewayTelegram> poTelegram)
    : m_poTelegram(std::move(poTelegram)),
      m_nPayloadBytes(m_poTelegram->GetPayload().size()),
      m_oReceived(CLudLocalTime::Now()),
      m_oArrival(std::chrono::steady_clock::now())
{
}

// Runs in the connection's read thread for each frame it reads. After the destructor has called
// SetOwner(nullptr), frames are dropped here instead of reaching a client that is going away.
void CCorvexClient::CTCPIPConnection::OnData(const char* pData, uint32_t nLength)
{
    if (m_poClient != nullptr)
    {
        m_poClient->OnReceive(pData, nLength);
    }
}

// The base state is updated first. On a loss, OnLinkDown wakes every waiter before
// OnConnectionChanged reports the change, so pending requests see the link gone and fail at once
// instead of sleeping on to their time-out.
void CCorvexClient::CTCPIPConnection::OnConnectionState(bool bConnected, int hSocket)
{
    CLudTCPIPBase::OnConnectionState(bConnected, hSocket);
    if (m_poClient != nullptr)
    {
        if (!bConnected)
        {
            m_poClient->OnLinkDown();
        }
        m_poClient->OnConnectionChanged(bConnected ? 1 : 0);
    }
}

// The framing makes each frame carry a 2-byte length, and OnData receives whole frames. A negative
// time-out sets no send bound, so the connection keeps its own.
CCorvexClient::CCorvexClient(int32_t nDeviceType, int32_t nTimeout)
    : m_nTimeout(nTimeout), m_nDeviceType(nDeviceType)
{
    m_oTCPIPConnection.SetOwner(this);
    m_oTCPIPConnection.SetFraming(2, CLudTCPIPBase::BYTE_ORDER_NATIVE);
    // A gateway that reads nothing more holds a send no longer than it may
    // keep a caller waiting for an answer.
    if (nTimeout >= 0)
    {
        m_oTCPIPConnection.SetSendTimeout(static_cast<uint32_t>(nTimeout));
    }
}

// Order matters here. The link is closed and shut down, then the owner is cleared so no late frame
// calls back. Only then is the table emptied under its lock; the unique_ptrs free any
// confirmations nobody took.
CCorvexClient::~CCorvexClient()
{
    if (m_oTCPIPConnection.GetState() == CLudTCPIPBase::STATE_CONNECTED)
    {
        Disconnect();
    }
    // No frame may reach this object once it is being destroyed.
    m_oTCPIPConnection.Shutdown();
    m_oTCPIPConnection.SetOwner(nullptr);
    std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
    m_oConfirmations.clear();
    m_nConfirmationBytes = 0;
}

// The connection's trace name is joined from the client's, so the client's name must be set first.
void CCorvexClient::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    const std::string strName = CLudTrace::JoinName("m_oTCPIPConnection", &m_oTrace);
    m_oTCPIPConnection.SetName(strName.c_str());
}

void CCorvexClient::BeginShutdown()
{
    m_oTCPIPConnection.BeginShutdown();
    // A read thread held up in a callback reports the link's end late;
    // waiters see the connection going without that report.
    OnLinkDown();
}

// Per the header, this may only be called while the client is known to live. The count is checked
// by HasCallInside and WaitNoCallInside before the client is deleted.
void CCorvexClient::EnterCall()
{
    std::lock_guard<std::mutex> oGuard(m_oCallMutex);
    ++m_nCallsInside;
}

void CCorvexClient::LeaveCall()
{
    // Signalled under the lock: once the last call has let go of it, the
    // client may go.
    std::lock_guard<std::mutex> oGuard(m_oCallMutex);
    if (--m_nCallsInside == 0)
    {
        m_oCallsOut.notify_all();
    }
}

bool CCorvexClient::HasCallInside()
{
    std::lock_guard<std::mutex> oGuard(m_oCallMutex);
    return m_nCallsInside != 0;
}

// Returns the predicate's value: true when the count reached 0 by oDeadline, false on time-out
// with a call still inside.
bool CCorvexClient::WaitNoCallInside(std::chrono::steady_clock::time_point oDeadline)
{
    std::unique_lock<std::mutex> oGuard(m_oCallMutex);
    return m_oCallsOut.wait_until(oGuard, oDeadline, [this] { return m_nCallsInside == 0; });
}

// The shutdown-disconnect time from SLudTCPIPTimings, so waiting for calls to leave takes no
// longer than the link's own shutdown.
std::chrono::steady_clock::time_point CCorvexClient::CallWaitDeadline()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(SLudTCPIPTimings().m_nShutdownDisconnectMs);
}

// Example: type 2 gives port 5001 and type 9 gives 5008, while type 0 gives 5099.
uint16_t CCorvexClient::DefaultPort(int32_t nDeviceType)
{
    return nDeviceType == 0 ? 5099 : static_cast<uint16_t>(nDeviceType + 4999);
}

// Port 0 picks the device type's default port. A TCP result of 1 becomes 0, and any other result
// is shifted into the high 16 bits by ConvertTCPResult.
int32_t CCorvexClient::Connect(const std::string& strAddress, uint16_t nPort, CLudTCPIPBase::ESocketType nSocketType)
{
    if (nPort == 0)
    {
        nPort = DefaultPort(m_nDeviceType);
    }
    return ConvertTCPResult(m_oTCPIPConnection.ConnectActive(strAddress, nPort, m_nTimeout, nSocketType));
}

int32_t CCorvexClient::Disconnect()
{
    return ConvertTCPResult(m_oTCPIPConnection.Disconnect(static_cast<uint32_t>(m_nTimeout)));
}

// The device type masked to 7 bits forms the high byte. Example: type 2 with CMD_INFO 0x09 gives
// 0x0209, and type 0x85 is masked to 0x05, giving 0x0509.
uint16_t CCorvexClient::CommandWord(uint16_t nBase) const
{
    return static_cast<uint16_t>(((m_nDeviceType & 0x7F) << 8) | nBase);
}

// The keep time is the given wait, or the client's time-out when none is given. This matches the
// wait that WaitConfirmation will later use.
uint16_t CCorvexClient::TakeTelegramNumber(const int32_t* pnWaitTime)
{
    return HandOutNumber(true, pnWaitTime != nullptr ? *pnWaitTime : m_nTimeout);
}

uint16_t CCorvexClient::TakeTelegramNumberNoWait()
{
    return HandOutNumber(false, 0);
}

void CCorvexClient::ReleaseTelegramNumber(uint16_t nNumber)
{
    std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
    EndHandOut(nNumber);
}

// fetch_add on the 16-bit atomic wraps from 65535 to 0, and it hands each caller a distinct number
// until that wrap. Any confirmation still stored under the number is dropped, because it answered
// an earlier request.
uint16_t CCorvexClient::HandOutNumber(bool bKeep, int32_t nKeepMs)
{
    const uint16_t nNumber = m_nTelegramCounter.fetch_add(1);
    const auto tNow = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
    auto it = m_oConfirmations.find(nNumber);
    if (it != m_oConfirmations.end())
    {
        EraseConfirmation(it);
    }
    // Hand-outs whose time is over go here, so the list holds no more than
    // the requests under way; so does an earlier hand-out of this number
    // (numbers recur after a wrap and after OPEN): its answer is stale now.
    m_oAwaited.erase(std::remove_if(m_oAwaited.begin(), m_oAwaited.end(),
                                    [&](const CAwaitedNumber& o) {
                                        // Entries marked kWhileWaiting belong to a thread waiting
                                        // right now and are never removed here; they are removed
                                        // only when their wait ends.
                                        return o.m_tUntil < tNow ||
                                               (o.m_nNumber == nNumber && o.m_tUntil != kWhileWaiting);
                                    }),
                     m_oAwaited.end());
    if (bKeep)
    {
        // A negative keep time is clamped to 0. The number is then kept only until the current
        // instant, so it drops out at the next hand-out.
        m_oAwaited.push_back({nNumber, tNow + std::chrono::milliseconds(std::max<int32_t>(nKeepMs, 0))});
    }
    return nNumber;
}

// The caller holds m_oConfirmationMutex. Only hand-out entries go; a waiter's kWhileWaiting entry
// for the same number stays.
void CCorvexClient::EndHandOut(uint16_t nNumber)
{
    m_oAwaited.erase(std::remove_if(m_oAwaited.begin(), m_oAwaited.end(),
                                    [&](const CAwaitedNumber& o) {
                                        return o.m_nNumber == nNumber && o.m_tUntil != kWhileWaiting;
                                    }),
                     m_oAwaited.end());
}

// A telegram that cannot be serialised is refused before anything is sent. The send result goes
// through ConvertTCPResult, so 0 means sent.
int32_t CCorvexClient::SendTelegram(const CGatewayTelegram& oTelegram)
{
    std::string strFrame;
    if (!oTelegram.Serialize(strFrame))
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    const int32_t nResult =
        ConvertTCPResult(m_oTCPIPConnection.Send(strFrame.data(), static_cast<uint32_t>(strFrame.size())));
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG2, "data sended RC=" << nResult << LUD_FILE_LINE);
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG2,
              HexDump(strFrame.data(), strFrame.size(), -1, -1) << LUD_FILE_LINE);
    return nResult;
}

// Only the connection's own read thread is refused. Every other thread may wait.
int32_t CCorvexClient::CheckMayWait()
{
    if (!m_oTCPIPConnection.IsReadThread())
    {
        return 0;
    }
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG2,
              "request in the read thread of its own connection refused: "
                  << ErrorString(CORVEX_ERROR_NOT_ALLOWED_NOW) << ": 0x" << std::hex << CORVEX_ERROR_NOT_ALLOWED_NOW
                  << LUD_FILE_LINE);
    return CORVEX_ERROR_NOT_ALLOWED_NOW;
}

// The request's number must have come from TakeTelegramNumber. On every path that ends without a
// wait, the number is released so its keeping does not outlive the request.
int32_t CCorvexClient::SendAndWait(const CGatewayTelegram& oRequest, CGatewayTelegram** ppoConfirmation,
                                   const int32_t* pnWaitTime)
{
    *ppoConfirmation = nullptr;
    int32_t nResult = CheckMayWait();
    if (nResult != 0)
    {
        // Nothing goes out and nothing will wait for this number's answer.
        ReleaseTelegramNumber(static_cast<uint16_t>(oRequest.GetNumber()));
        return nResult;
    }
    if (!oRequest.IsSerialisable())
    {
        nResult = CORVEX_ERROR_INVALID_PARAMETER;
    }
    else
    {
        nResult = SendTelegram(oRequest);
    }
    if (nResult != 0)
    {
        // Nothing will wait for this number's answer.
        ReleaseTelegramNumber(static_cast<uint16_t>(oRequest.GetNumber()));
    }
    else
    {
        CGatewayTelegram* poConfirmation = WaitConfirmation(static_cast<uint16_t>(oRequest.GetNumber()), pnWaitTime);
        if (poConfirmation == nullptr)
        {
            // A null result while still connected means the wait timed out. Otherwise the link
            // went down during the wait, which is reported as "not connected" (0x30000).
            nResult = m_oTCPIPConnection.GetState() == CLudTCPIPBase::STATE_CONNECTED
                          ? CORVEX_ERROR_NO_CONFIRMATION
                          : ConvertTCPResult(CLudTCPIPBase::RESULT_NOT_CONNECTED);
        }
        else
        {
            *ppoConfirmation = poConfirmation;
            // A confirmation that came but fails its check or carries the wrong command word is
            // still handed to the caller through *ppoConfirmation, together with the error code.
            if (!poConfirmation->CheckOK())
            {
                nResult = CORVEX_ERROR_BAD_CHECK;
            }
            else if (poConfirmation->GetCommand() !=
                     static_cast<uint16_t>(oRequest.GetCommand() | CGatewayTelegram::CONFIRMATION_BIT))
            {
                nResult = CORVEX_ERROR_WRONG_CONFIRMATION;
            }
        }
    }
    if (nResult != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG2,
                  ErrorString(nResult) << ": 0x" << std::hex << nResult << LUD_FILE_LINE);
    }
    return nResult;
}

// The confirmation is copied even when the result is a bad check or a wrong command word. The heap
// copy is deleted here, so the caller owns nothing extra.
int32_t CCorvexClient::SendAndCopy(const CGatewayTelegram& oRequest, CGatewayTelegram& oConfirmation,
                                   const int32_t* pnWaitTime)
{
    CGatewayTelegram* poConfirmation = nullptr;
    const int32_t nResult = SendAndWait(oRequest, &poConfirmation, pnWaitTime);
    if (poConfirmation != nullptr)
    {
        oConfirmation = *poConfirmation;
        delete poConfirmation;
    }
    return nResult;
}

// Does not wait: returns null when the answer has not arrived yet. Otherwise the caller takes
// ownership and the entry leaves the table.
CGatewayTelegram* CCorvexClient::TakeConfirmation(uint16_t nNumber)
{
    std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
    auto it = m_oConfirmations.find(nNumber);
    if (it == m_oConfirmations.end())
    {
        return nullptr;
    }
    std::unique_ptr<CGatewayTelegram> poTelegram = it->second.TakeTelegram();
    EraseConfirmation(it);
    return poTelegram.release();
}

// A negative wait, which always applies in the read thread, puts the deadline at now. In that case
// the code below only tries one take and never sleeps.
CGatewayTelegram* CCorvexClient::WaitConfirmation(uint16_t nNumber, const int32_t* pnWaitTime)
{
    // The read thread takes only what is there: nothing arrives while it waits.
    const int32_t nWait = m_oTCPIPConnection.IsReadThread() ? -1 : pnWaitTime != nullptr ? *pnWaitTime : m_nTimeout;
    const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWait < 0 ? 0 : nWait);
    CGatewayTelegram* poFound = nullptr;
    {
        std::unique_lock<std::mutex> oGuard(m_oConfirmationMutex);
        auto Take = [&]() {
            auto it = m_oConfirmations.find(nNumber);
            if (it == m_oConfirmations.end())
            {
                return false;
            }
            poFound = it->second.TakeTelegram().release();
            EraseConfirmation(it);
            return true;
        };
        auto TakeOrLinkDown = [&]() {
            return Take() || m_oTCPIPConnection.GetState() != CLudTCPIPBase::STATE_CONNECTED;
        };
        if (nWait >= 0)
        {
            // While it waits, its answer is not dropped to keep the table
            // bounded; the keeping its number got when it was handed out
            // becomes this one, and ends with the wait.
            auto itHandedOut = std::find_if(m_oAwaited.begin(), m_oAwaited.end(), [&](const CAwaitedNumber& o) {
                return o.m_nNumber == nNumber && o.m_tUntil != kWhileWaiting;
            });
            if (itHandedOut != m_oAwaited.end())
            {
                itHandedOut->m_tUntil = kWhileWaiting;
            }
            else
            {
                m_oAwaited.push_back({nNumber, kWhileWaiting});
            }
            // The predicate is tested before sleeping, so an answer stored before the wait began
            // is taken at once. The wait also ends when the link goes down, because OnLinkDown and
            // OnConnectionState broadcast the event.
            m_oConfirmationEvent.wait_until(oGuard, oDeadline, TakeOrLinkDown);
            // Nothing else removes kWhileWaiting entries, so a matching entry for this number is
            // still there and find_if never returns end. Each waiter removes exactly one such
            // entry.
            m_oAwaited.erase(std::find_if(m_oAwaited.begin(), m_oAwaited.end(), [&](const CAwaitedNumber& o) {
                return o.m_nNumber == nNumber && o.m_tUntil == kWhileWaiting;
            }));
        }
        else
        {
            // This is the read-thread path. It takes only what is already stored, and since no
            // wait will follow, the number's hand-out keeping ends now.
            Take();
            EndHandOut(nNumber);
        }
    }
    if (nWait >= 0)
    {
        // The seam is called after the lock is released, so a test holding the thread here blocks
        // no other user of the table.
        const FWaitSeam fnSeam = s_fnWaitSeam.load(std::memory_order_relaxed);
        if (fnSeam != nullptr)
        {
            fnSeam(this, poFound != nullptr);
        }
    }
    // The purge runs on each call, whether or not a confirmation was found.
    PurgeConfirmations();
    return poFound;
}

void CCorvexClient::PurgeConfirmations()
{
    const auto tNow = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
    PurgeBefore(tNow);
}

// Example: a time-out of 1000 ms gives a cut-off 10000 ms before tNow. A negative time-out gives
// 0, which drops every entry that arrived before tNow.
void CCorvexClient::PurgeBefore(std::chrono::steady_clock::time_point tNow)
{
    // Ten time-outs (in milliseconds, so a short time-out never purges an entry
    // younger than itself): a late answer may still be asked for by its number.
    const int64_t nAgeMs = std::max<int64_t>(int64_t(m_nTimeout) * 10, 0);
    const auto oCutOff = tNow - std::chrono::milliseconds(nAgeMs);
    for (auto it = m_oConfirmations.begin(); it != m_oConfirmations.end();)
    {
        // The comparison is strict. When StoreConfirmation passes the new entry's own arrival as
        // tNow, that entry is never purged.
        if (it->second.GetArrival() < oCutOff)
        {
            LUD_TRACE(m_oTrace, CLudTrace::DEBUG2, "deleting obsolete confirmation telegram from parter" << LUD_FILE_LINE);
            it = EraseConfirmation(it);
        }
        else
        {
            ++it;
        }
    }
}

// Since kWhileWaiting is the far future, a number being waited for right now always counts as
// awaited.
bool CCorvexClient::IsAwaited(uint16_t nNumber, std::chrono::steady_clock::time_point tNow) const
{
    return std::any_of(m_oAwaited.begin(), m_oAwaited.end(),
                       [&](const CAwaitedNumber& o) { return o.m_nNumber == nNumber && o.m_tUntil >= tNow; });
}

// Each pass scans the table for the oldest entry that nobody awaits and erases it. Each erase
// lowers both the count and the byte total, so the loop ends once both are within their bounds, or
// once only awaited entries remain.
void CCorvexClient::KeepWithinBound(std::chrono::steady_clock::time_point tNow)
{
    while (m_oConfirmations.size() > MAX_STORED_CONFIRMATIONS ||
           m_nConfirmationBytes > MAX_STORED_CONFIRMATION_BYTES)
    {
        auto itOldest = m_oConfirmations.end();
        for (auto it = m_oConfirmations.begin(); it != m_oConfirmations.end(); ++it)
        {
            if (!IsAwaited(it->first, tNow) &&
                (itOldest == m_oConfirmations.end() || it->second.GetArrival() < itOldest->second.GetArrival()))
            {
                itOldest = it;
            }
        }
        if (itOldest == m_oConfirmations.end())
        {
            return;  // all are awaited: at most one entry per request under way is left over
        }
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG2,
                  "too many confirmation telegrams from parter stored, deleting the oldest" << LUD_FILE_LINE);
        EraseConfirmation(itOldest);
    }
}

// Subtracts the size recorded when the entry was made, since the telegram itself may already have
// been taken out. The caller holds m_oConfirmationMutex.
CCorvexClient::CConfirmationTable::iterator CCorvexClient::EraseConfirmation(CConfirmationTable::iterator it)
{
    m_nConfirmationBytes -= it->second.GetPayloadBytes();
    return m_oConfirmations.erase(it);
}

size_t CCorvexClient::GetConfirmationCount()
{
    std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
    return m_oConfirmations.size();
}

size_t CCorvexClient::GetConfirmationBytes()
{
    std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
    return m_nConfirmationBytes;
}

// The payload's first byte is the return byte, and 0 means success. Otherwise the device type
// forms the high byte: type 2 with byte 0x05 gives 0x0205. An empty payload gives
// CORVEX_ERROR_EMPTY_CONFIRMATION.
int32_t CCorvexClient::CheckConfirmation(const CGatewayTelegram& oConfirmation)
{
    const std::string& strPayload = oConfirmation.GetPayload();
    if (strPayload.empty())
    {
        return CORVEX_ERROR_EMPTY_CONFIRMATION;
    }
    const int32_t nByte = static_cast<uint8_t>(strPayload[0]);
    return nByte == 0 ? 0 : (nByte | ((m_nDeviceType & 0xFF) << 8));
}

// The notify is made under the lock, so a waiter between testing its predicate and going to sleep
// cannot miss it.
void CCorvexClient::OnLinkDown()
{
    std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
    m_oConfirmationEvent.notify_all();
}

// A second confirmation under the same number replaces the first, and the byte total is adjusted
// for both. The purge and the bound both use the new entry's arrival time as "now".
void CCorvexClient::StoreConfirmation(std::unique_ptr<CGatewayTelegram> poTelegram)
{
    const uint16_t nNumber = static_cast<uint16_t>(poTelegram->GetNumber());
    {
        std::lock_guard<std::mutex> oGuard(m_oConfirmationMutex);
        auto it = m_oConfirmations.find(nNumber);
        if (it != m_oConfirmations.end())
        {
            EraseConfirmation(it);
        }
        it = m_oConfirmations.emplace(nNumber, CConfirmationEntry(std::move(poTelegram))).first;
        m_nConfirmationBytes += it->second.GetPayloadBytes();
        // A client that only listens never requests, so the purge runs here too.
        PurgeBefore(it->second.GetArrival());
        KeepWithinBound(it->second.GetArrival());
        m_oConfirmationEvent.notify_all();
    }
}

// The spare telegram is reused across frames. A frame that fails to parse or an indication that is
// not taken over leaves the spare in place. A confirmation moves the spare into the table, so the
// next frame allocates a new one.
void CCorvexClient::OnReceive(const char* pData, uint32_t nLength)
{
    if (!m_poSpareTelegram)
    {
        m_poSpareTelegram.reset(LUD_NEW CGatewayTelegram);
    }
    if (!m_poSpareTelegram->Parse(pData, nLength))
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG2, "invalid incoming telegram from parter is discarded." << LUD_FILE_LINE);
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG2, HexDump(pData, nLength, -1, -1) << LUD_FILE_LINE);
        return;
    }
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG2, "incoming telegram from parter" << LUD_FILE_LINE);
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG2, DumpTelegram(*m_poSpareTelegram) << LUD_FILE_LINE);
    if (m_poSpareTelegram->IsConfirmation())
    {
        StoreConfirmation(std::move(m_poSpareTelegram));
        return;
    }
    if (OnIndication(m_poSpareTelegram.get()))
    {
        // Taken over by the override, which deletes it.
        (void)m_poSpareTelegram.release();
    }
}

// The payload check and the read-thread refusal both come before a number is taken, so a refused
// request leaves nothing kept. The number is stored as int16_t and cast back to uint16_t in
// SendAndWait: 40000 becomes -25536 and returns to 40000.
int32_t CCorvexClient::RunRequest(uint16_t nWord, const void* pPayload, size_t nLength,
                                  std::unique_ptr<CGatewayTelegram>& poConfirmation, const int32_t* pnWaitTime,
                                  bool* pbArrived)
{
    poConfirmation.reset();
    if (pbArrived != nullptr)
    {
        *pbArrived = false;
    }
    if (nLength > CGatewayTelegram::MAX_PAYLOAD_SIZE || (pPayload == nullptr && nLength != 0))
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    const int32_t nRefused = CheckMayWait();
    if (nRefused != 0)
    {
        return nRefused;
    }
    const uint16_t nNumber = TakeTelegramNumber(pnWaitTime);
    const CGatewayTelegram oRequest(nWord, static_cast<int16_t>(nNumber), pPayload, nLength);
    CGatewayTelegram* poReceived = nullptr;
    int32_t nResult = SendAndWait(oRequest, &poReceived, pnWaitTime);
    poConfirmation.reset(poReceived);
    // *pbArrived becomes true for every sound confirmation, even when CheckConfirmation returns a
    // non-zero code from its return byte.
    if (nResult == 0)
    {
        if (pbArrived != nullptr)
        {
            *pbArrived = true;
        }
        nResult = CheckConfirmation(*poConfirmation);
    }
    return nResult;
}

int32_t CCorvexClient::Open()
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "OPEN requested to " << GetAddressText());
    // Refused before the numbering restarts: a refused request changes nothing.
    const int32_t nRefused = CheckMayWait();
    if (nRefused != 0)
    {
        return nRefused;
    }
    // After the store, fetch_add hands 1 to this OPEN, so the next requests are numbered from 2.
    m_nTelegramCounter.store(1);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return Request(CMD_OPEN, nullptr, 0, poConfirmation);
}

int32_t CCorvexClient::Close()
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "CLOSE requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return Request(CMD_CLOSE, nullptr, 0, poConfirmation);
}

// The number is not kept. If an answer arrives, it is stored and later removed by the purge or the
// bound.
int32_t CCorvexClient::CloseNoWait()
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "CLOSE requested to " << GetAddressText());
    const CGatewayTelegram oRequest(CommandWord(CMD_CLOSE), static_cast<int16_t>(TakeTelegramNumberNoWait()),
                                    nullptr, 0);
    return SendTelegram(oRequest);
}

int32_t CCorvexClient::Restart()
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "RESTART requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return Request(CMD_RESTART, nullptr, 0, poConfirmation);
}

// The info is reset and its DeviceID filled before the request. The caller gets these fields even
// when the request fails.
int32_t CCorvexClient::GetInfo(CDeviceInfo* poInfo)
{
    if (poInfo != nullptr)
    {
        *poInfo = CDeviceInfo();
        poInfo->DeviceID = static_cast<uint8_t>(m_nDeviceType);
    }
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "INFO requested to " << GetAddressText() << LUD_FILE_LINE);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = Request(CMD_INFO, nullptr, 0, poConfirmation);
    if (nResult == 0 && poInfo != nullptr)
    {
        const std::string& strPayload = poConfirmation->GetPayload();
        // A result of 0 means CheckConfirmation found a non-empty payload, so skipping the return
        // byte cannot underflow the size.
        poInfo->CopyFrom(strPayload.data() + 1, strPayload.size() - 1);
    }
    return nResult;
}

int32_t CCorvexClient::GetStatus(std::string& strStatus)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "STATUS requested to " << GetAddressText() << LUD_FILE_LINE);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = Request(CMD_STATUS, nullptr, 0, poConfirmation);
    // strStatus is left unchanged when the request fails or the confirmation carries only its
    // return byte.
    if (nResult == 0 && poConfirmation->GetPayload().size() > 1)
    {
        strStatus = poConfirmation->GetPayload().substr(1);
    }
    return nResult;
}

int32_t CCorvexClient::ReadDigital(uint32_t& nInputBits, uint32_t& nOutputBits)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "READ DIGITAL requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = Request(CMD_READ_DIGITAL, nullptr, 0, poConfirmation);
    // The return byte is followed by the input bits at offset 1 and the output bits at offset 5,
    // which needs at least 9 bytes. A shorter payload returns 0 and leaves both outputs unchanged.
    if (nResult == 0 && poConfirmation->GetPayload().size() > 8)
    {
        nInputBits = WireBytes::GetU32(poConfirmation->GetPayload(), 1);
        nOutputBits = WireBytes::GetU32(poConfirmation->GetPayload(), 5);
    }
    return nResult;
}

int32_t CCorvexClient::WriteDigital(uint32_t nOutputBits)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "WRITE DIGITAL requested to " << GetAddressText() << ", OutputBits=0x" << std::hex << nOutputBits);
    // The four bytes are written by WireBytes::PutU32 in the byte order that WireBytes uses, the
    // same one GetU32 reads in ReadDigital.
    uint8_t aPayload[4];
    WireBytes::PutU32(aPayload, nOutputBits);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return Request(CMD_WRITE_DIGITAL, aPayload, sizeof(aPayload), poConfirmation);
}
