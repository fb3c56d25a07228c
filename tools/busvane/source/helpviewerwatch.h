// Watches the help viewers the program starts, off the GUI thread: a viewer
// that gives up within its watch time means no help is shown.
//
// Notes: a viewer still running when its watch time is up is taken as
// showing the page; it is reaped later, when the watch next wakes or goes.
// The result callback runs on the watch's thread without its lock held.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "ludevent.h"
#include "ludthread.h"

class CHelpViewerWatch : public CLudThread
{
public:
    // bShown is false when the viewer ended with a failure within its watch time.
    using FResult = std::function<void(bool bShown)>;

    CHelpViewerWatch() = default;
    ~CHelpViewerWatch() override;

    void SetResult(FResult fnResult);
    // Watches the started viewer; starts the thread on first use.
    void Add(pid_t nPid, std::chrono::milliseconds oWatchTime);

protected:
    void Run() override;

private:
    struct SViewer
    {
        pid_t m_nPid;
        std::chrono::steady_clock::time_point m_tDeadline;
    };

    // One look at every viewer; the results of those that are done.
    std::vector<bool> Check();
    // Forgets the viewers past their watch that have ended. Caller holds m_oMutex.
    void ReapShown();

    std::mutex m_oMutex;
    std::vector<SViewer> m_oWatched;
    std::vector<pid_t> m_oShown;
    FResult m_fnResult;
    CLudEvent m_oWake;
};
