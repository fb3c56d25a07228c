// Analog/digital gateway client: analog READ and the digital line forms.
#include "corvexclientad.h"

#include "corvexexchange.h"
#include "ludtracesite.h"

CCorvexClientAD::CCorvexClientAD(int32_t nTimeout) : CCorvexClient(DEVICE_AD, nTimeout) {}

CCorvexClientAD::~CCorvexClientAD()
{
    // The connection's threads must not reach a virtual of a part already gone.
    GetTCPIPConnection().Shutdown();
}

void CCorvexClientAD::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    CCorvexClient::SetName(pszName);
}

int32_t CCorvexClientAD::ReadAnalog(std::vector<uint32_t>& oValues)
{
    oValues.clear();
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "READ requested to " << GetAddressText() << LUD_FILE_LINE);
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_READ_ANALOG, nullptr, 0);
    if (oExchange.HasArrived())
    {
        // Whatever the return byte: the values are the gateway's to give.
        const size_t nCount = oExchange.GetPayloadSize() > 0 ? (oExchange.GetPayloadSize() - 1) / 4 : 0;
        oValues.reserve(nCount);
        for (size_t i = 0; i < nCount; ++i)
        {
            oValues.push_back(oExchange.GetUInt32(1 + 4 * i));
        }
    }
    return nResult;
}

int32_t CCorvexClientAD::ReadDigital(uint32_t& nInputBits, uint32_t& nOutputBits)
{
    return CCorvexClient::ReadDigital(nInputBits, nOutputBits);
}

int32_t CCorvexClientAD::ReadDigital(uint32_t& nInputBits, uint8_t& nExtra1, uint8_t& nExtra2)
{
    uint32_t nOutputBits = 0;
    const int32_t nResult = CCorvexClient::ReadDigital(nInputBits, nOutputBits);
    if (nResult == 0)
    {
        nExtra1 = static_cast<uint8_t>(nInputBits >> 8);
        nExtra2 = static_cast<uint8_t>(nInputBits >> 16);
        nInputBits &= 0xFF;
    }
    return nResult;
}

int32_t CCorvexClientAD::WriteDigital(uint32_t nOutputBits)
{
    return CCorvexClient::WriteDigital(nOutputBits);
}
