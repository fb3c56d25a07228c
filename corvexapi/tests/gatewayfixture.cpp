// Requests the stand-in gateway received, for the client tests.
#include "gatewayfixture.h"

namespace gatewaytest
{
std::string LastPayload(const CCorvexSim& oSim, uint16_t nCommand)
{
    const auto oRequests = oSim.GetLog().GetRequests(nCommand);
    return oRequests.empty() ? std::string("<none>") : oRequests.back().m_strPayload;
}

std::string NextPayload(const CCorvexSim& oSim, uint16_t nCommand, uint64_t& nIndex)
{
    CCorvexSimRequest oRequest;
    // Searches from nIndex, waiting up to TEST_WAIT_MS.
    if (!oSim.GetLog().WaitForCommand(nCommand, TEST_WAIT_MS, &oRequest, nIndex))
    {
        ADD_FAILURE() << "no request 0x" << std::hex << nCommand;
        return std::string();
    }
    // Moving past the found entry's own index lets repeated calls step through the requests in
    // order.
    nIndex = oRequest.m_nIndex + 1;
    return oRequest.m_strPayload;
}
}  // namespace gatewaytest
