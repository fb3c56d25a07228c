// Help viewer watch.
#include "helpviewerwatch.h"

#include <sys/wait.h>

namespace
{
// How often a viewer under watch is looked at.
const uint32_t CHECK_PERIOD_MS = 10;
}

CHelpViewerWatch::~CHelpViewerWatch()
{
    // Stop comes first so Run no longer touches the lists; every viewer still watched is then
    // treated as shown and reaped once without waiting.
    Stop();
    std::lock_guard<std::mutex> oLock(m_oMutex);
    for (const SViewer& oViewer : m_oWatched)
    {
        m_oShown.push_back(oViewer.m_nPid);
    }
    m_oWatched.clear();
    ReapShown();
}

void CHelpViewerWatch::SetResult(FResult fnResult)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_fnResult = std::move(fnResult);
}

void CHelpViewerWatch::Add(pid_t nPid, std::chrono::milliseconds oWatchTime)
{
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_oWatched.push_back(SViewer{nPid, std::chrono::steady_clock::now() + oWatchTime});
    }
    // Only the first Add starts the thread; later ones only wake it.
    if (GetState() == STATE_NEW)
    {
        Start();
    }
    // While nothing was watched, Run waited without a timeout; the wake makes it check at once and
    // then every 10 ms.
    m_oWake.Signal();
}

void CHelpViewerWatch::ReapShown()
{
    for (size_t i = 0; i < m_oShown.size();)
    {
        // A nonzero result means ended and reaped, or no longer a child of ours; either way the
        // pid is forgotten. Zero means still running, so it is kept.
        if (waitpid(m_oShown[i], nullptr, WNOHANG) != 0)
        {
            m_oShown.erase(m_oShown.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
}

std::vector<bool> CHelpViewerWatch::Check()
{
    std::vector<bool> oResults;
    std::lock_guard<std::mutex> oLock(m_oMutex);
    ReapShown();
    const auto tNow = std::chrono::steady_clock::now();
    for (size_t i = 0; i < m_oWatched.size();)
    {
        // A copy, because the erase below moves the elements.
        const SViewer oViewer = m_oWatched[i];
        int nStatus = 0;
        const pid_t nDone = waitpid(oViewer.m_nPid, &nStatus, WNOHANG);
        if (nDone == oViewer.m_nPid)
        {
            // Shown only with a normal exit and status 0; a nonzero status or a signal counts as
            // failure.
            oResults.push_back(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
        }
        else if (nDone < 0)
        {
            // Not ours to wait for any more: nothing says it failed.
            oResults.push_back(true);
        }
        else if (tNow >= oViewer.m_tDeadline)
        {
            // Past its deadline and still running: counted as shown and kept in m_oShown until it
            // ends.
            m_oShown.push_back(oViewer.m_nPid);
            oResults.push_back(true);
        }
        else
        {
            ++i;
            continue;
        }
        // Every branch with a result removes the entry; i stays, since the next entry moves into
        // its place.
        m_oWatched.erase(m_oWatched.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return oResults;
}

void CHelpViewerWatch::Run()
{
    for (;;)
    {
        bool bWatching = false;
        {
            std::lock_guard<std::mutex> oLock(m_oMutex);
            bWatching = !m_oWatched.empty();
        }
        // Index 0 is the stop event; a wake or a timeout leads to a check.
        const int nWoken = CLudEvent::WaitAny({&GetStopEvent(), &m_oWake}, bWatching ? CHECK_PERIOD_MS : LUD_INFINITE);
        if (nWoken == 0)
        {
            return;
        }
        const std::vector<bool> oResults = Check();
        FResult fnResult;
        {
            std::lock_guard<std::mutex> oLock(m_oMutex);
            // The callback is copied under the lock and called without it, so all results of one
            // Check go to the same callback.
            fnResult = m_fnResult;
        }
        for (const bool bShown : oResults)
        {
            if (fnResult)
            {
                fnResult(bShown);
            }
        }
    }
}
