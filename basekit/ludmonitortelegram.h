// Telegram of the remote trace monitor: a frame with the monitor's markers
// whose payload starts with a 32-bit command code, and its builders.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ludtelegram.h"

class CLudMonitorTelegram : public CLudTelegram
{
public:
    static constexpr uint32_t START_MARKER = 0x65666665;  // "effe"
    static constexpr uint32_t END_MARKER = 0x66656566;    // "feef"

    // Requests (client to server; the trace line goes the other way) and their replies.
    enum ECommand : uint32_t
    {
        REQ_LOGIN = 0x01000100,
        REQ_START_MONITORING = 0x01000200,
        REQ_STOP_MONITORING = 0x01000300,
        REQ_APP_INFO = 0x01000400,
        REQ_TRACE_LINE = 0x01000500,
        REQ_CHANNEL_LEVELS = 0x01000600,
        REQ_CHANNEL_LIST = 0x01000700,
        REQ_CLASS_LEVEL = 0x01000800,
        REQ_CHANNEL_NAME = 0x01000900,
        REPLY_LOGIN = 0x02000100,
        REPLY_START_MONITORING = 0x02000200,
        REPLY_STOP_MONITORING = 0x02000300,
        REPLY_APP_INFO = 0x02000400,
        REPLY_TRACE_LINE = 0x02000500,
        REPLY_CHANNEL_LEVELS = 0x02000600,
        REPLY_CHANNEL_LIST = 0x02000700,
        REPLY_CLASS_LEVEL = 0x02000800,
        REPLY_CHANNEL_NAME = 0x02000900,
    };

    // Results of a login.
    enum ELoginResult : int32_t
    {
        LOGIN_OK = 0,
        LOGIN_USER_WRONG = 1,
        LOGIN_PASSWORD_WRONG = 2,
        LOGIN_BOTH_WRONG = 3,
    };

    using CIntPairs = std::vector<std::pair<int32_t, int32_t>>;
    using CIntTextPairs = std::vector<std::pair<int32_t, std::string>>;

    // An empty telegram, to be filled by one builder.
    CLudMonitorTelegram();
    // Parses a received frame with the monitor's markers.
    CLudMonitorTelegram(const char* pData, size_t nLength);

    bool IsValid() const override;
    void Reset() override { m_nReadPos = 4; }

    // The first 4 payload bytes; 0 when the payload is shorter.
    uint32_t GetCommand() const;
    // True for 0 and the 18 request and reply codes.
    static bool IsKnownCommand(uint32_t nCommand);

    void BuildLogin(const std::string& strUser, const std::string& strPassword);
    void Build(uint32_t nCommand);
    void Build(uint32_t nCommand, int32_t nValue);
    void Build(uint32_t nCommand, const std::string& strText);
    void Build(uint32_t nCommand, const std::string& strText, int32_t nValue);
    void Build(uint32_t nCommand, int32_t nValue, const std::string& strText);
    void Build(uint32_t nCommand, int32_t nA, int32_t nB, const std::string& strText);
    void Build(uint32_t nCommand, const CIntPairs& oPairs);
    void Build(uint32_t nCommand, const CIntTextPairs& oPairs);
};
