// Writer thread of the trace server: drains the queue every few seconds, at
// once when many entries wait, and a last time when it is stopped.
#pragma once

#include <cstdint>

#include "ludevent.h"
#include "ludthread.h"

class CLudTraceServer;

class CLudTraceServerThread : public CLudThread
{
public:
    CLudTraceServerThread(CLudTraceServer* poServer, uint32_t nWaitMs);
    ~CLudTraceServerThread() override;

    void WakeUp() { m_oWakeUp.Signal(); }

protected:
    void Run() override;

private:
    CLudEvent m_oWakeUp;
    CLudTraceServer* m_poServer;
    uint32_t m_nWaitMs;
};
