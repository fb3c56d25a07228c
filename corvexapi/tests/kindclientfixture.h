// Test helpers for the device-kind clients: a stand-in gateway of the kind
// with its scripted replies, a connected client, the requests it sent, and
// the trace lines it wrote (through a capturing trace server).
#pragma once

#include <cstdint>
#include <string>

#include "capturetraceserver.h"
#include "corvexsimkinds.h"
#include "gatewayfixture.h"

namespace kindtest
{
using hexbytes::Bytes;
using hexbytes::Hex;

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
class CKindFixture : public CGatewayFixture<TClient>
{
protected:
    CKindFixture(int32_t nDeviceType, const char* pszAddress)
        : CGatewayFixture<TClient>(nDeviceType), m_pszAddress(pszAddress)
    {
    }

    void SetUp() override { this->Connect(m_pszAddress, 5000); }

    // A new client with this time-out in place of the old one.
    void ConnectClient(int32_t nTimeout) { this->Reconnect(nTimeout); }

    // The first trace line that starts with strStart, waiting for it; empty
    // and a failure when none came.
    std::string TraceLine(const std::string& strStart)
    {
        const std::string strLine = m_oTraces.WaitForText(strStart).m_strText;
        if (strLine.empty())
        {
            ADD_FAILURE() << "no trace line starting with " << strStart;
        }
        return strLine;
    }

    // The source tail of a file: "\tFile <name> Line ".
    static std::string Tail(const char* pszFile) { return std::string("\tFile ") + pszFile + " Line "; }

    CTraceCapture m_oTraces;
    CCorvexSimKinds m_oKinds{this->m_oSim};

private:
    const char* m_pszAddress;
};
}  // namespace kindtest
