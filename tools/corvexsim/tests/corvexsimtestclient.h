// Test helper: a raw-socket client of the stand-in gateway that reads with
// deadlines, and hex helpers for byte-by-byte checks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "../../../basekit/tests/hexbytes.h"
#include "gatewaytelegram.h"

namespace corvexsimtest
{
using hexbytes::Bytes;
using hexbytes::Hex;

// Generous: a passing test never waits for it.
constexpr int TIMEOUT_MS = 20000;



inline std::string Telegram(uint16_t nCommand, uint16_t nNumber, const std::string& strPayload = std::string())
{
    return CGatewayTelegram(nCommand, static_cast<int16_t>(nNumber), strPayload.data(), strPayload.size())
        .Serialize();
}

class CTestClient
{
public:
    CTestClient() = default;
    CTestClient(const CTestClient&) = delete;
    CTestClient& operator=(const CTestClient&) = delete;
    ~CTestClient() { Close(); }

    bool Connect(const std::string& strAddress, uint16_t nPort)
    {
        Close();
        m_nSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_nSocket < 0)
            return false;
        sockaddr_in oAddress{};
        oAddress.sin_family = AF_INET;
        oAddress.sin_port = htons(nPort);
        if (::inet_pton(AF_INET, strAddress.c_str(), &oAddress.sin_addr) != 1 ||
            ::connect(m_nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
        {
            Close();
            return false;
        }
        const int nOne = 1;
        ::setsockopt(m_nSocket, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));
        return true;
    }

    void Close()
    {
        if (m_nSocket >= 0)
        {
            ::close(m_nSocket);
            m_nSocket = -1;
        }
    }

    uint16_t GetLocalPort() const
    {
        sockaddr_in oAddress{};
        socklen_t nSize = sizeof(oAddress);
        ::getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&oAddress), &nSize);
        return ntohs(oAddress.sin_port);
    }

    bool Send(const std::string& strBytes)
    {
        size_t nDone = 0;
        while (nDone < strBytes.size())
        {
            const ssize_t n = ::send(m_nSocket, strBytes.data() + nDone, strBytes.size() - nDone, MSG_NOSIGNAL);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            nDone += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads until nCount bytes arrived, the peer closed or the deadline
    // passed; returns what arrived. Each receive's size goes to m_oChunks.
    std::string Read(size_t nCount, int nMilliseconds = TIMEOUT_MS)
    {
        std::string strData;
        const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
        while (strData.size() < nCount)
        {
            if (!WaitReadable(tDeadline))
                break;
            char acBuffer[65536];
            const size_t nWant = std::min(sizeof(acBuffer), nCount - strData.size());
            const ssize_t n = ::recv(m_nSocket, acBuffer, nWant, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                m_bPeerClosed = n == 0;
                break;
            }
            m_oChunks.push_back(static_cast<size_t>(n));
            strData.append(acBuffer, static_cast<size_t>(n));
        }
        return strData;
    }

    // One whole frame by its length field, or empty at the deadline.
    std::string ReadFrame(int nMilliseconds = TIMEOUT_MS)
    {
        std::string strFrame = Read(2, nMilliseconds);
        if (strFrame.size() < 2)
            return std::string();
        const size_t nRest = static_cast<uint8_t>(strFrame[0]) | (static_cast<size_t>(static_cast<uint8_t>(strFrame[1])) << 8);
        std::string strRest = Read(nRest, nMilliseconds);
        if (strRest.size() < nRest)
            return std::string();
        return strFrame + strRest;
    }

    // One receive of whatever has arrived (at most nMax bytes).
    std::string ReadSome(size_t nMax = 65536, int nMilliseconds = TIMEOUT_MS)
    {
        const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
        std::string strData;
        if (!WaitReadable(tDeadline))
            return strData;
        strData.resize(nMax);
        const ssize_t n = ::recv(m_nSocket, &strData[0], nMax, 0);
        strData.resize(n > 0 ? static_cast<size_t>(n) : 0);
        m_bPeerClosed = n == 0;
        return strData;
    }

    // True when the peer closes before the deadline; bytes that arrive first
    // are collected in strBefore.
    bool WaitClosed(std::string* pstrBefore = nullptr, int nMilliseconds = TIMEOUT_MS)
    {
        const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
        for (;;)
        {
            if (!WaitReadable(tDeadline))
                return false;
            char acBuffer[4096];
            const ssize_t n = ::recv(m_nSocket, acBuffer, sizeof(acBuffer), 0);
            if (n == 0)
                return true;
            if (n < 0)
                return errno == ECONNRESET;
            if (pstrBefore != nullptr)
                pstrBefore->append(acBuffer, static_cast<size_t>(n));
        }
    }

    bool PeerClosed() const { return m_bPeerClosed; }
    int GetSocket() const { return m_nSocket; }

    std::vector<size_t> m_oChunks;

private:
    bool WaitReadable(std::chrono::steady_clock::time_point tDeadline)
    {
        for (;;)
        {
            const auto nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - std::chrono::steady_clock::now())
                    .count();
            if (nLeft < 0)
                return false;
            pollfd oPoll{m_nSocket, POLLIN, 0};
            const int nReady = ::poll(&oPoll, 1, static_cast<int>(nLeft));
            if (nReady > 0)
                return true;
            if (nReady == 0)
                return false;
            if (errno != EINTR)
                return false;
        }
    }

    int m_nSocket = -1;
    bool m_bPeerClosed = false;
};
}  // namespace corvexsimtest
