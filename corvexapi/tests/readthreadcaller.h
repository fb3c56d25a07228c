// Test aid: a client of any kind that runs a call of the test's in its own
// read thread, at the next indication, as a callback of the client does.
#pragma once

#include <cstdint>

#include "corvexsim.h"
#include "handedcall.h"

template <class TClient>
class CReadThreadCaller : public TClient
{
public:
    using FCall = typename CHandedCall<TClient&>::FCall;

    using TClient::TClient;
    ~CReadThreadCaller() override { this->GetTCPIPConnection().Shutdown(); }

    // Runs fnCall at the next indication, which the gateway sends now, and
    // waits for it: false when it did not end within nWaitMs. Its result
    // and duration go to nResult and nMilliseconds.
    bool CallInReadThread(CCorvexSim& oSim, FCall fnCall, int32_t& nResult, int64_t& nMilliseconds,
                          uint32_t nWaitMs)
    {
        m_oCall.Set(std::move(fnCall));
        const char acPayload[] = {0x23, 0x01, 0, 0, 0, 0x11};
        oSim.SendIndication(oSim.GetConnections().at(0).m_nId, 0x0203, acPayload, sizeof(acPayload));
        return m_oCall.Wait(nResult, nMilliseconds, nWaitMs);
    }

protected:
    bool OnIndication(CGatewayTelegram*) override
    {
        m_oCall.Run(*this);
        return false;
    }

private:
    CHandedCall<TClient&> m_oCall;
};
