// Read thread of a TCP/IP connection: receives from the connected socket and
// feeds the owner's receive path until the connection ends.
//
// Notes: the thread holds a connection from the owner's OnConnectionState(true)
// until its own OnConnectionState(false) has returned; while it holds one it
// alone closes the socket. Connections handed over and connections ended are
// counted, so that a Connect made inside that last report (the socket is
// closed by then) hands over the next connection without waiting for the
// thread that makes it. Its wait for data also wakes on its eventfd, which
// Disconnect and a terminate request write, so it never sits out the period.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "ludtcpipbase.h"
#include "ludthread.h"

class CLudTCPIPBase::CReadThread : public CLudThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLudTCPIPBase::CReadThread") {}
        ~CClassTrace() override = default;
    };

    explicit CReadThread(CLudTCPIPBase* poOwner);
    ~CReadThread() override;

    virtual void SetName(const char* pszName);

    // False when the wake-up descriptor could not be made (errno tells why).
    bool IsUsable() const { return m_hWake >= 0; }
    int GetSetupError() const { return m_nSetupError; }

    // Marks the thread as holding a connection and lets it start reading.
    void StartReading();
    // Wakes the wait for data so that the owner's state is looked at at once.
    void Wake();
    // True when no connection is held (any more) within nMilliseconds; true at
    // once in the thread itself, which calls out only after closing its socket.
    bool WaitIdle(uint32_t nMilliseconds);
    // Ends the thread after the connection it may hold.
    void Terminate();

protected:
    void Run() override;

private:
    void ServeConnection();

    CClassTrace m_oTrace;
    CLudTCPIPBase* m_poOwner;
    CLudEvent m_oStartReading;
    std::atomic<bool> m_bTerminate{false};
    int m_hWake = -1;
    int m_nSetupError = 0;
    std::string m_strBuffer;
    std::mutex m_oHoldingMutex;
    std::condition_variable m_oHoldingChanged;
    uint64_t m_nStarted = 0;
    uint64_t m_nEnded = 0;
};
