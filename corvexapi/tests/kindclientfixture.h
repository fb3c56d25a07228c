// Test helpers for the device-kind clients: a stand-in gateway of the kind
// with its scripted replies, a connected client, the requests it sent, and
// the trace lines it wrote (through a capturing trace server).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "../../basekit/tests/hexbytes.h"
#include "../../basekit/tests/capturetraceserver.h"
#include "corvexsim.h"
#include "corvexsimkinds.h"

namespace kindtest
{
using hexbytes::Bytes;
using hexbytes::Hex;

// Generous: a passing test never waits for it.
constexpr uint32_t WAIT_MS = 20000;

// A reply of the stand-in gateway: return byte and data, in hexadecimal.
inline CCorvexSimReply Reply(const char* pszHex)
{
    const std::string strBytes = Bytes(pszHex);
    return CCorvexSimKinds::MakeReply(static_cast<uint8_t>(strBytes.at(0)), strBytes.substr(1));
}

// The start of strLine as long as strExpected (a line with a source tail
// is compared up to its line number).
inline std::string Head(const std::string& strLine, const std::string& strExpected)
{
    return strLine.substr(0, strExpected.size());
}

// A fault for the next request only.
inline CCorvexSimFault Once(CCorvexSimFault oFault)
{
    oFault.m_nTimes = 1;
    return oFault;
}

// One gateway of the client's kind on the test's address and one connected
// client of TClient; the client's traces go to a capturing server.
template <class TClient>
class CKindFixture : public ::testing::Test
{
protected:
    CKindFixture(int32_t nDeviceType, const char* pszAddress)
        : m_oSim(nDeviceType), m_oKinds(m_oSim), m_strAddress(pszAddress)
    {
    }

    void SetUp() override
    {
        m_oTraces.SetMask(0x3F);
        m_poPublished = std::make_unique<CPublishedServer>(m_oTraces);
        ASSERT_EQ(m_oSim.Start(m_strAddress, 0), 0);
        ConnectClient(5000);
    }

    // A new client with this time-out in place of the old one.
    void ConnectClient(int32_t nTimeout)
    {
        m_poClient.reset();
        ASSERT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
        m_poClient = std::make_unique<TClient>(nTimeout);
        ASSERT_EQ(m_poClient->Connect(m_strAddress, m_oSim.GetPort()), 0);
        ASSERT_TRUE(m_oSim.WaitForConnectionCount(1, WAIT_MS));
    }

    void TearDown() override
    {
        m_poClient.reset();
        m_oSim.Stop();
        m_poPublished.reset();
    }

    // The next request of nCommand after the last one taken; its payload.
    // Empty and a failure when none came.
    std::string NextPayload(uint16_t nCommand)
    {
        CCorvexSimRequest oRequest;
        if (!m_oSim.GetLog().WaitForCommand(nCommand, WAIT_MS, &oRequest, m_nNextIndex))
        {
            ADD_FAILURE() << "no request 0x" << std::hex << nCommand;
            return std::string();
        }
        m_nNextIndex = oRequest.m_nIndex + 1;
        return oRequest.m_strPayload;
    }

    // Requests logged so far (the log lags the answer by a moment, so a
    // test that expects none asks after a later request came).
    uint64_t RequestCount() const { return m_oSim.GetLog().GetCount(); }

    // The first trace line that starts with strStart, waiting for it; empty
    // and a failure when none came.
    std::string TraceLine(const std::string& strStart)
    {
        const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (std::chrono::steady_clock::now() < oDeadline)
        {
            for (const auto& oLine : m_oTraces.Lines())
            {
                if (oLine.m_strText.compare(0, strStart.size(), strStart) == 0)
                {
                    return oLine.m_strText;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "no trace line starting with " << strStart;
        return std::string();
    }

    // The source tail of a file: "\tFile <name> Line ".
    static std::string Tail(const char* pszFile) { return std::string("\tFile ") + pszFile + " Line "; }

    CCaptureTraceServer m_oTraces;
    std::unique_ptr<CPublishedServer> m_poPublished;
    CCorvexSim m_oSim;
    CCorvexSimKinds m_oKinds;
    std::string m_strAddress;
    std::unique_ptr<TClient> m_poClient;
    uint64_t m_nNextIndex = 0;
};
}  // namespace kindtest
