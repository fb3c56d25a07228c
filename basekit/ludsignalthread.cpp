// Signal thread of the application frame.
#include "ludsignalthread.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ludapplication.h"
#include "ludtracesite.h"

namespace
{
// Write end of the pipe of the installed signal thread; -1 while none is.
std::atomic<int> g_nSignalPipe{-1};

const unsigned char WAKE_FOR_STOP = 0;

// The byte that Remove writes only to wake Run. Run skips a 0 byte, so it never leads to
// Terminate, and a real signal never arrives as 0.
void InstallHandler(int nSignal, void (*pfnHandler)(int))
{
    // With SA_RESTART, a system call that the signal interrupts in some other thread is resumed
    // instead of failing with EINTR. The empty mask blocks no further signals while the handler
    // runs.
    struct sigaction oAction = {};
    oAction.sa_handler = pfnHandler;
    sigemptyset(&oAction.sa_mask);
    oAction.sa_flags = SA_RESTART;
    sigaction(nSignal, &oAction, nullptr);
}
}

CLudSignalThread::CLudSignalThread() = default;

CLudSignalThread::~CLudSignalThread()
{
    Remove();
}

int CLudSignalThread::ExitCodeFor(int nSignal)
{
    return nSignal == SIGABRT ? 3 : 0;
}

// The steps run in this order: pipe, thread, published write end, handlers. A signal that comes
// after its handler is in place always finds a thread reading the pipe. A second call returns true
// and makes no second pipe. A failed Start leaves the handlers untouched.
bool CLudSignalThread::Install()
{
    if (m_bInstalled)
    {
        return true;
    }
    if (pipe2(m_anPipe, O_CLOEXEC) != 0)
    {
        LUD_TRACE(g_oGlobalTrace, CLudTrace::ERROR, "Signal-Handler: pipe fehlgeschlagen, errno=" << errno << LUD_FILE_LINE);
        return false;
    }
    if (!Start())
    {
        close(m_anPipe[0]);
        close(m_anPipe[1]);
        m_anPipe[0] = m_anPipe[1] = -1;
        return false;
    }
    g_nSignalPipe.store(m_anPipe[1]);
    InstallHandler(SIGINT, &CLudSignalThread::OnSignal);
    InstallHandler(SIGTERM, &CLudSignalThread::OnSignal);
    InstallHandler(SIGABRT, &CLudSignalThread::OnAbort);
    m_bInstalled = true;
    return true;
}

// Default handling comes back first, then the write end is withdrawn. The stop event is set before
// the wake byte, so the poll that the byte ends sees IsStopRequested. The pipe is closed only
// after Stop, so the thread never polls a closed descriptor.
void CLudSignalThread::Remove()
{
    if (!m_bInstalled)
    {
        return;
    }
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGABRT, SIG_DFL);
    g_nSignalPipe.store(-1);
    GetStopEvent().Signal();
    const unsigned char cWake = WAKE_FOR_STOP;
    (void)!write(m_anPipe[1], &cWake, 1);
    Stop();
    close(m_anPipe[0]);
    close(m_anPipe[1]);
    m_anPipe[0] = m_anPipe[1] = -1;
    m_bInstalled = false;
}

void CLudSignalThread::OnSignal(int nSignal)
{
    // write may change errno, and the interrupted code must find its own value again.
    const int nSavedErrno = errno;
    const int nPipe = g_nSignalPipe.load();
    if (nPipe >= 0)
    {
        const unsigned char cSignal = static_cast<unsigned char>(nSignal);
        (void)!write(nPipe, &cSignal, 1);
    }
    else
    {
        // A handler still running after Remove withdrew the pipe ends the process itself.
        _exit(ExitCodeFor(nSignal));
    }
    errno = nSavedErrno;
}

void CLudSignalThread::OnAbort(int nSignal)
{
    // Only a fixed text and _exit: no trace and no pipe, so an abort is never left waiting on the
    // signal thread.
    static const char s_szLine[] = "Signal-Handler: Signal 6 (SIGABRT) aufgetreten. Die Anwendung wird beendet.\n";
    (void)!write(STDERR_FILENO, s_szLine, sizeof(s_szLine) - 1);
    _exit(ExitCodeFor(nSignal));
}

void CLudSignalThread::Run()
{
    for (;;)
    {
        pollfd oPoll = {m_anPipe[0], POLLIN, 0};
        // The poll has no time-out, so the loop wakes only for a byte in the pipe or an interrupt.
        const int nReady = poll(&oPoll, 1, -1);
        if (nReady < 0 && errno == EINTR)
        {
            continue;
        }
        // Checked before the read, so the wake byte of Remove ends the loop. Terminate does not
        // return, so the loop goes round again only when nothing was read or the wake byte was
        // read.
        if (IsStopRequested())
        {
            return;
        }
        unsigned char cSignal = 0;
        if (nReady > 0 && read(m_anPipe[0], &cSignal, 1) == 1 && cSignal != WAKE_FOR_STOP)
        {
            Terminate(cSignal);
        }
    }
}

void CLudSignalThread::Terminate(int nSignal)
{
    // The trace and the application's exit steps run here on an ordinary thread, never inside a
    // handler.
    LUD_TRACE(g_oGlobalTrace, CLudTrace::WARNING,
              "Signal-Handler: Signal " << nSignal << " aufgetreten. Die Anwendung wird beendet.");
    CLudBaseApplication* poApplication = GetApplication();
    if (poApplication != nullptr)
    {
        poApplication->TerminateOnSignal();
    }
    // The main thread still runs: static objects are not destroyed under it.
    std::fflush(nullptr);
    // fflush(nullptr) has written out every C output stream. _exit then skips atexit handlers and
    // the destructors of static objects.
    _exit(ExitCodeFor(nSignal));
}
