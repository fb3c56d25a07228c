// Background sign-off of the connections whose windows have gone.
#include "connectionsignoff.h"

#include "candevice.h"
#include "ludleftobjects.h"
#include "ludneverdestroyed.h"
#include "ludtracesite.h"

namespace
{
// Connections whose script, read thread or a script's call did not come back in time.
CLudLeftObjects<CCANDevice>& LeftConnections()
{
    // Built on first use and shared by every CConnectionSignOff, so GetLeftCount counts the
    // connections left by all of them.
    static ULudNeverDestroyed<CLudLeftObjects<CCANDevice>> s_uLeft;
    return s_uLeft.m_oObject;
}
}  // namespace

CConnectionSignOff::~CConnectionSignOff()
{
    Finish();
}

// A null connection is ignored. StartSignOff runs on the caller's thread before any queueing;
// while no worker runs and Finish has not been called, each Take tries to start it.
void CConnectionSignOff::Take(CCANDevice* poDevice)
{
    if (poDevice == nullptr)
    {
        return;
    }
    poDevice->StartSignOff();
    if (!m_bFinished && !m_bStarted)
    {
        m_bStarted = Start();
        if (!m_bStarted)
        {
            LUD_TRACE(m_oTrace, CLudTrace::WARNING, "Abmelde-Thread kann nicht gestartet werden" << LUD_FILE_LINE);
        }
    }
    // After Finish or without a worker, the connection is signed off here on the caller's thread,
    // which then waits for it.
    if (m_bFinished || !m_bStarted)
    {
        SignOff(poDevice);
        return;
    }
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_oPending.push_back(poDevice);
    }
    // Signalled after the lock is released; Run empties the queue before it waits again, so a
    // signal that finds the queue empty only costs one more pass.
    m_oTaken.Signal();
}

void CConnectionSignOff::Finish()
{
    m_bFinished = true;
    // The body empties the queue before it answers the stop.
    Stop();
}

void CConnectionSignOff::Run()
{
    const std::vector<CLudEvent*> oEvents = {&m_oTaken, &GetStopEvent()};
    bool bStopping = false;
    for (;;)
    {
        CCANDevice* poDevice = nullptr;
        {
            std::lock_guard<std::mutex> oLock(m_oMutex);
            if (!m_oPending.empty())
            {
                poDevice = m_oPending.front();
                m_oPending.pop_front();
            }
        }
        if (poDevice != nullptr)
        {
            SignOff(poDevice);
            continue;
        }
        if (bStopping)
        {
            return;
        }
        // Index 1 is the stop event; after it, one more pass empties anything queued meanwhile
        // before Run returns.
        bStopping = CLudEvent::WaitAny(oEvents) == 1;
    }
}

void CConnectionSignOff::SignOff(CCANDevice* poDevice)
{
    // Retire decides ownership: true allows this deletion, false hands the connection to the
    // shared store of left connections instead.
    if (poDevice->Retire())
    {
        delete poDevice;
        return;
    }
    LUD_TRACE(m_oTrace, CLudTrace::WARNING,
              "Connection to " << poDevice->GetHost() << ":" << poDevice->GetPort()
                               << " is left open: its interpreter script, its read thread or a script's call into"
                                  " its client did not come back in time."
                               << LUD_FILE_LINE);
    LeftConnections().Keep(poDevice);
}

size_t CConnectionSignOff::GetLeftCount()
{
    return LeftConnections().GetCount();
}
