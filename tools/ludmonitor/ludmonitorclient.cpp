// Remote trace monitor client over a plain TCP socket.
#include "ludmonitorclient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "ludscrambler.h"

namespace
{
using CClock = std::chrono::steady_clock;

// Milliseconds left until oDeadline, clamped at 0, for use as a poll timeout; a deadline 250 ms in
// the past gives 0, so poll returns at once instead of blocking.
int RemainingMs(CClock::time_point oDeadline)
{
    const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(oDeadline - CClock::now()).count();
    return nLeft > 0 ? static_cast<int>(nLeft) : 0;
}
}  // namespace

// The stream cuts the received bytes into frames that lie between the start and end markers.
CLudMonitorClient::CLudMonitorClient()
    : m_oStream(CLudMonitorTelegram::START_MARKER, CLudMonitorTelegram::END_MARKER)
{
}

CLudMonitorClient::~CLudMonitorClient()
{
    Close();
}

bool CLudMonitorClient::Connect(const std::string& strAddress, uint16_t nPort, int nTimeoutMs,
                                const std::string& strFromAddress)
{
    // Closing first means a second Connect drops the earlier socket instead of leaking it.
    Close();
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    // inet_aton takes only numeric IPv4 text, so a host name fails here and Connect returns false.
    if (inet_aton(strAddress.c_str(), &oAddress.sin_addr) == 0)
    {
        return false;
    }
    // Non-blocking lets the connect be bounded by nTimeoutMs through poll; SOCK_CLOEXEC keeps the
    // socket out of programs started by exec.
    const int hSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (hSocket < 0)
    {
        return false;
    }
    int nError = 0;
    // The zeroed port in oFrom leaves the choice of local port to the kernel; only the local
    // address is fixed before connect.
    if (!strFromAddress.empty())
    {
        sockaddr_in oFrom{};
        oFrom.sin_family = AF_INET;
        if (inet_aton(strFromAddress.c_str(), &oFrom.sin_addr) == 0 ||
            bind(hSocket, reinterpret_cast<const sockaddr*>(&oFrom), sizeof(oFrom)) != 0)
        {
            close(hSocket);
            return false;
        }
    }
    if (connect(hSocket, reinterpret_cast<const sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
    {
        nError = errno;
        // EINPROGRESS means the connect continues in the background: the socket becomes writable
        // when it ends, and SO_ERROR then holds 0 on success or the failure code, such as
        // ECONNREFUSED.
        if (nError == EINPROGRESS)
        {
            pollfd oWait{hSocket, POLLOUT, 0};
            socklen_t nLength = sizeof(nError);
            // A poll that times out or fails, or a failing getsockopt, is reported as ETIMEDOUT,
            // so any nonzero nError makes the connect fail.
            if (poll(&oWait, 1, nTimeoutMs) != 1 || getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0)
            {
                nError = ETIMEDOUT;
            }
        }
    }
    if (nError != 0)
    {
        close(hSocket);
        return false;
    }
    const int nOn = 1;
    // TCP_NODELAY sends small telegrams such as acknowledgements at once; a failure here is
    // ignored.
    setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
    m_hSocket = hSocket;
    // The stream and all three queues are reset only on a new connection, because Close keeps
    // them: lines and replies received before a close can still be read.
    m_oStream.Reset();
    m_oFrames.clear();
    m_oReplies.clear();
    m_oLines.clear();
    return true;
}

void CLudMonitorClient::Close()
{
    if (m_hSocket >= 0)
    {
        close(m_hSocket);
        m_hSocket = -1;
    }
}

bool CLudMonitorClient::SendBytes(const std::string& strBytes, int nTimeoutMs)
{
    // A single deadline covers the whole send, not each call: with a 10000 ms timeout and a peer
    // that stops reading, the send gives up after about ten seconds in total.
    const CClock::time_point oDeadline = CClock::now() + std::chrono::milliseconds(nTimeoutMs);
    size_t nDone = 0;
    while (m_hSocket >= 0 && nDone < strBytes.size())
    {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t nSent = send(m_hSocket, strBytes.data() + nDone, strBytes.size() - nDone, MSG_NOSIGNAL);
        if (nSent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            // A program that reads nothing more holds the send no longer than
            // that; part of a telegram may have gone, so the connection ends.
            const int nLeft = RemainingMs(oDeadline);
            if (nLeft == 0)
            {
                Close();
                return false;
            }
            pollfd oWait{m_hSocket, POLLOUT, 0};
            poll(&oWait, 1, nLeft);
            continue;
        }
        // Any other error, or a return of 0, ends the send with false; this path leaves the socket
        // open.
        if (nSent <= 0)
        {
            return false;
        }
        nDone += static_cast<size_t>(nSent);
    }
    return m_hSocket >= 0;
}

bool CLudMonitorClient::SendTelegram(const CLudMonitorTelegram& oTelegram)
{
    return SendBytes(oTelegram.Serialize());
}

bool CLudMonitorClient::Acknowledge(int32_t nValue)
{
    CLudMonitorTelegram oAck;
    // The acknowledgement is a REPLY_TRACE_LINE telegram carrying the value; KeepLine passes the
    // channel of the line.
    oAck.Build(CLudMonitorTelegram::REPLY_TRACE_LINE, nValue);
    return SendTelegram(oAck);
}

bool CLudMonitorClient::ReadMore(int nTimeoutMs)
{
    if (m_hSocket < 0)
    {
        return false;
    }
    pollfd oWait{m_hSocket, POLLIN, 0};
    const int nReady = poll(&oWait, 1, nTimeoutMs);
    // A timeout or an interrupted poll returns false without closing, so callers check their own
    // deadline and may read again.
    if (nReady == 0 || (nReady < 0 && errno == EINTR))
    {
        return false;
    }
    char aBuffer[65536];
    // If poll fails other than by EINTR, recv is skipped and the failure is handled below, which
    // closes the connection.
    const ssize_t nReceived = nReady < 0 ? -1 : recv(m_hSocket, aBuffer, sizeof(aBuffer), 0);
    if (nReceived < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    {
        return false;
    }
    // A return of 0 is an orderly close by the server; both cases close the socket, which ends the
    // loops in ReadReply, WaitLine and WaitClosed.
    if (nReceived <= 0)
    {
        Close();
        return false;
    }
    // One block can complete none, one or several frames; an incomplete frame stays in m_oStream
    // until more bytes arrive.
    const CLudTelegramStream::EResult nResult =
        m_oStream.Feed(aBuffer, static_cast<size_t>(nReceived), [this](const char* pFrame, size_t nLength) {
            m_oFrames.emplace_back(pFrame, nLength);
            return true;
        });
    if (nResult != CLudTelegramStream::RESULT_OK)
    {
        Close();
        return false;
    }
    return true;
}

void CLudMonitorClient::KeepLine(const CLudMonitorTelegram& oTelegram)
{
    CLudMonitorTelegram oLineTelegram(oTelegram);
    oLineTelegram.Reset();
    SLine oLine;
    // A line is kept and counted only when channel, level and text all read; otherwise it is
    // dropped.
    if (oLineTelegram.ReadInt32(oLine.m_nChannel) && oLineTelegram.ReadInt32(oLine.m_nLevel) &&
        oLineTelegram.ReadString(oLine.m_strText))
    {
        m_oLines.push_back(oLine);
        ++m_nLinesRead;
    }
    // The acknowledgement is sent even for a line that did not read, and it is sent from within
    // Drain, while ReadReply or WaitLine is waiting.
    if (m_bAutoAck)
    {
        Acknowledge(oLine.m_nChannel);
    }
}

// Frames are taken front to back, so lines and replies each keep the order in which they arrived.
void CLudMonitorClient::Drain()
{
    while (!m_oFrames.empty())
    {
        CLudMonitorTelegram oTelegram(m_oFrames.front().data(), m_oFrames.front().size());
        m_oFrames.pop_front();
        if (oTelegram.GetCommand() == CLudMonitorTelegram::REQ_TRACE_LINE)
        {
            KeepLine(oTelegram);
        }
        else
        {
            m_oReplies.push_back(oTelegram);
        }
    }
}

bool CLudMonitorClient::ReadReply(CLudMonitorTelegram& oReply, int nTimeoutMs)
{
    const CClock::time_point oDeadline = CClock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;)
    {
        // Draining first returns replies that are already queued without touching the socket, even
        // after the connection has closed.
        Drain();
        if (!m_oReplies.empty())
        {
            oReply = m_oReplies.front();
            m_oReplies.pop_front();
            return true;
        }
        // The loop ends when the socket is closed or no time is left; a ReadMore that fails for
        // EINTR with time remaining just loops again.
        if (m_hSocket < 0 || (!ReadMore(RemainingMs(oDeadline)) && RemainingMs(oDeadline) == 0))
        {
            return false;
        }
    }
}

bool CLudMonitorClient::Request(const CLudMonitorTelegram& oRequest, uint32_t nReplyCode,
                                CLudMonitorTelegram& oReply, int nTimeoutMs)
{
    // Because of short-circuit evaluation, no reply is read when the send fails; a reply with
    // another command is still taken from the queue, and Request returns false.
    return SendTelegram(oRequest) && ReadReply(oReply, nTimeoutMs) && oReply.GetCommand() == nReplyCode;
}

bool CLudMonitorClient::Login(const std::string& strUser, const std::string& strPassword, int32_t& nResult)
{
    CLudMonitorTelegram oRequest;
    // The plain password is scrambled before it goes into the login telegram.
    oRequest.BuildLogin(strUser, CLudScrambler::Scramble(strPassword));
    CLudMonitorTelegram oReply;
    return Request(oRequest, CLudMonitorTelegram::REPLY_LOGIN, oReply) && oReply.ReadInt32(nResult);
}

bool CLudMonitorClient::StartMonitoring()
{
    CLudMonitorTelegram oRequest;
    oRequest.Build(CLudMonitorTelegram::REQ_START_MONITORING);
    CLudMonitorTelegram oReply;
    return Request(oRequest, CLudMonitorTelegram::REPLY_START_MONITORING, oReply);
}

bool CLudMonitorClient::StopMonitoring()
{
    CLudMonitorTelegram oRequest;
    oRequest.Build(CLudMonitorTelegram::REQ_STOP_MONITORING);
    CLudMonitorTelegram oReply;
    return Request(oRequest, CLudMonitorTelegram::REPLY_STOP_MONITORING, oReply);
}

bool CLudMonitorClient::GetAppInfo(std::string& strInfo)
{
    CLudMonitorTelegram oRequest;
    oRequest.Build(CLudMonitorTelegram::REQ_APP_INFO);
    CLudMonitorTelegram oReply;
    return Request(oRequest, CLudMonitorTelegram::REPLY_APP_INFO, oReply) && oReply.ReadString(strInfo);
}

bool CLudMonitorClient::SetChannelLevels(const CLudMonitorTelegram::CIntPairs& oLevels, int32_t& nResult)
{
    CLudMonitorTelegram oRequest;
    oRequest.Build(CLudMonitorTelegram::REQ_CHANNEL_LEVELS, oLevels);
    CLudMonitorTelegram oReply;
    return Request(oRequest, CLudMonitorTelegram::REPLY_CHANNEL_LEVELS, oReply) && oReply.ReadInt32(nResult);
}

bool CLudMonitorClient::SetClassLevel(const std::string& strClassName, int32_t nLevel, int32_t& nResult)
{
    CLudMonitorTelegram oRequest;
    oRequest.Build(CLudMonitorTelegram::REQ_CLASS_LEVEL, strClassName, nLevel);
    CLudMonitorTelegram oReply;
    return Request(oRequest, CLudMonitorTelegram::REPLY_CLASS_LEVEL, oReply) && oReply.ReadInt32(nResult);
}

bool CLudMonitorClient::GetChannelList(CLudMonitorTelegram::CIntTextPairs& oChannels)
{
    CLudMonitorTelegram oRequest;
    oRequest.Build(CLudMonitorTelegram::REQ_CHANNEL_LIST);
    CLudMonitorTelegram oReply;
    uint32_t nCount = 0;
    // oChannels is cleared only when a reply carrying a count has arrived; if a pair fails to read
    // later, the pairs read before it remain.
    if (!Request(oRequest, CLudMonitorTelegram::REPLY_CHANNEL_LIST, oReply) || !oReply.ReadInt32(nCount))
    {
        return false;
    }
    oChannels.clear();
    for (uint32_t i = 0; i < nCount; ++i)
    {
        int32_t nId = 0;
        std::string strName;
        if (!oReply.ReadInt32(nId) || !oReply.ReadString(strName))
        {
            return false;
        }
        oChannels.emplace_back(nId, strName);
    }
    return true;
}

bool CLudMonitorClient::GetChannelName(int32_t nId, int32_t& nReplyId, std::string& strName)
{
    CLudMonitorTelegram oRequest;
    oRequest.Build(CLudMonitorTelegram::REQ_CHANNEL_NAME, nId);
    CLudMonitorTelegram oReply;
    return Request(oRequest, CLudMonitorTelegram::REPLY_CHANNEL_NAME, oReply) && oReply.ReadInt32(nReplyId) &&
           oReply.ReadString(strName);
}

bool CLudMonitorClient::WaitLine(SLine& oLine, int nTimeoutMs)
{
    const CClock::time_point oDeadline = CClock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;)
    {
        Drain();
        if (!m_oLines.empty())
        {
            oLine = m_oLines.front();
            m_oLines.pop_front();
            return true;
        }
        if (m_hSocket < 0 || (!ReadMore(RemainingMs(oDeadline)) && RemainingMs(oDeadline) == 0))
        {
            return false;
        }
    }
}

// Reads until ReadMore sees the server close and closes the socket itself; telegrams read
// meanwhile stay queued for later Drain calls.
bool CLudMonitorClient::WaitClosed(int nTimeoutMs)
{
    const CClock::time_point oDeadline = CClock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (m_hSocket >= 0)
    {
        // It returns false only when the socket is still open and the time is used up; a close
        // during the last read still ends with true.
        if (!ReadMore(RemainingMs(oDeadline)) && m_hSocket >= 0 && RemainingMs(oDeadline) == 0)
        {
            return false;
        }
    }
    return true;
}
