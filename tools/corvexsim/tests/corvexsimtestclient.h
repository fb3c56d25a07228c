// Test aids of the stand-in gateway's tests: a raw-socket client that reads
// whole frames with deadlines, telegram bytes, and a fixture with a gateway
// and one connected client.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "corvexsim.h"
#include "gatewaytelegram.h"
#include "hexbytes.h"
#include "rawsocket.h"
#include "waituntil.h"

namespace corvexsimtest
{
using hexbytes::Bytes;
using hexbytes::Hex;

// The serialised telegram.
std::string Telegram(uint16_t nCommand, uint16_t nNumber, const std::string& strPayload = std::string());

class CTestClient : public CRawSocket
{
public:
    bool Connect(const std::string& strAddress, uint16_t nPort);
    bool Send(const std::string& strBytes) const { return SendAll(strBytes); }
    // Until nCount bytes arrived, the peer closed or the deadline passed.
    std::string Read(size_t nCount) const { return Receive(nCount); }
    // One whole frame by its length field, or empty at the deadline.
    std::string ReadFrame() const;
    // One receive of whatever has arrived.
    std::string ReadSome() const { return ReceiveSome(65536); }
};

// A stand-in gateway on the test's address and one raw client connected to it.
class CSimFixture : public ::testing::Test
{
protected:
    explicit CSimFixture(int32_t nDeviceType = CCorvexSim::DEVICE_TYPE_CAN) : m_oSim(nDeviceType) {}

    void Start(const char* pszAddress);
    // Sends a request and returns the first frame that comes back.
    std::string Ask(const std::string& strRequest);

    CCorvexSim m_oSim;
    CTestClient m_oClient;
};
}  // namespace corvexsimtest
