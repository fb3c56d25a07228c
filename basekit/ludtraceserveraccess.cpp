// Published trace server and its lock.
#include "ludtraceserveraccess.h"

#include "ludnew.h"
#include "ludtraceserver.h"

namespace
{
CLudMutex& TraceServerMutex()
{
    static CLudMutex* s_poMutex = LUD_NEW CLudMutex;
    return *s_poMutex;
}

CLudTraceServer* g_poTraceServer = nullptr;
}

CLudMutex& g_oTraceServerMutex = TraceServerMutex();

CLudTraceServer* GetTraceServer()
{
    CLudLock oLock(TraceServerMutex());
    if (g_poTraceServer != nullptr)
    {
        g_poTraceServer->AddRef();
    }
    return g_poTraceServer;
}

void SetTraceServer(CLudTraceServer* poServer)
{
    {
        CLudLock oLock(TraceServerMutex());
        g_poTraceServer = poServer;
    }
    if (poServer != nullptr)
    {
        poServer->StartMonitor();
    }
}

// Used by a server's Shutdown: unpublish it when it is the published one.
void UnpublishTraceServer(CLudTraceServer* poServer)
{
    CLudLock oLock(TraceServerMutex());
    if (g_poTraceServer == poServer)
    {
        g_poTraceServer = nullptr;
    }
}
