// Test aids for the TCP/IP connection: a connection that records what its
// threads report, and plain-socket peers on loopback to talk to it.
//
// Every test uses its own loopback address 127.0.0.N (and, where an object
// listens, port TestPort(N)), so that ctest -j can run the tests in parallel.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capturetraceserver.h"
#include "pollwait.h"
#include "ludtcpipbase.h"

namespace tcpiptest
{
constexpr int WAIT_MS = 10000;  // the longest any test waits for something that must come

inline std::string TestAddress(int n)
{
    return "127.0.0." + std::to_string(n);
}

inline uint16_t TestPort(int n)
{
    return static_cast<uint16_t>(47000 + n);
}

inline std::string Bytes(std::initializer_list<int> oBytes)
{
    std::string str;
    for (int n : oBytes)
    {
        str.push_back(static_cast<char>(n));
    }
    return str;
}

// Polls pCondition until it holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& pCondition, int nMilliseconds = WAIT_MS)
{
    return pollwait::WaitUntil(pCondition, nMilliseconds);
}

// A connection that keeps every OnData block or frame and every state report.
class CTestConnection : public CLudTCPIPBase
{
public:
    explicit CTestConnection(const STimings& oTimings = STimings()) : CLudTCPIPBase(oTimings) {}
    ~CTestConnection() override { Shutdown(); }

    static STimings ReadSize(uint32_t nSize)
    {
        STimings oTimings;
        oTimings.m_nTCPReadSize = nSize;
        oTimings.m_nFramedTCPReadSize = nSize;
        return oTimings;
    }

    std::vector<std::string> Frames()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_vecFrames;
    }
    std::string Stream()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_strStream;
    }
    size_t StreamSize()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_strStream.size();
    }
    std::vector<std::pair<bool, int>> StateReports()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_vecStates;
    }
    bool WaitForFrames(size_t nCount, int nMilliseconds = WAIT_MS)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds),
                                   [&] { return m_vecFrames.size() >= nCount; });
    }
    bool WaitForBytes(size_t nCount, int nMilliseconds = WAIT_MS)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds),
                                   [&] { return m_strStream.size() >= nCount; });
    }
    bool WaitForStateReports(size_t nCount, int nMilliseconds = WAIT_MS)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds),
                                   [&] { return m_vecStates.size() >= nCount; });
    }
    bool WaitForState(EState nState, int nMilliseconds = WAIT_MS)
    {
        return WaitUntil([&] { return GetState() == nState; }, nMilliseconds);
    }

    // Run in the reporting thread before and after the base is told.
    std::function<void(bool)> m_pBeforeStateReport;
    std::function<void(bool)> m_pAfterStateReport;
    // Runs in the read thread after a block or frame was recorded.
    std::function<void(const std::string&)> m_pOnData;
    bool m_bKeepFrames = true;

protected:
    void OnData(const char* pData, uint32_t nLength) override
    {
        {
            std::lock_guard<std::mutex> oGuard(m_oMutex);
            if (m_bKeepFrames)
            {
                m_vecFrames.emplace_back(pData, nLength);
            }
            m_strStream.append(pData, nLength);
        }
        m_oChanged.notify_all();
        if (m_pOnData)
        {
            m_pOnData(std::string(pData, nLength));
        }
    }
    void OnConnectionState(bool bConnected, int hSocket) override
    {
        if (m_pBeforeStateReport)
        {
            m_pBeforeStateReport(bConnected);
        }
        {
            // Recorded before the base lets the read thread start, so reports keep their order.
            std::lock_guard<std::mutex> oGuard(m_oMutex);
            m_vecStates.emplace_back(bConnected, hSocket);
        }
        CLudTCPIPBase::OnConnectionState(bConnected, hSocket);
        m_oChanged.notify_all();
        if (m_pAfterStateReport)
        {
            m_pAfterStateReport(bConnected);
        }
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    std::vector<std::string> m_vecFrames;
    std::string m_strStream;
    std::vector<std::pair<bool, int>> m_vecStates;
};

// One plain socket, closed on destruction.
class CRawSocket
{
public:
    CRawSocket() = default;
    explicit CRawSocket(int hSocket) : m_hSocket(hSocket) {}
    CRawSocket(CRawSocket&& oOther) noexcept : m_hSocket(oOther.m_hSocket) { oOther.m_hSocket = -1; }
    CRawSocket& operator=(CRawSocket&& oOther) noexcept
    {
        std::swap(m_hSocket, oOther.m_hSocket);
        return *this;
    }
    ~CRawSocket() { Close(); }

    int Get() const { return m_hSocket; }
    bool IsOpen() const { return m_hSocket >= 0; }
    void Close()
    {
        if (m_hSocket >= 0)
        {
            close(m_hSocket);
            m_hSocket = -1;
        }
    }

    static sockaddr_in Address(const std::string& strAddress, uint16_t nPort)
    {
        sockaddr_in oAddress{};
        oAddress.sin_family = AF_INET;
        oAddress.sin_port = htons(nPort);
        inet_aton(strAddress.c_str(), &oAddress.sin_addr);
        return oAddress;
    }

    // A bound socket of the type (port 0: an ephemeral one, read back into nPort).
    static CRawSocket Bound(const std::string& strAddress, uint16_t& nPort, int nType = SOCK_STREAM)
    {
        CRawSocket oSocket(socket(AF_INET, nType | SOCK_CLOEXEC, 0));
        const sockaddr_in oAddress = Address(strAddress, nPort);
        if (bind(oSocket.Get(), reinterpret_cast<const sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
        {
            return CRawSocket();
        }
        sockaddr_in oBound{};
        socklen_t nLength = sizeof(oBound);
        getsockname(oSocket.Get(), reinterpret_cast<sockaddr*>(&oBound), &nLength);
        nPort = ntohs(oBound.sin_port);
        return oSocket;
    }

    static CRawSocket Listening(const std::string& strAddress, uint16_t& nPort, int nBacklog = 16)
    {
        CRawSocket oSocket = Bound(strAddress, nPort);
        if (oSocket.IsOpen() && listen(oSocket.Get(), nBacklog) != 0)
        {
            oSocket.Close();
        }
        return oSocket;
    }

    static CRawSocket Connected(const std::string& strAddress, uint16_t nPort)
    {
        CRawSocket oSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in oAddress = Address(strAddress, nPort);
        if (connect(oSocket.Get(), reinterpret_cast<const sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
        {
            return CRawSocket();
        }
        const int nOn = 1;
        setsockopt(oSocket.Get(), IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
        return oSocket;
    }

    bool WaitReadable(int nMilliseconds = WAIT_MS) const
    {
        pollfd oWait{m_hSocket, POLLIN, 0};
        return poll(&oWait, 1, nMilliseconds) == 1;
    }

    CRawSocket Accept(int nMilliseconds = WAIT_MS) const
    {
        if (!WaitReadable(nMilliseconds))
        {
            return CRawSocket();
        }
        return CRawSocket(accept4(m_hSocket, nullptr, nullptr, SOCK_CLOEXEC));
    }

    bool SendAll(const std::string& strData) const
    {
        size_t nDone = 0;
        while (nDone < strData.size())
        {
            const ssize_t nSent = send(m_hSocket, strData.data() + nDone, strData.size() - nDone, MSG_NOSIGNAL);
            if (nSent <= 0)
            {
                return false;
            }
            nDone += static_cast<size_t>(nSent);
        }
        return true;
    }

    // Up to nCount bytes, fewer when the peer closes or nothing comes in time.
    std::string Receive(size_t nCount, int nMilliseconds = WAIT_MS) const
    {
        std::string strResult;
        std::vector<char> oBuffer(65536);
        const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
        while (strResult.size() < nCount)
        {
            const auto nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(oDeadline - std::chrono::steady_clock::now())
                    .count();
            if (nLeft <= 0 || !WaitReadable(static_cast<int>(nLeft)))
            {
                break;
            }
            const ssize_t nReceived =
                recv(m_hSocket, oBuffer.data(), std::min(oBuffer.size(), nCount - strResult.size()), 0);
            if (nReceived <= 0)
            {
                break;
            }
            strResult.append(oBuffer.data(), static_cast<size_t>(nReceived));
        }
        return strResult;
    }

    // True when the peer closed (end of stream or reset) within the time.
    bool WaitClosed(int nMilliseconds = WAIT_MS) const
    {
        char aBuffer[4096];
        const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
        for (;;)
        {
            const auto nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(oDeadline - std::chrono::steady_clock::now())
                    .count();
            if (nLeft <= 0 || !WaitReadable(static_cast<int>(nLeft)))
            {
                return false;
            }
            if (recv(m_hSocket, aBuffer, sizeof(aBuffer), 0) <= 0)
            {
                return true;
            }
        }
    }

private:
    int m_hSocket = -1;
};

// A listener that answers no further SYN: its accept queue (backlog 0) holds
// one finished connection, so the kernel drops every new connection request
// and a connect to it neither succeeds nor fails for seconds.
class CSilentListener
{
public:
    explicit CSilentListener(const std::string& strAddress) : m_strAddress(strAddress)
    {
        m_oListener = CRawSocket::Listening(strAddress, m_nPort, 0);
        m_oFiller = CRawSocket::Connected(strAddress, m_nPort);
    }
    // The filler sits in the accept queue once the listener reads readable.
    bool IsSilent() const { return m_oFiller.IsOpen() && m_oListener.WaitReadable(); }
    uint16_t GetPort() const { return m_nPort; }

private:
    std::string m_strAddress;
    uint16_t m_nPort = 0;
    CRawSocket m_oListener;
    CRawSocket m_oFiller;
};

// A trace server that passes every level, published for the test's lifetime.
class CTraceCapture
{
public:
    CTraceCapture() : m_oPublished((m_oServer.SetMask(0x3F), m_oServer)) {}

    // The first written line whose text starts with strPrefix (waits for it), or empty.
    CCaptureTraceServer::SLine WaitForText(const std::string& strPrefix, int nMilliseconds = WAIT_MS)
    {
        CCaptureTraceServer::SLine oFound{0, 0, std::string(), std::string()};
        WaitUntil(
            [&] {
                for (const auto& oLine : m_oServer.Lines())
                {
                    if (oLine.m_strText.compare(0, strPrefix.size(), strPrefix) == 0)
                    {
                        oFound = oLine;
                        return true;
                    }
                }
                return false;
            },
            nMilliseconds);
        return oFound;
    }

    size_t CountTexts(const std::string& strPrefix)
    {
        m_oServer.WaitDrained();
        size_t nCount = 0;
        for (const auto& oLine : m_oServer.Lines())
        {
            nCount += oLine.m_strText.compare(0, strPrefix.size(), strPrefix) == 0 ? 1 : 0;
        }
        return nCount;
    }

    CCaptureTraceServer m_oServer;

private:
    CPublishedServer m_oPublished;
};
}  // namespace tcpiptest
