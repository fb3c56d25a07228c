// Test trace server that keeps its lines.
#include "capturetraceserver.h"

#include <chrono>

#include "waituntil.h"

namespace
{
bool StartsWith(const std::string& strText, const std::string& strPrefix)
{
    return strText.compare(0, strPrefix.size(), strPrefix) == 0;
}
}  // namespace

// Short writer wait and shutdown poll, so a test sees its lines within tens of milliseconds.
CLudTraceServer::STimings CCaptureTraceServer::FastTimings()
{
    STimings oTimings;
    oTimings.m_nWriterWaitMs = 20;
    oTimings.m_nShutdownPollMs = 1;
    return oTimings;
}

CCaptureTraceServer::CCaptureTraceServer(const STimings& oTimings) : CLudTraceServer(oTimings)
{
    SetSaveMsg(true);
}

CCaptureTraceServer::~CCaptureTraceServer()
{
    // Stops the writer here, while m_oMutex and m_oLines still exist; the base destructor would
    // run only after these members are gone, and Write uses them.
    Shutdown();
}

bool CCaptureTraceServer::Write(const CLudTraceMessage& oEntry, const std::string& strSource)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oLines.push_back(
        {oEntry.GetLevel(), oEntry.GetSourceId(), strSource, oEntry.GetText(), std::chrono::steady_clock::now()});
    // Wakes every waiter, and each one rechecks its own condition.
    m_oWritten.notify_all();
    return true;
}

std::vector<CCaptureTraceServer::SLine> CCaptureTraceServer::WaitForLines(size_t nCount)
{
    std::unique_lock<std::mutex> oGuard(m_oMutex);
    // Returns whatever is stored when the deadline passes, so the caller checks the count itself.
    m_oWritten.wait_for(oGuard, std::chrono::milliseconds(TEST_WAIT_MS), [&] { return m_oLines.size() >= nCount; });
    return m_oLines;
}

std::vector<CCaptureTraceServer::SLine> CCaptureTraceServer::Lines()
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oLines;
}

CCaptureTraceServer::SLine CCaptureTraceServer::WaitForText(const std::string& strPrefix)
{
    // An empty text marks that nothing was found.
    SLine oFound{0, 0, std::string(), std::string()};
    std::unique_lock<std::mutex> oGuard(m_oMutex);
    // On each wake-up the whole list is scanned again, and the earliest matching line wins.
    m_oWritten.wait_for(oGuard, std::chrono::milliseconds(TEST_WAIT_MS), [&] {
        for (const SLine& oLine : m_oLines)
        {
            if (StartsWith(oLine.m_strText, strPrefix))
            {
                oFound = oLine;
                return true;
            }
        }
        return false;
    });
    return oFound;
}

size_t CCaptureTraceServer::CountTexts(const std::string& strPrefix)
{
    // Counts only once the queue is empty, so entries queued before this call are taken into
    // account.
    WaitDrained();
    size_t nCount = 0;
    for (const SLine& oLine : Lines())
    {
        nCount += StartsWith(oLine.m_strText, strPrefix) ? 1 : 0;
    }
    return nCount;
}

void CCaptureTraceServer::WaitDrained()
{
    WaitUntil([this] { return GetQueueLength() == 0; });
}
