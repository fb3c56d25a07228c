// One call on a gateway client by a thread other than its owner's, counted
// inside the client from the lookup that found it until the holder goes, so
// that the client is not deleted under it (CCorvexClient::EnterCall).
#pragma once

template <class TClient>
class CClientCall
{
public:
    CClientCall() = default;
    CClientCall(const CClientCall&) = delete;
    CClientCall& operator=(const CClientCall&) = delete;
    ~CClientCall() { Leave(); }

    // Counts the call in on poClient (null: none), after leaving the one
    // held before. The client must be known to live: the caller holds the
    // lock of the table that found it, or a call of its own on it.
    void Enter(TClient* poClient)
    {
        Leave();
        if (poClient != nullptr)
        {
            poClient->EnterCall();
            m_poClient = poClient;
        }
    }
    // Counts the call out; the client may go from then on.
    void Leave()
    {
        if (m_poClient != nullptr)
        {
            m_poClient->LeaveCall();
            m_poClient = nullptr;
        }
    }
    TClient* Get() const { return m_poClient; }
    TClient* operator->() const { return m_poClient; }

private:
    TClient* m_poClient = nullptr;
};
