// The flat interface's own trace server: a program that loads the interface
// as a library and has no trace server of its own starts one here.
//
// Notes: the server pointer and its lock are created on first use and never
// destroyed, so the library's unload entry may stop the server after the
// process's static objects are gone.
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
}  // namespace

void StartAPITrace()
{
    StopAPITrace();
    CLudTraceServer* poExisting = GetTraceServer();
    if (poExisting != nullptr)
    {
        poExisting->Release();
        return;
    }
    CLudFileTraceServer* poServer = nullptr;
    {
        CLudLock oLock(APITraceMutex());
        APITraceServer() = LUD_NEW CLudFileTraceServer(GetModuleDirectory().c_str(), nullptr);
        APITraceServer()->LoadConfig();
        poServer = APITraceServer();
    }
    SetTraceServer(poServer);
    LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG, "Trace-Server wurde gestartet" << LUD_FILE_LINE);
}

void StopAPITrace()
{
    CLudLock oLock(APITraceMutex());
    if (APITraceServer() != nullptr)
    {
        LUD_TRACE(g_oGlobalTrace, CLudTrace::DEBUG, "Trace-Server wird beendet" << LUD_FILE_LINE);
        // Its destruction also takes it out of the process-wide access.
        delete APITraceServer();
        APITraceServer() = nullptr;
    }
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
