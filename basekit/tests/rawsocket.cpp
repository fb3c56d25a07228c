// Plain loopback socket for tests.
#include "rawsocket.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

namespace
{
using CClock = std::chrono::steady_clock;

// The result is clamped at 0, so a passed deadline makes poll return at once instead of receiving
// a negative value, which would mean wait forever.
int MillisecondsLeft(CClock::time_point tDeadline)
{
    const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - CClock::now()).count();
    return nLeft > 0 ? static_cast<int>(nLeft) : 0;
}
}  // namespace

CRawSocket& CRawSocket::operator=(CRawSocket&& oOther) noexcept
{
    // Swapping hands this object's previous handle to oOther instead of closing it here.
    std::swap(m_hSocket, oOther.m_hSocket);
    return *this;
}

void CRawSocket::Close()
{
    // Close sets the handle to -1, so calling it again does nothing.
    if (m_hSocket >= 0)
    {
        close(m_hSocket);
        m_hSocket = -1;
    }
}

uint16_t CRawSocket::GetLocalPort() const
{
    sockaddr_in oAddress{};
    socklen_t nLength = sizeof(oAddress);
    // The result of getsockname is ignored; on failure the zeroed address yields port 0.
    getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&oAddress), &nLength);
    return ntohs(oAddress.sin_port);
}

sockaddr_in CRawSocket::Address(const std::string& strAddress, uint16_t nPort)
{
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    // If inet_aton cannot parse the text, sin_addr keeps its zero value.
    inet_aton(strAddress.c_str(), &oAddress.sin_addr);
    return oAddress;
}

// nPort is in and out: pass 0 to let the kernel choose, and on success it holds the bound port. A
// failed bind returns an empty CRawSocket and nPort is left unchanged.
CRawSocket CRawSocket::Bound(const std::string& strAddress, uint16_t& nPort, int nType)
{
    CRawSocket oSocket(socket(AF_INET, nType | SOCK_CLOEXEC, 0));
    const sockaddr_in oAddress = Address(strAddress, nPort);
    if (bind(oSocket.Get(), reinterpret_cast<const sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
    {
        return CRawSocket();
    }
    nPort = oSocket.GetLocalPort();
    return oSocket;
}

CRawSocket CRawSocket::Listening(const std::string& strAddress, uint16_t& nPort, int nBacklog)
{
    CRawSocket oSocket = Bound(strAddress, nPort);
    if (oSocket.IsOpen() && listen(oSocket.Get(), nBacklog) != 0)
    {
        oSocket.Close();
    }
    return oSocket;
}

CRawSocket CRawSocket::ListeningWithSmallBuffer(const std::string& strAddress, uint16_t& nPort)
{
    CRawSocket oSocket = Bound(strAddress, nPort);
    // The receive buffer is set before listen, and either failure closes the socket so the caller
    // sees IsOpen false.
    const int nSmall = 1;  // the kernel raises it to its least size
    if (oSocket.IsOpen() &&
        (setsockopt(oSocket.Get(), SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof(nSmall)) != 0 || listen(oSocket.Get(), 16) != 0))
    {
        oSocket.Close();
    }
    return oSocket;
}

CRawSocket CRawSocket::Connected(const std::string& strAddress, uint16_t nPort)
{
    CRawSocket oSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in oAddress = Address(strAddress, nPort);
    if (connect(oSocket.Get(), reinterpret_cast<const sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
    {
        return CRawSocket();
    }
    const int nOn = 1;
    // TCP_NODELAY sends small writes at once instead of holding them back to merge; failure here
    // is ignored.
    setsockopt(oSocket.Get(), IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
    return oSocket;
}

bool CRawSocket::WaitReadable(int nMilliseconds) const
{
    const CClock::time_point tDeadline = CClock::now() + std::chrono::milliseconds(nMilliseconds);
    for (;;)
    {
        pollfd oWait{m_hSocket, POLLIN, 0};
        // The wait restarts with the time still left when a signal interrupts it; a timeout (0) or
        // any other error returns false.
        const int nReady = poll(&oWait, 1, MillisecondsLeft(tDeadline));
        if (nReady >= 0 || errno != EINTR)
        {
            return nReady == 1;
        }
    }
}

CRawSocket CRawSocket::Accept(int nMilliseconds) const
{
    if (!WaitReadable(nMilliseconds))
    {
        return CRawSocket();
    }
    // On timeout the result is an empty socket; if accept4 fails, its -1 becomes the handle.
    return CRawSocket(accept4(m_hSocket, nullptr, nullptr, SOCK_CLOEXEC));
}

bool CRawSocket::SendAll(const std::string& strData) const
{
    size_t nDone = 0;
    while (nDone < strData.size())
    {
        // MSG_NOSIGNAL makes writing to a peer that has closed fail with an error instead of
        // raising SIGPIPE; partial sends loop until the whole string is sent.
        const ssize_t nSent = send(m_hSocket, strData.data() + nDone, strData.size() - nDone, MSG_NOSIGNAL);
        if (nSent < 0 && errno == EINTR)
        {
            continue;
        }
        if (nSent <= 0)
        {
            return false;
        }
        nDone += static_cast<size_t>(nSent);
    }
    return true;
}

// Repeated reads share one deadline and stop early on timeout or close, so the result may be
// shorter than nCount. *pbClosed reflects the last read.
std::string CRawSocket::Receive(size_t nCount, int nMilliseconds, bool* pbClosed) const
{
    std::string strResult;
    const CClock::time_point tDeadline = CClock::now() + std::chrono::milliseconds(nMilliseconds);
    while (strResult.size() < nCount)
    {
        bool bClosed = false;
        const std::string strSome = ReceiveSome(nCount - strResult.size(), MillisecondsLeft(tDeadline), &bClosed);
        if (pbClosed != nullptr)
        {
            *pbClosed = bClosed;
        }
        if (strSome.empty())
        {
            break;
        }
        strResult += strSome;
    }
    return strResult;
}

std::string CRawSocket::ReceiveSome(size_t nMax, int nMilliseconds, bool* pbClosed) const
{
    if (pbClosed != nullptr)
    {
        *pbClosed = false;
    }
    if (!WaitReadable(nMilliseconds))
    {
        return std::string();
    }
    // One read returns at most 65536 bytes, whatever nMax is.
    std::vector<char> oBuffer(std::min<size_t>(nMax, 65536));
    ssize_t nReceived = 0;
    do
    {
        nReceived = recv(m_hSocket, oBuffer.data(), oBuffer.size(), 0);
    } while (nReceived < 0 && errno == EINTR);
    if (nReceived <= 0)
    {
        if (pbClosed != nullptr)
        {
            *pbClosed = nReceived == 0 || errno == ECONNRESET;
        }
        return std::string();
    }
    return std::string(oBuffer.data(), static_cast<size_t>(nReceived));
}

// Incoming data is drained into pstrBefore until the peer closes (true) or a read ends with no
// data and no close, by deadline or error (false).
bool CRawSocket::WaitClosed(int nMilliseconds, std::string* pstrBefore) const
{
    const CClock::time_point tDeadline = CClock::now() + std::chrono::milliseconds(nMilliseconds);
    for (;;)
    {
        bool bClosed = false;
        const std::string strSome = ReceiveSome(4096, MillisecondsLeft(tDeadline), &bClosed);
        if (bClosed)
        {
            return true;
        }
        if (strSome.empty())
        {
            return false;
        }
        if (pstrBefore != nullptr)
        {
            *pstrBefore += strSome;
        }
    }
}
