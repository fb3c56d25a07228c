// A gateway port that stops reading, for the clients' send tests.
#include "stalledgateway.h"

#include "gatewaytelegram.h"

bool CStalledGateway::Start(const std::string& strAddress, uint16_t nPort, int nAnswered)
{
    // The port is kept as passed; GetPort reports this member.
    m_nPort = nPort;
    m_oListener = CRawSocket::ListeningWithSmallBuffer(strAddress, m_nPort);
    if (!m_oListener.IsOpen())
    {
        return false;
    }
    // Serve runs on its own thread and is started only once the listener is open, so a failed
    // Start leaves nothing for Close to join.
    m_oThread = std::thread([this, nAnswered] { Serve(nAnswered); });
    return true;
}

void CStalledGateway::Serve(int nAnswered)
{
    m_oClient = m_oListener.Accept();
    // After nAnswered answers the thread ends without reading again, but the client socket stays
    // open, so later requests pile up unread.
    while (m_oClient.IsOpen() && m_nAnswered.load() < nAnswered)
    {
        const std::string strLength = m_oClient.Receive(2);
        if (strLength.size() != 2)
        {
            return;
        }
        // Little-endian length prefix: bytes 0x05 0x00 give 5, so the whole frame is 7 bytes.
        const size_t nLength = static_cast<uint8_t>(strLength[0]) | (size_t(static_cast<uint8_t>(strLength[1])) << 8);
        const std::string strFrame = strLength + m_oClient.Receive(nLength);
        const CGatewayTelegram oRequest(strFrame.data(), strFrame.size());
        const char cOK = 0;
        const CGatewayTelegram oAnswer(static_cast<uint16_t>(oRequest.GetCommand() | CGatewayTelegram::CONFIRMATION_BIT),
                                       oRequest.GetNumber(), &cOK, 1);
        // A short read means the peer closed, and the thread stops serving.
        if (strFrame.size() != nLength + 2 || !m_oClient.SendAll(oAnswer.Serialize()))
        {
            return;
        }
        m_nAnswered.fetch_add(1);
    }
}

void CStalledGateway::Close()
{
    // The join comes first, so m_oClient is closed only after Serve no longer uses it.
    if (m_oThread.joinable())
    {
        m_oThread.join();
    }
    m_oClient.Close();
    m_oListener.Close();
}
