// Test aids for the TCP/IP connection: a connection that records what its
// threads report, and plain-socket peers on loopback to talk to it.
//
// Every test uses its own loopback address 127.0.0.N (and, where an object
// listens, port TestPort(N)), so that ctest -j can run the tests in parallel.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "capturetraceserver.h"
#include "hexbytes.h"
#include "ludtcpipbase.h"
#include "rawsocket.h"
#include "waituntil.h"

namespace tcpiptest
{
using hexbytes::Bytes;

inline std::string TestAddress(int n)
{
    return "127.0.0." + std::to_string(n);
}

inline uint16_t TestPort(int n)
{
    return static_cast<uint16_t>(47000 + n);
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
    bool WaitForFrames(size_t nCount, int nMilliseconds = TEST_WAIT_MS)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds),
                                   [&] { return m_vecFrames.size() >= nCount; });
    }
    bool WaitForBytes(size_t nCount, int nMilliseconds = TEST_WAIT_MS)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds),
                                   [&] { return m_strStream.size() >= nCount; });
    }
    bool WaitForStateReports(size_t nCount, int nMilliseconds = TEST_WAIT_MS)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(nMilliseconds),
                                   [&] { return m_vecStates.size() >= nCount; });
    }
    bool WaitForState(EState nState, int nMilliseconds = TEST_WAIT_MS)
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
}  // namespace tcpiptest
