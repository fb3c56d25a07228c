// Remote trace monitor client: requests, levels, forwarding of trace lines.
#include "ludtraceconnection.h"

#include <algorithm>

#include "ludapplication.h"
#include "ludinfinite.h"
#include "ludmonitorloginguard.h"
#include "ludnew.h"
#include "ludscrambler.h"
#include "ludservercontainer.h"
#include "ludstring.h"
#include "ludtraceconnectionsender.h"
#include "ludtracemessage.h"
#include "ludtraceserver.h"
#include "ludtracesite.h"

namespace
{
// Command, channel id, level and the text's length in front of a trace line.
constexpr size_t LINE_FIELDS = 16;

// The tail of a WARNING line that reports an address's failures: how many
// since the last such line and, once it is shut out, for how long.
std::string FailureSummary(const std::string& strAddress, const CLudMonitorLoginGuard::SFailure& oFailure)
{
    // Returns an empty tail when the guard says not to report, so callers append the result
    // unconditionally. With 5 failures, 2 refused and a 30000 ms lockout, all three numbers
    // appear; with none refused and no lockout, only the count appears.
    if (!oFailure.m_bReport)
    {
        return std::string();
    }
    std::string strSummary =
        "; Fehlversuche von " + strAddress + " seit der letzten Meldung: " + std::to_string(oFailure.m_nSinceReport);
    if (oFailure.m_nRefusedSinceReport != 0)
    {
        strSummary += " (davon " + std::to_string(oFailure.m_nRefusedSinceReport) + " abgewiesene Verbindungen)";
    }
    if (oFailure.m_nLockoutMs != 0)
    {
        strSummary += "; Verbindungen und Anmeldungen von " + strAddress + " werden " +
                      std::to_string(oFailure.m_nLockoutMs) + " ms lang abgewiesen";
    }
    return strSummary;
}
}  // namespace

CLudTraceConnection::CLudTraceConnection(CLudServerContainer* poContainer, int32_t nNumber, CLudTraceServer* poServer)
    : CLudTelegramConnection(poContainer, nNumber),
      m_poServer(poServer),
      m_oStream(CLudMonitorTelegram::START_MARKER, CLudMonitorTelegram::END_MARKER),
      m_nLoginWaitMs(CLudTraceServer::TimingsOf(poServer).m_nMonitorLoginWaitMs)
{
    // The "*" entry is the fallback that WantsEntry and GetClassLevel use for classes that have no
    // entry of their own. At 0, nothing passes until a client raises it.
    m_oClassLevels["*"] = 0;
    const CLudTraceServer::STimings oTimings = CLudTraceServer::TimingsOf(poServer);
    // The sender is created and started here, with the pending limit and acknowledgement wait from
    // the server's timings. The destructor deletes it only after Shutdown.
    m_poSendThread = LUD_NEW CSendThread(this, oTimings.m_nMonitorMaxPending, oTimings.m_nMonitorAckWaitMs);
    m_poSendThread->Start();
}

CLudTraceConnection::~CLudTraceConnection()
{
    // Ends the connection first: that also releases a sender blocked in a send.
    Shutdown();
    delete m_poSendThread;
}

void CLudTraceConnection::SetName(const char* pszName)
{
    CLudTelegramConnection::SetName(pszName);
    m_oOwnTrace.SetName(pszName);
    // The acknowledgement object gets a name under this connection's channel; a connection named
    // "Mon1" gives "Mon1:m_oAckReceived".
    m_oAckReceived.SetName(CLudTrace::JoinName("m_oAckReceived", &m_oOwnTrace).c_str());
}

// Returns the text after the last slash, or all of it: "Server/CConn" gives "CConn", and "CConn"
// stays as it is.
std::string CLudTraceConnection::ClassOfSource(const std::string& strSource)
{
    const size_t nSlash = strSource.rfind('/');
    return nSlash == std::string::npos ? strSource : strSource.substr(nSlash + 1);
}

std::shared_ptr<const std::string> CLudTraceConnection::BuildLineFrame(const CLudTraceMessage& oEntry,
                                                                       const std::string& strClassName)
{
    // The line is cut to the payload limit less the 16 bytes of fields written in front of it, so
    // a frame never exceeds what the client's framing accepts.
    std::string strLine = oEntry.Format(strClassName, ' ');
    // A client takes no frame above the limit of its own framing.
    const size_t nMaxLine = CLudTelegramStream::MAX_PAYLOAD - LINE_FIELDS;
    if (strLine.size() > nMaxLine)
    {
        strLine.resize(nMaxLine);
    }
    CLudMonitorTelegram oTelegram;
    oTelegram.Build(CLudMonitorTelegram::REQ_TRACE_LINE, oEntry.GetSourceId(), oEntry.GetLevel(), strLine);
    // Held as a shared pointer to const text, so one serialized frame can be queued more than once
    // without being rebuilt.
    return std::make_shared<const std::string>(oTelegram.Serialize());
}

bool CLudTraceConnection::WantsEntry(const CLudTraceMessage& oEntry, const std::string& strClassName)
{
    // Lines go out only while the client is both logged in and monitoring.
    if (!m_bMonitoring.load() || !m_bLoggedIn.load())
    {
        return false;
    }
    const int32_t nLevel = oEntry.GetLevel();
    CLudLock oLock(m_oLevelMutex);
    // The channel's own mask is tried first. If it does not pass the level, the class entry is
    // tried, or "*" when the class has none. For example, a channel mask of INFO at level DEBUG
    // fails here but still passes when the class entry has DEBUG set.
    auto itChannel = m_oChannelLevels.find(oEntry.GetSourceId());
    if (itChannel != m_oChannelLevels.end() && (itChannel->second & nLevel) != 0)
    {
        return true;
    }
    auto itClass = m_oClassLevels.find(strClassName);
    if (itClass == m_oClassLevels.end())
    {
        itClass = m_oClassLevels.find("*");
    }
    return itClass != m_oClassLevels.end() && (itClass->second & nLevel) != 0;
}

void CLudTraceConnection::ForwardEntry(const CLudTraceMessage& oEntry, const std::string& strClassName,
                                       std::shared_ptr<const std::string>& poFrame)
{
    if (!WantsEntry(oEntry, strClassName))
    {
        return;
    }
    // The frame is built only once some connection wants the line, and it is left in poFrame for
    // any later call that is given the same pointer.
    if (poFrame == nullptr)
    {
        poFrame = BuildLineFrame(oEntry, strClassName);
    }
    // A full queue drops the line and only counts it.
    if (!m_poSendThread->Queue(poFrame))
    {
        m_nDropped.fetch_add(1);
        return;
    }
    // The drop count is reported after a line has gone into the queue, that is, once there is room
    // again.
    if (m_nDropped.load() != 0)
    {
        ReportDropped();
    }
}

void CLudTraceConnection::ReportDropped()
{
    // exchange(0) takes the count and clears it in one step, so concurrent callers report each
    // dropped line only once.
    const uint64_t nDropped = m_nDropped.exchange(0);
    if (nDropped != 0)
    {
        LUD_TRACE(m_oOwnTrace, CLudTrace::WARNING,
                  nDropped << " Trace-Zeilen für den Monitor-Client verworfen: er nimmt sie nicht schnell genug ab");
    }
}

int32_t CLudTraceConnection::GetChannelLevel(int32_t nId)
{
    CLudLock oLock(m_oLevelMutex);
    auto it = m_oChannelLevels.find(nId);
    // A channel without an entry counts as 0, with no fallback to its class.
    return it != m_oChannelLevels.end() ? it->second : 0;
}

int32_t CLudTraceConnection::GetClassLevel(const std::string& strClassName)
{
    CLudLock oLock(m_oLevelMutex);
    auto it = m_oClassLevels.find(strClassName);
    if (it == m_oClassLevels.end())
    {
        it = m_oClassLevels.find("*");
    }
    return it != m_oClassLevels.end() ? it->second : 0;
}

std::map<std::string, int32_t> CLudTraceConnection::GetClassLevels()
{
    CLudLock oLock(m_oLevelMutex);
    // Returns a copy made under the lock, so the caller can read it without holding the lock.
    return m_oClassLevels;
}

size_t CLudTraceConnection::GetPendingLines()
{
    return m_poSendThread->GetPending();
}

uint64_t CLudTraceConnection::GetMissedAcks() const
{
    return m_poSendThread->GetMissedAcks();
}

void CLudTraceConnection::ResetClient(std::vector<int32_t>& oChannelIds, std::set<std::string>& oClasses, bool& bAll)
{
    // Holding the send lock keeps replies and monitoring changes from interleaving with the reset.
    // The outputs list the channels and the classes with a non-zero level in the form
    // RefreshMonitorLevels takes, so their server levels can be refreshed once the maps are empty.
    CLudLock oSendLock(m_oSendMutex);
    {
        CLudLock oLock(m_oLevelMutex);
        for (const auto& oLevel : m_oChannelLevels)
        {
            oChannelIds.push_back(oLevel.first);
        }
        for (const auto& oLevel : m_oClassLevels)
        {
            if (oLevel.second == 0)
            {
                continue;
            }
            if (oLevel.first == "*")
            {
                bAll = true;
            }
            else
            {
                oClasses.insert(oLevel.first);
            }
        }
        m_oChannelLevels.clear();
        m_oClassLevels.clear();
        // The "*" fallback is restored at 0, as in the constructor.
        m_oClassLevels["*"] = 0;
    }
    m_bMonitoring.store(false);
    {
        // The flags change under the wait mutex, the same lock under which ClaimNotLoggedIn and
        // OnLogin test them.
        std::lock_guard<std::mutex> oGuard(m_oWaitMutex);
        m_bLoggedIn.store(false);
        m_bSentAway.store(false);
    }
    m_nFailedLogins = 0;
    m_nLoginDeadlineMs.store(0);
    m_oStream.Reset();
    // Lines still queued for the old client are discarded, and any drop count it left is reported.
    m_poSendThread->Clear();
    ReportDropped();
}

void CLudTraceConnection::StartLoginWait()
{
    {
        CLudLock oSendLock(m_oSendMutex);
        // The deadline is set under the send lock, which CloseIfLoginOverdue also holds while it
        // tests the deadline.
        m_nLoginDeadlineMs.store(CLudMonitorLoginGuard::NowMs() + m_nLoginWaitMs);
    }
    m_poSendThread->Wake();
}

uint32_t CLudTraceConnection::GetLoginWaitLeft() const
{
    const uint64_t nDeadline = m_nLoginDeadlineMs.load();
    if (nDeadline == 0)
    {
        // A deadline of 0 means no login wait is running.
        return LUD_INFINITE;
    }
    const uint64_t nNow = CLudMonitorLoginGuard::NowMs();
    // The result is capped one below LUD_INFINITE, so a running wait is never mistaken for none. A
    // deadline 5000 ms ahead gives 5000, and a past deadline gives 0.
    return nNow >= nDeadline ? 0 : static_cast<uint32_t>(std::min<uint64_t>(nDeadline - nNow, LUD_INFINITE - 1));
}

void CLudTraceConnection::CloseIfLoginOverdue()
{
    std::string strPeer;
    uint16_t nPeerPort = 0;
    CLudMonitorLoginGuard::SFailure oFailure;
    {
        // Under the send lock, which a client change takes too: only the client
        // whose wait is over is closed, never the next one of this connection.
        CLudLock oSendLock(m_oSendMutex);
        const uint64_t nDeadline = m_nLoginDeadlineMs.load();
        const uint64_t nNow = CLudMonitorLoginGuard::NowMs();
        if (nDeadline == 0 || nNow < nDeadline)
        {
            return;
        }
        if (GetState() == STATE_CONNECTING)
        {
            // The wait began as the container took the client, which it
            // finishes only after the next slot listens: the connection is
            // not up yet and cannot be closed. Dropping the wait here would
            // let the client keep its slot without a login for good.
            m_nLoginDeadlineMs.store(nNow + LOGIN_RECHECK_MS);
            return;
        }
        // Clearing the deadline first means the expiry is handled only once, even if the client
        // has already logged in.
        m_nLoginDeadlineMs.store(0);
        if (!ClaimNotLoggedIn())
        {
            // False when the client is logged in, already sent away, or not connected; then
            // nothing is closed.
            return;
        }
        // A failed login of the address: a client that comes back at once to
        // hold a slot again shuts itself out like a guesser.
        if (GetPeerAddress(strPeer, nPeerPort) == RESULT_OK && m_poLoginGuard != nullptr)
        {
            oFailure = m_poLoginGuard->OnFailure(strPeer, CLudMonitorLoginGuard::NowMs());
        }
        CloseClient();
    }
    // Traced after the lock is released, with the peer and failure data collected under it.
    LUD_TRACE(m_oOwnTrace, CLudTrace::WARNING,
              "Monitor-Client " << strPeer << ":" << nPeerPort << " hat sich nicht innerhalb von " << m_nLoginWaitMs
                                << " ms angemeldet, die Verbindung wird beendet"
                                << FailureSummary(strPeer, oFailure));
}

bool CLudTraceConnection::AcceptClient(const std::string& strAddress, uint16_t nPort)
{
    if (m_poLoginGuard != nullptr)
    {
        const CLudMonitorLoginGuard::SAdmission oAdmission =
            m_poLoginGuard->Admit(strAddress, CLudMonitorLoginGuard::NowMs());
        // A refused client is not taken, so the connection stays free.
        if (oAdmission.m_nResult != CLudMonitorLoginGuard::ADMITTED)
        {
            // Only the paced line tells of it, with the count.
            if (oAdmission.m_oFailure.m_bReport)
            {
                LUD_TRACE(m_oOwnTrace, CLudTrace::WARNING,
                          "Monitor-Verbindung von "
                              << strAddress << ":" << nPort << " abgewiesen: "
                              << (oAdmission.m_nResult == CLudMonitorLoginGuard::REFUSED_LOCKED_OUT
                                      ? strAddress + " ist gesperrt"
                                      : "eine andere Verbindung von " + strAddress + " hat sich noch nicht angemeldet")
                              << FailureSummary(strAddress, oAdmission.m_oFailure));
            }
            return false;
        }
    }
    // This connection listened while every slot was taken: a client that
    // has not logged in makes room, unless all of them have logged in since.
    if (m_poContainer != nullptr && !m_poContainer->MakeRoom(m_nNumber))
    {
        if (m_poLoginGuard != nullptr)
        {
            // The address was counted as waiting by Admit; EndWait gives that back because this
            // client is not taken after all.
            m_poLoginGuard->EndWait(strAddress);
        }
        LUD_TRACE(m_oOwnTrace, CLudTrace::INFO,
                  "Monitor-Verbindung von " << strAddress << ":" << nPort
                                            << " abgewiesen: alle Plätze sind von angemeldeten Clients belegt");
        return false;
    }
    if (m_poLoginGuard != nullptr)
    {
        std::lock_guard<std::mutex> oGuard(m_oWaitMutex);
        // Stored so that EndWait can release the address once the client logs in or leaves.
        m_strWaitingAddress = strAddress;
    }
    return true;
}

bool CLudTraceConnection::CanGiveWay() const
{
    // Read without the wait mutex; ClaimNotLoggedIn tests the same flags again under it before
    // anything is closed.
    return !m_bLoggedIn.load() && !m_bSentAway.load();
}

bool CLudTraceConnection::ClaimNotLoggedIn()
{
    std::lock_guard<std::mutex> oGuard(m_oWaitMutex);
    // Under the same mutex that OnLogin holds when it sets m_bLoggedIn, so for a client that logs
    // in just as it is being sent away, only one of the two takes effect.
    if (m_bLoggedIn.load() || m_bSentAway.load() || GetState() != STATE_CONNECTED)
    {
        return false;
    }
    m_bSentAway.store(true);
    return true;
}

bool CLudTraceConnection::GiveWay()
{
    if (!ClaimNotLoggedIn())
    {
        return false;
    }
    std::string strPeer;
    uint16_t nPeerPort = 0;
    // The peer is read before CloseClient, while the connection still has it.
    GetPeerAddress(strPeer, nPeerPort);
    // A failed login of the address: a client that keeps coming back to
    // hold a slot shuts itself out like a guesser.
    const CLudMonitorLoginGuard::SFailure oFailure = CountFailure(strPeer);
    CloseClient();
    // One line per address and interval: a crowd of such clients must not fill the trace files.
    if (oFailure.m_bReport)
    {
        LUD_TRACE(m_oOwnTrace, CLudTrace::WARNING,
                  "Monitor-Client " << strPeer << ":" << nPeerPort
                                    << " hat sich nicht angemeldet und macht einer neuen Verbindung Platz, die "
                                       "Verbindung wird beendet"
                                    << FailureSummary(strPeer, oFailure));
    }
    return true;
}

CLudMonitorLoginGuard::SFailure CLudTraceConnection::CountFailure(const std::string& strAddress)
{
    if (m_poLoginGuard != nullptr)
    {
        return m_poLoginGuard->OnFailure(strAddress, CLudMonitorLoginGuard::NowMs());
    }
    // Without a guard each failure is reported on its own.
    CLudMonitorLoginGuard::SFailure oFailure;
    // Without a guard there is no counting or pacing, so every failure is reported on its own.
    oFailure.m_bReport = true;
    oFailure.m_nSinceReport = 1;
    return oFailure;
}

void CLudTraceConnection::EndWait()
{
    std::string strAddress;
    {
        std::lock_guard<std::mutex> oGuard(m_oWaitMutex);
        // Swapping empties the member, so a second EndWait finds nothing and the guard is told
        // only once. The guard is called outside the lock.
        strAddress.swap(m_strWaitingAddress);
    }
    if (!strAddress.empty() && m_poLoginGuard != nullptr)
    {
        m_poLoginGuard->EndWait(strAddress);
    }
}

void CLudTraceConnection::CloseClient()
{
    // Given back before the client sees the close, so that it may come again at once.
    EndWait();
    Disconnect(0);
}

void CLudTraceConnection::OnConnectionState(bool bConnected, int hSocket)
{
    if (!bConnected)
    {
        // On a disconnect the address's wait is released before the base class handles the state.
        EndWait();
    }
    CLudTelegramConnection::OnConnectionState(bConnected, hSocket);
}

void CLudTraceConnection::RefreshMonitorLevels(const std::vector<int32_t>& oChannelIds,
                                               const std::set<std::string>& oClasses, bool bAll)
{
    if (m_poServer == nullptr)
    {
        return;
    }
    for (int32_t nId : oChannelIds)
    {
        m_poServer->UpdateMonitorLevel(nId, true);
    }
    // With no class and no "*" to follow, the channel list is not fetched.
    if (!bAll && oClasses.empty())
    {
        return;
    }
    CLudMonitorTelegram::CIntTextPairs oChannels;
    m_poServer->GetChannelList(oChannels);
    for (const auto& oChannel : oChannels)
    {
        // A channel matches when the text after the last slash of its name is one of the classes.
        if (bAll || oClasses.count(ClassOfSource(oChannel.second)) != 0)
        {
            m_poServer->UpdateMonitorLevel(oChannel.first, true);
        }
    }
}

void CLudTraceConnection::OnData(const char* pData, uint32_t nLength)
{
    // Requests are cut from the stream below; nothing waits in the receive buffer.
    ClearReceiveBuffer();
    const CLudTelegramStream::EResult nResult =
        m_oStream.Feed(pData, nLength, [this](const char* pFrame, size_t nFrame) { return HandleFrame(pFrame, nFrame); });
    // RESULT_STOPPED follows a HandleFrame that returned false, after which the connection is no
    // longer connected, so no warning is traced.
    if (nResult == CLudTelegramStream::RESULT_OK || nResult == CLudTelegramStream::RESULT_STOPPED)
    {
        return;
    }
    LUD_TRACE(m_oOwnTrace, CLudTrace::WARNING,
              "Ungültiger Monitor-Rahmen (" << CLudTelegramStream::GetResultText(nResult)
                                             << (nResult == CLudTelegramStream::RESULT_BAD_LENGTH
                                                     ? ", Länge=" + std::to_string(m_oStream.GetBadLength())
                                                     : std::string())
                                             << "), die Verbindung zum Client wird beendet");
    CloseClient();
}

bool CLudTraceConnection::HandleFrame(const char* pFrame, size_t nLength)
{
    CLudMonitorTelegram oRequest(pFrame, nLength);
    if (!oRequest.IsValid())
    {
        // An invalid frame is skipped and the stream goes on.
        return true;
    }
    if (oRequest.GetCommand() != CLudMonitorTelegram::REQ_LOGIN && !m_bLoggedIn.load())
    {
        // Before login, any request other than REQ_LOGIN is ignored without an answer.
        return true;
    }
    HandleRequest(oRequest);
    // Returning false stops the stream once a request has closed the connection.
    return GetState() == STATE_CONNECTED;
}

void CLudTraceConnection::HandleRequest(CLudMonitorTelegram& oRequest)
{
    switch (oRequest.GetCommand())
    {
    case CLudMonitorTelegram::REQ_LOGIN:
    {
        std::string strUser;
        std::string strPassword;
        if (oRequest.ReadString(strUser) && oRequest.ReadString(strPassword))
        {
            OnLogin(strUser, strPassword);
        }
        break;
    }
    case CLudMonitorTelegram::REQ_START_MONITORING:
        StartMonitoring();
        break;
    case CLudMonitorTelegram::REQ_STOP_MONITORING:
        StopMonitoring();
        break;
    case CLudMonitorTelegram::REQ_APP_INFO:
        SendAppInfo();
        break;
    case CLudMonitorTelegram::REQ_CHANNEL_LEVELS:
    {
        uint32_t nCount = 0;
        if (!oRequest.ReadInt32(nCount))
        {
            break;
        }
        // The payload bounds the loop, whatever the count says.
        CLudMonitorTelegram::CIntPairs oLevels;
        for (uint32_t i = 0; i < nCount; ++i)
        {
            int32_t nId = 0;
            int32_t nLevel = 0;
            if (!oRequest.ReadInt32(nId) || !oRequest.ReadInt32(nLevel))
            {
                break;
            }
            oLevels.emplace_back(nId, nLevel);
        }
        SetChannelLevels(oLevels);
        break;
    }
    case CLudMonitorTelegram::REQ_CHANNEL_LIST:
        SendChannelList();
        break;
    case CLudMonitorTelegram::REQ_CLASS_LEVEL:
    {
        std::string strClassName;
        int32_t nLevel = 0;
        if (oRequest.ReadString(strClassName) && oRequest.ReadInt32(nLevel))
        {
            SetClassLevel(strClassName, nLevel);
        }
        break;
    }
    case CLudMonitorTelegram::REQ_CHANNEL_NAME:
    {
        int32_t nId = 0;
        if (oRequest.ReadInt32(nId))
        {
            SendChannelName(nId);
        }
        break;
    }
    // The client's reply to a trace line is the acknowledgement; its value is not used.
    case CLudMonitorTelegram::REPLY_TRACE_LINE:
    {
        int32_t nValue = 0;
        if (oRequest.ReadInt32(nValue))
        {
            AckReceived(nValue);
        }
        break;
    }
    default:
        break;
    }
}

void CLudTraceConnection::SendReply(const CLudMonitorTelegram& oReply)
{
    // Serialized outside the lock. The send lock keeps each reply whole and in order with the
    // other frames sent.
    const std::string strFrame = oReply.Serialize();
    CLudLock oSendLock(m_oSendMutex);
    Send(strFrame.data(), static_cast<uint32_t>(strFrame.size()));
}

void CLudTraceConnection::AckReceived(int32_t)
{
    m_poSendThread->OnAcknowledged();
}

void CLudTraceConnection::OnLogin(const std::string& strUser, const std::string& strPassword)
{
    std::string strPeer;
    uint16_t nPeerPort = 0;
    GetPeerAddress(strPeer, nPeerPort);
    if (m_poLoginGuard != nullptr && m_poLoginGuard->IsLockedOut(strPeer, CLudMonitorLoginGuard::NowMs()))
    {
        // Not checked and not answered: a guesser learns nothing while shut out.
        m_bLoggedIn.store(false);
        m_bMonitoring.store(false);
        CloseClient();
        return;
    }
    std::string strStoredUser;
    std::string strStoredPassword;
    if (m_poServer != nullptr)
    {
        m_poServer->GetCredentials(strStoredUser, strStoredPassword);
    }
    const bool bUserOk = CLudScrambler::SameText(strUser, strStoredUser);
    // Both fields are always checked, and each wrong one sets its own bit: a wrong user with the
    // right password gives only LOGIN_USER_WRONG. Without a server, the password never matches.
    const bool bPasswordOk = m_poServer != nullptr && CLudScrambler::SameText(strPassword, strStoredPassword);
    const int32_t nResult = (bUserOk ? 0 : CLudMonitorTelegram::LOGIN_USER_WRONG) |
                            (bPasswordOk ? 0 : CLudMonitorTelegram::LOGIN_PASSWORD_WRONG);
    {
        std::lock_guard<std::mutex> oGuard(m_oWaitMutex);
        if (m_bSentAway.load())
        {
            // Too late: the client is sent away for not having logged in.
            return;
        }
        // Also set to false on a failed login, so a client that was logged in loses that state.
        m_bLoggedIn.store(nResult == CLudMonitorTelegram::LOGIN_OK);
    }
    if (nResult == CLudMonitorTelegram::LOGIN_OK)
    {
        // The deadline is cleared so CloseIfLoginOverdue leaves a logged-in client alone.
        m_nLoginDeadlineMs.store(0);
        if (m_poLoginGuard != nullptr)
        {
            m_poLoginGuard->OnSuccess(strPeer);
        }
        EndWait();
        // A slot that listened so that a new client could take this one's
        // place no longer does; done before the reply, so a client that
        // has it finds the monitor as the slots now say.
        if (m_poContainer != nullptr)
        {
            m_poContainer->StopSurplusListening();
        }
    }
    else
    {
        // No lines for a client whose last login failed.
        m_bMonitoring.store(false);
    }
    CLudMonitorTelegram oReply;
    oReply.Build(CLudMonitorTelegram::REPLY_LOGIN, nResult);
    SendReply(oReply);
    if (nResult == CLudMonitorTelegram::LOGIN_OK)
    {
        LUD_TRACE(m_oOwnTrace, CLudTrace::INFO,
                  "Monitor-Client " << strPeer << ":" << nPeerPort << " angemeldet, Benutzer " << strUser);
        return;
    }
    ++m_nFailedLogins;
    const CLudMonitorLoginGuard::SFailure oFailure = CountFailure(strPeer);
    // The client is closed once it reaches MAX_FAILED_LOGINS on this connection, or as soon as the
    // guard imposes a lockout on the address.
    const bool bClose = m_nFailedLogins >= MAX_FAILED_LOGINS || oFailure.m_nLockoutMs != 0;
    // One line per address and interval: a guesser must not fill the trace files.
    if (oFailure.m_bReport)
    {
        LUD_TRACE(m_oOwnTrace, CLudTrace::WARNING,
                  "Monitor-Anmeldung von " << strPeer << ":" << nPeerPort << " fehlgeschlagen, Ergebnis " << nResult
                                           << FailureSummary(strPeer, oFailure)
                                           << (bClose ? "; die Verbindung wird beendet" : ""));
    }
    if (bClose)
    {
        CloseClient();
    }
}

void CLudTraceConnection::StartMonitoring()
{
    CLudMonitorTelegram oReply;
    oReply.Build(CLudMonitorTelegram::REPLY_START_MONITORING);
    // On before the reply, so that every line traced once the client has
    // the reply reaches it; under the send lock, so that none goes out
    // before the reply.
    CLudLock oSendLock(m_oSendMutex);
    // The send lock is held across SendReply, so the sender cannot put a line ahead of the reply.
    m_bMonitoring.store(true);
    SendReply(oReply);
}

void CLudTraceConnection::StopMonitoring()
{
    CLudMonitorTelegram oReply;
    oReply.Build(CLudMonitorTelegram::REPLY_STOP_MONITORING);
    // Lines still queued are dropped: none follows the reply.
    CLudLock oSendLock(m_oSendMutex);
    m_bMonitoring.store(false);
    // Cleared under the same lock, so no queued line follows the reply.
    m_poSendThread->Clear();
    SendReply(oReply);
}

void CLudTraceConnection::SendAppInfo()
{
    // Sent as is when no application object exists.
    std::string strInfo = "unknown Application";
    CLudBaseApplication* poApplication = GetApplication();
    if (poApplication != nullptr)
    {
        strInfo = poApplication->GetName() + " started at " + ToString(poApplication->GetStartTime());
    }
    CLudMonitorTelegram oReply;
    oReply.Build(CLudMonitorTelegram::REPLY_APP_INFO, strInfo);
    SendReply(oReply);
}

void CLudTraceConnection::SetChannelLevels(const CLudMonitorTelegram::CIntPairs& oLevels)
{
    {
        CLudLock oLock(m_oLevelMutex);
        for (const auto& oLevel : oLevels)
        {
            // A level that LevelToMask turns into 0 removes the channel's entry.
            const int32_t nMask = CLudTraceServer::LevelToMask(static_cast<uint32_t>(oLevel.second));
            if (nMask == 0)
            {
                m_oChannelLevels.erase(oLevel.first);
            }
            else if (m_oChannelLevels.size() < MAX_LEVEL_ENTRIES || m_oChannelLevels.count(oLevel.first) != 0)
            {
                // New channels are taken only below MAX_LEVEL_ENTRIES, but a channel already
                // present is always updated.
                m_oChannelLevels[oLevel.first] = nMask;
            }
        }
    }
    if (m_poServer != nullptr)
    {
        for (const auto& oLevel : oLevels)
        {
            // The server is told about every id in the request, including the ones removed or
            // refused above.
            m_poServer->UpdateMonitorLevel(oLevel.first, true);
        }
    }
    CLudMonitorTelegram oReply;
    // Replies 1 for an empty list and 0 otherwise, whether or not every entry was stored.
    oReply.Build(CLudMonitorTelegram::REPLY_CHANNEL_LEVELS, oLevels.empty() ? 1 : 0);
    SendReply(oReply);
}

void CLudTraceConnection::SetClassLevel(const std::string& strClassName, int32_t nLevel)
{
    bool bStored = false;
    {
        CLudLock oLock(m_oLevelMutex);
        // A class name longer than MAX_CLASS_NAME is refused. A new class is also refused once the
        // map holds MAX_LEVEL_ENTRIES, while existing entries can still change.
        if (strClassName.size() <= MAX_CLASS_NAME &&
            (m_oClassLevels.size() < MAX_LEVEL_ENTRIES || m_oClassLevels.count(strClassName) != 0))
        {
            m_oClassLevels[strClassName] = nLevel;
            bStored = true;
        }
    }
    if (bStored)
    {
        // Channels of the class that registered before the request follow it too.
        RefreshMonitorLevels(std::vector<int32_t>(), std::set<std::string>{strClassName}, strClassName == "*");
    }
    CLudMonitorTelegram oReply;
    oReply.Build(CLudMonitorTelegram::REPLY_CLASS_LEVEL, bStored ? 0 : 1);
    SendReply(oReply);
}

void CLudTraceConnection::SetLevelByName(const std::string& strClassName, int32_t nLevel)
{
    const int32_t nId = m_poServer != nullptr ? m_poServer->FindIdByClassName(strClassName) : -1;
    if (nId >= 0)
    {
        {
            CLudLock oLock(m_oLevelMutex);
            auto it = m_oChannelLevels.find(nId);
            if (it != m_oChannelLevels.end())
            {
                // The level is added to the existing mask as given, with no LevelToMask
                // conversion, unlike SetChannelLevels, which replaces the entry.
                it->second |= nLevel;
            }
            else if (m_oChannelLevels.size() < MAX_LEVEL_ENTRIES)
            {
                m_oChannelLevels[nId] = nLevel;
            }
        }
        m_poServer->UpdateMonitorLevel(nId, true);
    }
    CLudMonitorTelegram oReply;
    // Replies 0 when a channel with that class name was found, and 1 otherwise.
    oReply.Build(CLudMonitorTelegram::REPLY_CLASS_LEVEL, nId >= 0 ? 0 : 1);
    SendReply(oReply);
}

void CLudTraceConnection::SendChannelList()
{
    CLudMonitorTelegram::CIntTextPairs oChannels;
    // Without a server, an empty list is sent.
    if (m_poServer != nullptr)
    {
        m_poServer->GetChannelList(oChannels);
    }
    CLudMonitorTelegram oReply;
    oReply.Build(CLudMonitorTelegram::REPLY_CHANNEL_LIST, oChannels);
    SendReply(oReply);
}

void CLudTraceConnection::SendChannelName(int32_t nId)
{
    CLudMonitorTelegram oReply;
    oReply.Build(CLudMonitorTelegram::REPLY_CHANNEL_NAME, nId,
                 m_poServer != nullptr ? m_poServer->GetSourceName(nId) : std::string());
    SendReply(oReply);
}
