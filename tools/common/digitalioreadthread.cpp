// Reading thread of the digital input/output panel.
#include "digitalioreadthread.h"

#include "fxmessagechannel.h"

using namespace FX;

CDigitalIOReadThread::CDigitalIOReadThread(FXObject* poPanel, FXMessageChannel* poChannel, FXSelector nMessage,
                                           int32_t nPeriod)
    : m_poChannel(poChannel), m_poPanel(poPanel), m_nMessage(nMessage), m_nPeriod(nPeriod > 0 ? nPeriod : 1)
{
}

CDigitalIOReadThread::~CDigitalIOReadThread()
{
    Stop();
}

void CDigitalIOReadThread::Run()
{
    for (;;)
    {
        // exchange sets the flag and returns its old value, so a post goes out only when none is
        // pending. The flag stays set until the GUI thread calls CycleTaken.
        if (!m_bPending.exchange(true))
        {
            m_poChannel->message(m_poPanel, FXSEL(SEL_IO_READ, m_nMessage));
        }
        // Wait returns true once the stop event is set, which ends the thread. Otherwise it times
        // out after the period and the loop posts again.
        if (GetStopEvent().Wait(static_cast<uint32_t>(m_nPeriod)))
        {
            return;
        }
    }
}
