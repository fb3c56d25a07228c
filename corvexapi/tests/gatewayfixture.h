// Test aid of the client tests: one stand-in gateway port of a device type
// on the test's own loopback address and one client connected to it, and
// the requests the gateway received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "corvexsim.h"
#include "hexbytes.h"
#include "waituntil.h"

namespace gatewaytest
{
using hexbytes::Bytes;
using hexbytes::Hex;

// The payload of the newest request with this command word, "<none>" when none came.
std::string LastPayload(const CCorvexSim& oSim, uint16_t nCommand);
// The payload of the first request of nCommand at or after nIndex, waiting
// for it; nIndex moves past it. Empty and a test failure when none came.
std::string NextPayload(const CCorvexSim& oSim, uint16_t nCommand, uint64_t& nIndex);
}  // namespace gatewaytest

template <class TClient>
class CGatewayFixture : public ::testing::Test
{
protected:
    explicit CGatewayFixture(int32_t nDeviceType) : m_oSim(nDeviceType) {}

    // Starts the gateway on pszAddress and connects a client made from oArguments.
    template <class... A>
    void Connect(const char* pszAddress, A... oArguments)
    {
        m_strAddress = pszAddress;
        ASSERT_EQ(m_oSim.Start(pszAddress, 0), 0) << pszAddress;
        Reconnect(oArguments...);
    }

    // A new client made from oArguments in place of the old one.
    template <class... A>
    void Reconnect(A... oArguments)
    {
        m_poClient.reset();
        ASSERT_TRUE(m_oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
        m_poClient = std::make_unique<TClient>(oArguments...);
        ASSERT_EQ(m_poClient->Connect(m_strAddress, m_oSim.GetPort()), 0);
        ASSERT_TRUE(m_oSim.WaitForConnectionCount(1, TEST_WAIT_MS));
    }

    void TearDown() override
    {
        m_poClient.reset();
        m_oSim.Stop();
    }

    std::string LastPayload(uint16_t nCommand) const { return gatewaytest::LastPayload(m_oSim, nCommand); }
    // The next request of nCommand after the last one taken; its payload.
    std::string NextPayload(uint16_t nCommand) { return gatewaytest::NextPayload(m_oSim, nCommand, m_nNextIndex); }
    // Requests logged so far (the log lags the answer by a moment, so a
    // test that expects none asks after a later request came).
    uint64_t RequestCount() const { return m_oSim.GetLog().GetCount(); }
    uint16_t Word(uint8_t nBase) const { return m_oSim.GetCommandWord(nBase); }

    CCorvexSim m_oSim;
    std::string m_strAddress;
    std::unique_ptr<TClient> m_poClient;
    uint64_t m_nNextIndex = 0;
};
