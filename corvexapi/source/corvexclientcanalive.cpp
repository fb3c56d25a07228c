// CAN gateway client: the keep-alive thread and StartAlive.
//
// Notes: the gateway drops a client that stays silent longer than the alive
// time, so SET_ALIVE goes out every half alive time. The thread looks every
// CHECK_PERIOD_MS whether one is due, waiting on its stop event so that a
// stop never waits out the period.
#include "corvexclientcan.h"

#include "ludnew.h"

CCorvexClientCAN::CAliveThread::CAliveThread(CCorvexClientCAN* poClient, int32_t nAliveTime)
    : m_poClient(poClient), m_nAliveTime(nAliveTime), m_oLastAlive(CLudTime::Now())
{
    // Half an alive time in the past: the first pass sends at once.
    m_oLastAlive -= CLudTimeSpan(static_cast<int64_t>(nAliveTime) * 1000 / 2);
}

CCorvexClientCAN::CAliveThread::~CAliveThread()
{
    m_bStop.store(1);
    Stop();
}

void CCorvexClientCAN::CAliveThread::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
}

void CCorvexClientCAN::CAliveThread::Run()
{
    for (;;)
    {
        const int32_t nAliveTime = m_nAliveTime.load();
        const CLudTimeSpan oHalf(static_cast<int64_t>(nAliveTime) * 1000 / 2);
        if (m_oLastAlive + oHalf < CLudTime::Now())
        {
            const int32_t nResult = m_poClient->SetAlive(static_cast<uint32_t>(nAliveTime));
            m_oLastAlive = CLudTime::Now();
            if ((nResult & 0xFF) == 0xFF)
            {
                // The gateway refuses the keep-alive: asking again is useless.
                m_bStop.store(1);
            }
            else if (nResult != 0)
            {
                m_poClient->Disconnect();
            }
        }
        if (GetStopEvent().Wait(CHECK_PERIOD_MS))
        {
            return;
        }
        if (m_bStop.load() != 0)
        {
            return;
        }
    }
}

int32_t CCorvexClientCAN::StartAlive(int32_t nAliveTime)
{
    if (nAliveTime == 0)
    {
        m_poAliveThread.reset();
        SetAlive(0);
        return 0;
    }
    if (m_poAliveThread)
    {
        m_poAliveThread->SetAliveTime(nAliveTime);
        return 0;
    }
    m_poAliveThread.reset(LUD_NEW CAliveThread(this, nAliveTime));
    m_poAliveThread->Start();
    return 0;
}
