// Test trace server: keeps every written line in memory and lets a test wait
// for one, so channels can be tested against a real server and writer thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ludtraceserver.h"
#include "ludtraceserveraccess.h"

class CCaptureTraceServer : public CLudTraceServer
{
public:
    struct SLine
    {
        int32_t m_nLevel;
        int32_t m_nSourceId;
        std::string m_strSource;
        std::string m_strText;
    };

    static STimings FastTimings()
    {
        STimings oTimings;
        oTimings.m_nWriterWaitMs = 20;
        oTimings.m_nShutdownPollMs = 1;
        return oTimings;
    }

    explicit CCaptureTraceServer(const STimings& oTimings = FastTimings()) : CLudTraceServer(oTimings)
    {
        SetSaveMsg(true);
    }
    // The writer calls Write until Shutdown has stopped it.
    ~CCaptureTraceServer() override { Shutdown(); }

    bool Write(const CLudTraceMessage& oEntry, const std::string& strSource) override
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_oLines.push_back({oEntry.GetLevel(), oEntry.GetSourceId(), strSource, oEntry.GetText()});
        m_oWritten.notify_all();
        return true;
    }

    // Waits until at least nCount lines were written (or 10 s passed).
    std::vector<SLine> WaitForLines(size_t nCount)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        m_oWritten.wait_for(oGuard, std::chrono::seconds(10), [&] { return m_oLines.size() >= nCount; });
        return m_oLines;
    }

    std::vector<SLine> Lines()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_oLines;
    }

    // Waits until the writer has taken everything queued so far.
    void WaitDrained()
    {
        const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (GetQueueLength() != 0 && std::chrono::steady_clock::now() < oDeadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oWritten;
    std::vector<SLine> m_oLines;
};

// Publishes a server for the lifetime of a test and unpublishes it after.
class CPublishedServer
{
public:
    explicit CPublishedServer(CLudTraceServer& oServer) { SetTraceServer(&oServer); }
    ~CPublishedServer() { SetTraceServer(nullptr); }
};
