// Connect thread of a TCP/IP connection: prepares the socket for the next
// attempt, then connects (active) or waits for and accepts a client (passive).
//
// Notes:
// - One attempt runs from StartConnecting until it connected, failed or was
//   cancelled; Cancel wakes it through the eventfd and waits until it is
//   over, so the caller of a timed-out Connect knows that nothing connects
//   behind its back afterwards. Attempts started and attempts done are
//   counted: a Connect made inside the thread's own report of a failure (its
//   socket is closed by then) starts the next attempt, which the thread runs
//   when the report returns.
// - A passive thread waits for a client without the process-wide accept lock
//   and takes the lock only to accept (from a non-blocking server socket)
//   and to report the connection: each client still belongs to exactly one
//   object, and listening objects do not wait for each other. A client that
//   the owner refuses (AcceptClient) is closed there and then, and the thread
//   goes on waiting: the object never was connected to it.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "ludtcpipbase.h"
#include "ludthread.h"

class CLudTCPIPBase::CConnectThread : public CLudThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLudTCPIPBase::CConnectThread") {}
        ~CClassTrace() override = default;
    };

    explicit CConnectThread(CLudTCPIPBase* poOwner);
    ~CConnectThread() override;

    virtual void SetName(const char* pszName);

    bool IsUsable() const { return m_hWake >= 0; }
    int GetSetupError() const { return m_nSetupError; }

    // In the caller's thread, with the thread idle: resolves the address and
    // makes the owner's socket (active) or takes the shared server socket (passive).
    bool SetConnectionParameters(const std::string& strAddress, uint16_t nPort, bool bActive,
                                 ESocketType nSocketType);
    // Starts the attempt prepared by SetConnectionParameters.
    void StartConnecting();
    // Ends a running attempt without reporting it and waits until it is over.
    void Cancel();
    // True when no attempt runs (any more) within nMilliseconds; true at once
    // in the thread itself.
    bool WaitIdle(uint32_t nMilliseconds);
    void Terminate();
    // Gives the shared server socket back (with the thread ended or idle).
    void ReleaseServerSocket();
    int GetServerSocket() const { return m_hServerSocket.load(); }

    // Address text to IPv4 address: dotted text when it begins with a digit,
    // else a host name; the local host when empty. False when nothing fits.
    static bool ResolveAddress(uint16_t nPort, const std::string& strAddress, sockaddr_in& oAddress);

protected:
    void Run() override;

private:
    void ConnectActive();
    void ConnectPassive();
    void AcceptClients();
    // A cancel or terminate request ends the attempt.
    bool IsAttemptOver() const { return m_bTerminate.load() || m_bCancel.load(); }
    void DrainWake();

    CClassTrace m_oTrace;
    CLudTCPIPBase* m_poOwner;
    CLudEvent m_oStartConnecting;
    sockaddr_in m_oAddress{};
    std::atomic<int> m_hServerSocket{-1};
    bool m_bActive = false;
    std::atomic<bool> m_bTerminate{false};
    std::atomic<bool> m_bCancel{false};
    int m_hWake = -1;
    int m_nSetupError = 0;
    std::mutex m_oBusyMutex;
    std::condition_variable m_oBusyChanged;
    uint64_t m_nStarted = 0;
    uint64_t m_nDone = 0;
};
