// Writer thread of the trace server.
#include "ludtraceserverthread.h"

#include "ludtraceserver.h"

// Runs a loop that waits, at most m_nWaitMs, for the wake-up or the stop event and then has the
// server write its queue.
CLudTraceServerThread::CLudTraceServerThread(CLudTraceServer* poServer, uint32_t nWaitMs)
    : m_poServer(poServer), m_nWaitMs(nWaitMs)
{
}

CLudTraceServerThread::~CLudTraceServerThread()
{
    Stop();
}

void CLudTraceServerThread::Run()
{
    const std::vector<CLudEvent*> oEvents = {&m_oWakeUp, &GetStopEvent()};
    for (;;)
    {
        // Index 1 is the stop event, so a wake-up or a timeout means keep looping.
        const bool bStop = CLudEvent::WaitAny(oEvents, m_nWaitMs) == 1;
        m_poServer->WriteQueued();
        // Even on stop the queue was written just above, so entries queued before stopping still
        // go out.
        if (bStop)
        {
            return;
        }
    }
}
