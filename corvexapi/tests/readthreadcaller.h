// Test aid: a client of any kind that runs a call of the test's in its own
// read thread, at the next indication, as a callback of the client does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "corvexsim.h"

template <class TClient>
class CReadThreadCaller : public TClient
{
public:
    using FCall = std::function<int32_t(TClient&)>;

    using TClient::TClient;
    ~CReadThreadCaller() override { this->GetTCPIPConnection().Shutdown(); }

    // Runs fnCall at the next indication, which the gateway sends now, and
    // waits for it: false when it did not end within nWaitMs. Its result
    // and duration go to nResult and nMilliseconds.
    bool CallInReadThread(CCorvexSim& oSim, FCall fnCall, int32_t& nResult, int64_t& nMilliseconds,
                          uint32_t nWaitMs)
    {
        {
            std::lock_guard<std::mutex> oGuard(m_oMutex);
            m_fnCall = std::move(fnCall);
            m_bDone = false;
        }
        const char acPayload[] = {0x23, 0x01, 0, 0, 0, 0x11};
        oSim.SendIndication(oSim.GetConnections().at(0).m_nId, 0x0203, acPayload, sizeof(acPayload));
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        if (!m_oDone.wait_for(oGuard, std::chrono::milliseconds(nWaitMs), [this] { return m_bDone; }))
        {
            return false;
        }
        nResult = m_nResult;
        nMilliseconds = m_nMilliseconds;
        return true;
    }

protected:
    bool OnIndication(CGatewayTelegram*) override
    {
        FCall fnCall;
        {
            std::lock_guard<std::mutex> oGuard(m_oMutex);
            fnCall = std::move(m_fnCall);
            m_fnCall = nullptr;
        }
        if (fnCall)
        {
            const auto oStart = std::chrono::steady_clock::now();
            const int32_t nResult = fnCall(*this);
            const auto nMilliseconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - oStart);
            std::lock_guard<std::mutex> oGuard(m_oMutex);
            m_nResult = nResult;
            m_nMilliseconds = nMilliseconds.count();
            m_bDone = true;
            m_oDone.notify_all();
        }
        return false;
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oDone;
    FCall m_fnCall;
    bool m_bDone = false;
    int32_t m_nResult = 0;
    int64_t m_nMilliseconds = 0;
};
