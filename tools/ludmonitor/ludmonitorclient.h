// Client of the remote trace monitor: connects to a program's monitor, logs
// in, lists channels, asks for levels and reads the trace lines, each of
// which it acknowledges. Used by the ludmonitor tool and by tests.
//
// Notes: one thread drives it; every read waits with a time-out. Trace lines
// that arrive while a reply is awaited are kept for WaitLine, and replies that
// arrive while a line is awaited for ReadReply, each in order.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "ludmonitortelegram.h"
#include "ludtelegramstream.h"

class CLudMonitorClient
{
public:
    struct SLine
    {
        int32_t m_nChannel = 0;
        int32_t m_nLevel = 0;
        std::string m_strText;
    };

    static constexpr int WAIT_MS = 10000;

    CLudMonitorClient();
    ~CLudMonitorClient();
    CLudMonitorClient(const CLudMonitorClient&) = delete;
    CLudMonitorClient& operator=(const CLudMonitorClient&) = delete;

    // strFromAddress, when given, is the local address to connect from.
    bool Connect(const std::string& strAddress, uint16_t nPort, int nTimeoutMs = WAIT_MS,
                 const std::string& strFromAddress = std::string());
    void Close();
    bool IsOpen() const { return m_hSocket >= 0; }

    // Each trace line read is acknowledged at once (on by default).
    void SetAutoAcknowledge(bool bOn) { m_bAutoAck = bOn; }
    bool Acknowledge(int32_t nValue = 0);

    // False when not all bytes went out within nTimeoutMs (the server reads
    // nothing more); the connection is then closed.
    bool SendBytes(const std::string& strBytes, int nTimeoutMs = WAIT_MS);
    bool SendTelegram(const CLudMonitorTelegram& oTelegram);
    // The next telegram that is not a trace line; false on time-out or when the server closed.
    bool ReadReply(CLudMonitorTelegram& oReply, int nTimeoutMs = WAIT_MS);
    // Sends the request and reads the next reply; false unless it carries nReplyCode.
    bool Request(const CLudMonitorTelegram& oRequest, uint32_t nReplyCode, CLudMonitorTelegram& oReply,
                 int nTimeoutMs = WAIT_MS);

    // The password in plain text; it is sent scrambled.
    bool Login(const std::string& strUser, const std::string& strPassword, int32_t& nResult);
    bool StartMonitoring();
    bool StopMonitoring();
    bool GetAppInfo(std::string& strInfo);
    bool SetChannelLevels(const CLudMonitorTelegram::CIntPairs& oLevels, int32_t& nResult);
    bool SetClassLevel(const std::string& strClassName, int32_t nLevel, int32_t& nResult);
    bool GetChannelList(CLudMonitorTelegram::CIntTextPairs& oChannels);
    bool GetChannelName(int32_t nId, int32_t& nReplyId, std::string& strName);

    // The next trace line; false on time-out or when the server closed.
    bool WaitLine(SLine& oLine, int nTimeoutMs = WAIT_MS);
    // True when the server closes the connection within the time; telegrams before the close are kept.
    bool WaitClosed(int nTimeoutMs = WAIT_MS);
    size_t GetKeptLines() const { return m_oLines.size(); }
    uint64_t GetLinesRead() const { return m_nLinesRead; }

private:
    // Reads one more block into the stream; false on time-out, close or bad framing.
    bool ReadMore(int nTimeoutMs);
    // Sorts the telegrams read so far into lines and replies.
    void Drain();
    void KeepLine(const CLudMonitorTelegram& oTelegram);

    int m_hSocket = -1;
    bool m_bAutoAck = true;
    CLudTelegramStream m_oStream;
    std::deque<std::string> m_oFrames;
    std::deque<CLudMonitorTelegram> m_oReplies;
    std::deque<SLine> m_oLines;
    uint64_t m_nLinesRead = 0;
};
