// Signal handling of an application: SIGINT and SIGTERM are taken over by a
// dedicated thread that runs the exit steps; SIGABRT ends the process at once.
//
// Notes: the handlers themselves only write the signal number into a pipe
// (write is safe in a signal handler); the thread reads it and does the work
// that a handler must not: the WARNING trace, the application's exit steps,
// the trace server's stop. A pipe rather than sigwait, because threads started
// before the handlers (the trace writer) do not have the signals blocked and
// could take them with their default action.
#pragma once

#include <atomic>

#include "ludthread.h"

class CLudSignalThread : public CLudThread
{
public:
    CLudSignalThread();
    ~CLudSignalThread() override;

    // Installs the handlers for SIGINT, SIGTERM and SIGABRT and starts the thread.
    bool Install();
    // Puts back the default handling of SIGTERM, SIGINT and SIGABRT and stops the thread.
    void Remove();

    // The exit code of the process for a signal: 3 for SIGABRT, 0 otherwise.
    static int ExitCodeFor(int nSignal);

protected:
    void Run() override;

private:
    static void OnSignal(int nSignal);
    static void OnAbort(int nSignal);
    void Terminate(int nSignal);

    int m_anPipe[2] = {-1, -1};
    bool m_bInstalled = false;
};
