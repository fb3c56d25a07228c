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

// With the lock held: a new stamp whose parity says whether a server is
// published. Stamps only grow, so no channel can take a new one for one it saw.
void RenewStamp()
{
    const bool bWasPublished = IsTraceServerStampPublished(g_nTraceServerStamp.load());
    // Other changes add 2 and keep the parity, which only this lock changes.
    g_nTraceServerStamp.fetch_add(bWasPublished != (g_poTraceServer != nullptr) ? 1 : 2);
}
}

CLudMutex& g_oTraceServerMutex = TraceServerMutex();
// Even: no server. Channels start with stamp 0, which is never current.
std::atomic<uint64_t> g_nTraceServerStamp{2};

void NoteTraceLevelsChanged()
{
    // Keeps the parity; the lock is not needed for that.
    g_nTraceServerStamp.fetch_add(2);
}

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
        RenewStamp();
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
        RenewStamp();
    }
}
