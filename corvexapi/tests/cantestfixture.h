// Test support for the CAN clients: a stand-in CAN gateway port with its CAN
// state and a connected client on a loopback address of the test's own.
#pragma once

#include "corvexclientcan.h"
#include "corvexsimcan.h"
#include "gatewayfixture.h"

namespace CANTest
{
using hexbytes::Bytes;
using hexbytes::Hex;
using ::WaitUntil;
// The deadline of the CAN tests: the test support's.
constexpr uint32_t WAIT_MS = TEST_WAIT_MS;

// A reply handler that answers with fixed bytes after the return byte.
inline FCorvexSimHandler Answer(const std::string& strData, uint8_t nReturn = 0)
{
    return [strData, nReturn](const CCorvexSimRequest&, CCorvexSimReply& oReply) {
        oReply.m_nReturn = nReturn;
        oReply.m_strData = strData;
    };
}

// The gateway's CAN state goes before the gateway (it stops it).
template <class T>
class CGateway : public CGatewayFixture<T>
{
protected:
    CGateway() : CGatewayFixture<T>(CCorvexSim::DEVICE_TYPE_CAN) {}

    uint32_t ConnectionId() const { return this->m_oSim.GetConnections().at(0).m_nId; }

    CCorvexSimCAN m_oCAN{this->m_oSim};
};
}  // namespace CANTest
