// Arbitrary bytes from a gateway, cut into arbitrary blocks, through the
// client's receive path: length-prefix framing, telegram parsing, the
// confirmation table and the indication hand-over.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "corvexclient.h"

namespace
{
class CFuzzClient : public CCorvexClient
{
public:
    CFuzzClient() : CCorvexClient(DEVICE_CAN, 0) {}
    ~CFuzzClient() override { GetTCPIPConnection().Shutdown(); }

    size_t m_nIndicationBytes = 0;

protected:
    bool OnIndication(CGatewayTelegram* poTelegram) override
    {
        m_nIndicationBytes += poTelegram->GetPayload().size();
        if (poTelegram->IsConfirmation() || !poTelegram->IsValid())
        {
            __builtin_trap();  // only valid indications may get here
        }
        return false;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static CFuzzClient* s_poClient = new CFuzzClient;
    FuzzedDataProvider oInput(pData, nSize);
    // A fresh receive buffer for each input; the client's table is emptied by taking.
    s_poClient->GetTCPIPConnection().ClearReceiveBuffer();
    while (oInput.remaining_bytes() > 0)
    {
        const size_t nBlock = oInput.ConsumeIntegralInRange<size_t>(1, 300);
        const std::string strBlock = oInput.ConsumeBytesAsString(nBlock);
        if (!s_poClient->GetTCPIPConnection().DeliverReceived(strBlock.data(), static_cast<uint32_t>(strBlock.size())))
        {
            break;
        }
    }
    s_poClient->PurgeConfirmations();  // time-out 0: everything stored is old
    for (uint32_t nNumber = 0; nNumber <= 0xFFFF && s_poClient->GetConfirmationCount() > 0; ++nNumber)
    {
        delete s_poClient->TakeConfirmation(static_cast<uint16_t>(nNumber));
    }
    return 0;
}
