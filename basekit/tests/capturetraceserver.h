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
        // When the writer thread wrote it.
        std::chrono::steady_clock::time_point m_tWritten{};
    };

    static STimings FastTimings();

    explicit CCaptureTraceServer(const STimings& oTimings = FastTimings());
    // The writer calls Write until Shutdown has stopped it.
    ~CCaptureTraceServer() override;

    bool Write(const CLudTraceMessage& oEntry, const std::string& strSource) override;

    // Waits until at least nCount lines were written (or the test deadline passed).
    std::vector<SLine> WaitForLines(size_t nCount);
    std::vector<SLine> Lines();
    // The first line whose text starts with strPrefix, waiting for it; a line
    // with an empty text when none came.
    SLine WaitForText(const std::string& strPrefix);
    // Lines whose text starts with strPrefix, once the writer has taken
    // everything queued so far.
    size_t CountTexts(const std::string& strPrefix);
    // Waits until the writer has taken everything queued so far.
    void WaitDrained();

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

// A capturing server that passes every level, published for the test's lifetime.
class CTraceCapture
{
public:
    CTraceCapture() : m_oPublished((m_oServer.SetMask(0x3F), m_oServer)) {}

    CCaptureTraceServer::SLine WaitForText(const std::string& strPrefix) { return m_oServer.WaitForText(strPrefix); }
    size_t CountTexts(const std::string& strPrefix) { return m_oServer.CountTexts(strPrefix); }
    std::vector<CCaptureTraceServer::SLine> Lines() { return m_oServer.Lines(); }

    CCaptureTraceServer m_oServer;

private:
    CPublishedServer m_oPublished;
};
