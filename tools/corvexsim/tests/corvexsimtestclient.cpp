// Raw client and fixture of the stand-in gateway's tests.
#include "corvexsimtestclient.h"

#include "wirebytes.h"

namespace corvexsimtest
{
std::string Telegram(uint16_t nCommand, uint16_t nNumber, const std::string& strPayload)
{
    // The telegram's number is signed, and the cast keeps the same 16 bits.
    return CGatewayTelegram(nCommand, static_cast<int16_t>(nNumber), strPayload.data(), strPayload.size())
        .Serialize();
}

bool CTestClient::Connect(const std::string& strAddress, uint16_t nPort)
{
    // Replaces the socket with a freshly connected one, and IsOpen then tells whether the connect
    // succeeded.
    CRawSocket::operator=(CRawSocket::Connected(strAddress, nPort));
    return IsOpen();
}

std::string CTestClient::ReadFrame() const
{
    // A frame starts with a 2-byte length of the bytes that follow. A short read of either part,
    // at the deadline or on close, gives an empty string.
    const std::string strLength = Receive(2);
    if (strLength.size() < 2)
    {
        return std::string();
    }
    const size_t nRest = WireBytes::GetU16(WireBytes::Bytes(strLength));
    const std::string strRest = Receive(nRest);
    return strRest.size() < nRest ? std::string() : strLength + strRest;
}

void CSimFixture::Start(const char* pszAddress)
{
    // Port 0 lets the system pick a port. Waiting for one connection makes sure the server has
    // taken the client before a test starts.
    ASSERT_EQ(m_oSim.Start(pszAddress, 0), 0) << pszAddress;
    ASSERT_TRUE(m_oClient.Connect(pszAddress, m_oSim.GetPort()));
    ASSERT_TRUE(m_oSim.WaitForConnectionCount(1, TEST_WAIT_MS));
}

std::string CSimFixture::Ask(const std::string& strRequest)
{
    EXPECT_TRUE(m_oClient.Send(strRequest));
    return m_oClient.ReadFrame();
}
}  // namespace corvexsimtest
