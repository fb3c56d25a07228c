// Connection of a connection container.
#include "ludtelegramconnection.h"

#include "ludservercontainer.h"

// nNumber is the slot number handed back to the container with each state report. With a null
// container nothing is reported.
CLudTelegramConnection::CLudTelegramConnection(CLudServerContainer* poContainer, int32_t nNumber,
                                               const STimings& oTimings)
    : CLudTCPIPBase(oTimings), m_poContainer(poContainer), m_nNumber(nNumber)
{
}

CLudTelegramConnection::~CLudTelegramConnection()
{
    // The threads report to the container through this part: they end first.
    Shutdown();
}

// Received bytes are ignored at this level.
void CLudTelegramConnection::OnData(const char*, uint32_t)
{
}

void CLudTelegramConnection::OnConnectionState(bool bConnected, int hSocket)
{
    if (bConnected)
    {
        if (m_poContainer != nullptr)
        {
            m_poContainer->OnSlotState(m_nNumber, true);
        }
        CLudTCPIPBase::OnConnectionState(true, hSocket);
        return;
    }
    // On loss the base handles the socket first; only after that is the container told.
    CLudTCPIPBase::OnConnectionState(false, hSocket);
    if (m_poContainer != nullptr)
    {
        m_poContainer->OnSlotState(m_nNumber, false);
    }
}
