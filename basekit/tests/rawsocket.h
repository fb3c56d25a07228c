// Test aid: one plain IPv4 socket on loopback, with blocking helpers that
// wait at most a deadline, for talking to the code under test byte by byte.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "waituntil.h"

// Closed on destruction.
class CRawSocket
{
public:
    CRawSocket() = default;
    explicit CRawSocket(int hSocket) : m_hSocket(hSocket) {}
    CRawSocket(CRawSocket&& oOther) noexcept : m_hSocket(oOther.m_hSocket) { oOther.m_hSocket = -1; }
    CRawSocket& operator=(CRawSocket&& oOther) noexcept;
    CRawSocket(const CRawSocket&) = delete;
    CRawSocket& operator=(const CRawSocket&) = delete;
    ~CRawSocket() { Close(); }

    int Get() const { return m_hSocket; }
    bool IsOpen() const { return m_hSocket >= 0; }
    void Close();
    // The local port of a bound or connected socket.
    uint16_t GetLocalPort() const;

    static sockaddr_in Address(const std::string& strAddress, uint16_t nPort);
    // A bound socket of the type (port 0: an ephemeral one, read back into nPort).
    static CRawSocket Bound(const std::string& strAddress, uint16_t& nPort, int nType = SOCK_STREAM);
    static CRawSocket Listening(const std::string& strAddress, uint16_t& nPort, int nBacklog = 16);
    // Listening with the smallest receive buffer, which the connections it
    // accepts take over: a peer that reads nothing of them is full soon.
    static CRawSocket ListeningWithSmallBuffer(const std::string& strAddress, uint16_t& nPort);
    // Connected with TCP_NODELAY; closed when the connection is refused.
    static CRawSocket Connected(const std::string& strAddress, uint16_t nPort);

    bool WaitReadable(int nMilliseconds = TEST_WAIT_MS) const;
    CRawSocket Accept(int nMilliseconds = TEST_WAIT_MS) const;
    bool SendAll(const std::string& strData) const;
    // Up to nCount bytes, fewer when the peer closes or nothing comes in
    // time. *pbClosed (when given) tells whether the peer closed.
    std::string Receive(size_t nCount, int nMilliseconds = TEST_WAIT_MS, bool* pbClosed = nullptr) const;
    // One receive of whatever has arrived (at most nMax bytes), empty when
    // nothing came in time or the peer closed (*pbClosed then true).
    std::string ReceiveSome(size_t nMax, int nMilliseconds = TEST_WAIT_MS, bool* pbClosed = nullptr) const;
    // True when the peer closed (end of stream or reset) within the time;
    // bytes that arrive first are added to *pstrBefore when given.
    bool WaitClosed(int nMilliseconds = TEST_WAIT_MS, std::string* pstrBefore = nullptr) const;

private:
    int m_hSocket = -1;
};
