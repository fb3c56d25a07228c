// Test support for the CAN clients: a stand-in CAN gateway port and a
// connected client on a loopback address of the test's own, byte helpers,
// and polling with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../../basekit/tests/hexbytes.h"
#include "../../basekit/tests/pollwait.h"
#include "corvexclientcan.h"
#include "corvexsim.h"
#include "corvexsimcan.h"

namespace CANTest
{
using hexbytes::Bytes;
using hexbytes::Hex;

constexpr uint32_t WAIT_MS = 20000;

template <class F>
bool WaitUntil(F fnCondition, int nMilliseconds = static_cast<int>(WAIT_MS))
{
    return pollwait::WaitUntil(fnCondition, nMilliseconds);
}

// A reply handler that answers with fixed bytes after the return byte.
inline FCorvexSimHandler Answer(const std::string& strData, uint8_t nReturn = 0)
{
    return [strData, nReturn](const CCorvexSimRequest&, CCorvexSimReply& oReply) {
        oReply.m_nReturn = nReturn;
        oReply.m_strData = strData;
    };
}

// A stand-in CAN gateway port with its CAN state, and a client of type T
// connected to it. The CAN state goes before the sim (it stops the sim).
template <class T>
class CGateway : public ::testing::Test
{
protected:
    template <class... A>
    void Connect(const char* pszAddress, A... oArguments)
    {
        m_strAddress = pszAddress;
        ASSERT_EQ(m_oSim.Start(pszAddress, 0), 0);
        m_poClient = std::make_unique<T>(oArguments...);
        ASSERT_EQ(m_poClient->Connect(pszAddress, m_oSim.GetPort()), 0);
        ASSERT_TRUE(m_oSim.WaitForConnectionCount(1, WAIT_MS));
    }
    void TearDown() override
    {
        m_poClient.reset();
        m_oSim.Stop();
    }
    // The payload of the newest request with this command word.
    std::string LastPayload(uint16_t nCommand)
    {
        CCorvexSimRequest oRequest;
        const auto oRequests = m_oSim.GetLog().GetRequests(nCommand);
        return oRequests.empty() ? std::string("<none>") : oRequests.back().m_strPayload;
    }
    uint32_t ConnectionId() const { return m_oSim.GetConnections().at(0).m_nId; }

    std::string m_strAddress;
    CCorvexSim m_oSim{CCorvexSim::DEVICE_TYPE_CAN};
    CCorvexSimCAN m_oCAN{m_oSim};
    std::unique_ptr<T> m_poClient;
};
}  // namespace CANTest
