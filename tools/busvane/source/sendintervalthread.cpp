// Interval threads of the send dialogs.
#include "sendintervalthread.h"

#include <cstring>

#include "fxmessagechannel.h"
#include "ludnew.h"
#include "senddatarules.h"

namespace
{
// Serial numbers are shared by every interval thread in the process. The counter is atomic, the
// first serial is 1, and it wraps after 2^32.
uint32_t NextSerial()
{
    static std::atomic<uint32_t> s_nSerial{0};
    return ++s_nSerial;
}
}

CSendIntervalThread::CSendIntervalThread(FX::FXObject* poOwner, FXMessageChannel* poChannel, uint32_t nInterval,
                                         FX::FXSelector nSelector, const std::atomic<bool>* pbEnabled)
    : m_poChannel(poChannel), m_nInterval(nInterval), m_poOwner(poOwner), m_nSelector(nSelector),
      m_pbEnabled(pbEnabled), m_nSerial(NextSerial())
{
}

CSendIntervalThread::~CSendIntervalThread()
{
    Stop();
}

void CSendIntervalThread::Run()
{
    // The send that started the thread was the first telegram: the first
    // tick comes one interval later.
    while (!GetStopEvent().Wait(CSendDataRules::TickInterval(m_nInterval.load())))
    {
        // Without a flag pointer, each tick is posted, which is the case for the CANopen thread.
        const bool bEnabled = m_pbEnabled == nullptr || m_pbEnabled->load();
        // exchange sets the pending mark and returns its old value, so a message goes out only
        // when no tick is still waiting; TickTaken clears the mark.
        if (bEnabled && !m_bTickPending.exchange(true))
        {
            m_poChannel->message(m_poOwner, FXSEL(FX::SEL_IO_READ, m_nSelector), &m_nSerial,
                                 static_cast<FX::FXint>(sizeof(m_nSerial)));
        }
    }
}

void CIntervalSending::Run(FXMessageChannel* poChannel, uint32_t nInterval)
{
    // A running thread only takes the new interval; no second thread is ever started.
    if (m_poThread != nullptr)
    {
        m_poThread->SetInterval(nInterval);
        return;
    }
    if (m_pbEnabled != nullptr)
    {
        m_poThread.reset(LUD_NEW CSendIntervalThread(m_poOwner, poChannel, nInterval, m_nSelector, m_pbEnabled));
    }
    else
    {
        m_poThread.reset(LUD_NEW CCANopenSendIntervalThread(m_poOwner, poChannel, nInterval, m_nSelector));
    }
    // A thread that fails to start is dropped, so IsRunning stays false.
    if (!m_poThread->Start())
    {
        m_poThread.reset();
    }
}

bool CIntervalSending::TakeTick(const void* pData)
{
    if (m_poThread == nullptr || pData == nullptr)
    {
        return false;
    }
    uint32_t nSerial = 0;
    std::memcpy(&nSerial, pData, sizeof(nSerial));
    // A tick from a thread that has since been replaced carries another serial; it is refused and
    // leaves the current thread's pending mark set.
    if (nSerial != m_poThread->GetSerial())
    {
        return false;
    }
    m_poThread->TickTaken();
    return true;
}
