// The flat interface's own trace server: a program that loads the interface
// as a library and has no trace server of its own starts one here.
//
// Notes:
// - The server pointer and its lock are created on first use and never
//   destroyed, so the library's unload entry may stop the server after the
//   process's static objects are gone.
// - A start holds the lock from stopping the old server to publishing the
//   new one, so that starts and stops on several threads keep the pointer
//   and the published server the same.
#include "corvexapi.h"
#include "flatinterface.h"
#include "ludfiletraceserver.h"
#include "ludmutex.h"
#include "ludnew.h"
#include "ludpath.h"
#include "ludtraceserveraccess.h"
#include "ludtracesite.h"

namespace
{
// The server StartAPITrace made, null when it made none, and its lock.
CLudFileTraceServer*& APITraceServer()
{
    static CLudFileTraceServer** ppoServer = new CLudFileTraceServer*(nullptr);
    return *ppoServer;
}

CLudMutex& APITraceMutex()
{
    static CLudMutex* poMutex = new CLudMutex;
    return *poMutex;
}

// The caller holds the lock.
void StopLocked()
{
    if (APITraceServer() != nullptr)
    {
        LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG, "Trace-Server wird beendet" << LUD_FILE_LINE);
        // Its destruction also takes it out of the process-wide access.
        delete APITraceServer();
        APITraceServer() = nullptr;
    }
}
}  // namespace

void StartAPITrace()
{
    {
        CLudLock oLock(APITraceMutex());
        StopLocked();
        CLudTraceServer* poExisting = GetTraceServer();
        if (poExisting != nullptr)
        {
            poExisting->Release();
            return;
        }
        APITraceServer() = LUD_NEW CLudFileTraceServer(GetModuleDirectory().c_str(), nullptr);
        APITraceServer()->LoadConfig();
        SetTraceServer(APITraceServer());
    }
    LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG, "Trace-Server wurde gestartet" << LUD_FILE_LINE);
}

void StopAPITrace()
{
    CLudLock oLock(APITraceMutex());
    StopLocked();
}

extern "C" {

void CANTraceStart(void)
{
    StartAPITrace();
}

void CANTraceStop(void)
{
    StopAPITrace();
}

}  // extern "C"
