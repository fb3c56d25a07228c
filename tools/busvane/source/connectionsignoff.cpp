// Background sign-off of the connections whose windows have gone.
#include "connectionsignoff.h"

#include <vector>

#include "candevice.h"
#include "ludtracesite.h"

CConnectionSignOff::~CConnectionSignOff()
{
    Finish();
}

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
    if (m_bFinished || !m_bStarted)
    {
        poDevice->Disconnect();
        delete poDevice;
        return;
    }
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_oPending.push_back(poDevice);
    }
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
            poDevice->Disconnect();
            delete poDevice;
            continue;
        }
        if (bStopping)
        {
            return;
        }
        bStopping = CLudEvent::WaitAny(oEvents) == 1;
    }
}
