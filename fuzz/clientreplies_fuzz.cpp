// Arbitrary confirmations through the reply handling of the analog/digital,
// flash programmer, SPI and I2C clients, without sockets: a client's send
// answers each request at once with a confirmation built from the input
// (usually its own word and number, a payload of any length, now and then a
// wrong check byte, word or number), fed to the client's receive path.
// Buffers are exactly as large as the caller says, so any read or write
// beyond them is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvexclientad.h"
#include "corvexclienti2c.h"
#include "corvexclientrenesas.h"
#include "corvexclientspi.h"

namespace
{
// Input of the current run. SendTelegram draws each answer from it, and it is set only while
// LLVMFuzzerTestOneInput runs.
FuzzedDataProvider* g_poInput = nullptr;

// The answering client: time-out 0, so a request never waits.
template <class TClient>
class CAnswering : public TClient
{
public:
    CAnswering() : TClient(0) {}
    ~CAnswering() override { this->GetTCPIPConnection().Shutdown(); }

    // Replaces the socket send: the answer is built and fed to OnReceive before the request call
    // returns, so the client meets its confirmation as if it had already arrived.
    int32_t SendTelegram(const CGatewayTelegram& oRequest) override
    {
        FuzzedDataProvider& oInput = *g_poInput;
        // 1 spoils the word, 2 the number, 3 fails the send, and 4 flips the check byte. The other
        // 252 values, 0 among them, give a proper confirmation.
        const uint8_t nSpoil = oInput.ConsumeIntegral<uint8_t>();
        uint16_t nCommand = static_cast<uint16_t>(oRequest.GetCommand() | CGatewayTelegram::CONFIRMATION_BIT);
        int16_t nNumber = oRequest.GetNumber();
        if (nSpoil == 1)
        {
            nCommand = oInput.ConsumeIntegral<uint16_t>();
        }
        else if (nSpoil == 2)
        {
            nNumber = oInput.ConsumeIntegral<int16_t>();
        }
        else if (nSpoil == 3)
        {
            // The drawn value may be 0, which reports a successful send that never gets an answer.
            return oInput.ConsumeIntegral<int32_t>();  // the send itself fails
        }
        // Up to 600 bytes, fewer when the input runs short, so an answer can exceed the 300-byte
        // buffers the callers pass.
        const std::string strPayload = oInput.ConsumeBytesAsString(oInput.ConsumeIntegralInRange<size_t>(0, 600));
        std::string strFrame = CGatewayTelegram(nCommand, nNumber, strPayload.data(), strPayload.size()).Serialize();
        if (nSpoil == 4)
        {
            // The last byte is the check byte; XOR with a non-zero constant always changes it, so
            // the check fails.
            strFrame.back() = static_cast<char>(strFrame.back() ^ 0x5A);
        }
        this->OnReceive(strFrame.data(), static_cast<uint32_t>(strFrame.size()));
        return 0;
    }
};

// Traps instead of returning, so the fuzzer keeps the input that broke the rule.
void Check(bool bHolds)
{
    if (!bHolds)
    {
        __builtin_trap();
    }
}

std::vector<uint8_t> Buffer(FuzzedDataProvider& oInput, size_t nMax)
{
    // Exactly the drawn size, filled with 0xEE. A size of 0 gives an empty vector for the client
    // to handle.
    return std::vector<uint8_t>(oInput.ConsumeIntegralInRange<size_t>(0, nMax), 0xEE);
}

void DriveAD(CAnswering<CCorvexClientAD>& oClient, FuzzedDataProvider& oInput)
{
    if (oInput.ConsumeBool())
    {
        // Starts with three entries; the check bounds how far the answer may grow the vector.
        std::vector<uint32_t> oValues(3, 1);
        oClient.ReadAnalog(oValues);
        Check(oValues.size() <= 150);
    }
    else
    {
        uint32_t nInputs = oInput.ConsumeIntegral<uint32_t>();
        uint8_t nExtra1 = 0, nExtra2 = 0;
        // nInputs starts as any 32-bit value, so only on success does it have to fit in a byte.
        if (oClient.ReadDigital(nInputs, nExtra1, nExtra2) == 0)
        {
            Check(nInputs <= 0xFF);
        }
    }
}

void DriveRenesas(CAnswering<CCorvexClientRenesas>& oClient, FuzzedDataProvider& oInput)
{
    std::vector<uint8_t> oBuffer = Buffer(oInput, 300);
    const uint32_t nSize = static_cast<uint32_t>(oBuffer.size());
    switch (oInput.ConsumeIntegralInRange<int>(0, 3))
    {
    case 0:
    {
        // Starting at 77, a buffer under 77 bytes also fails the check if ReadPage leaves nCount
        // unset.
        uint32_t nCount = 77;
        oClient.ReadPage(oInput.ConsumeIntegral<uint16_t>(), oBuffer.data(), nSize, nCount);
        Check(nCount <= nSize);
        break;
    }
    case 1:
        oClient.GetVersion(oBuffer.data(), nSize);
        break;
    case 2:
    {
        uint16_t nValue = 0;
        oClient.VerifyCheck(oInput.ConsumeIntegral<uint16_t>(), oInput.ConsumeIntegral<uint16_t>(), nValue);
        break;
    }
    default:
        // The length never exceeds the buffer, so WritePage may read all of it.
        oClient.WritePage(1, oBuffer.data(), oInput.ConsumeIntegralInRange<uint32_t>(0, nSize));
        break;
    }
}

void DriveSPI(CAnswering<CCorvexClientSPI>& oClient, FuzzedDataProvider& oInput)
{
    std::vector<uint8_t> oBuffer = Buffer(oInput, 300);
    const uint32_t nSize = static_cast<uint32_t>(oBuffer.size());
    const std::string strData = oInput.ConsumeBytesAsString(oInput.ConsumeIntegralInRange<size_t>(0, 40));
    const uint8_t* pData = reinterpret_cast<const uint8_t*>(strData.data());
    switch (oInput.ConsumeIntegralInRange<int>(0, 3))
    {
    case 0:
    {
        uint32_t nBaud = 0;
        uint8_t nLevel = 0, nAux = 0, nClock = 0;
        oClient.GetGlobals(nBaud, nLevel, nAux, nClock);
        break;
    }
    case 1:
        oClient.DataRequest(pData, static_cast<uint32_t>(strData.size()), oBuffer.data(), nSize);
        break;
    case 2:
        // Half the time the output pointer is null while nSize may be non-zero.
        oClient.SequenceRequest(pData, static_cast<uint16_t>(strData.size()), oInput.ConsumeBool() ? oBuffer.data() : nullptr,
                                nSize);
        break;
    default:
    {
        uint16_t nNumber = 0;
        // Waits only when the send succeeded, for the number that send returned.
        if (oClient.SendSequenceRequest(pData, static_cast<uint16_t>(strData.size()), &nNumber) == 0)
        {
            oClient.WaitSequenceConfirmation(nNumber, oBuffer.data(), nSize);
        }
        break;
    }
    }
}

void DriveI2C(CAnswering<CCorvexClientI2C>& oClient, FuzzedDataProvider& oInput)
{
    std::vector<uint8_t> oBuffer = Buffer(oInput, 300);
    // The buffer is at most 300 bytes, so its size fits in 16 bits.
    const uint16_t nLength = static_cast<uint16_t>(oBuffer.size());
    uint16_t nCount = 77;
    uint16_t nValue = 0;
    switch (oInput.ConsumeIntegralInRange<int>(0, 6))
    {
    case 0:
    {
        uint32_t nBaud = 0;
        oClient.GetGlobals(nBaud);
        break;
    }
    case 1:
        // Reset to 0, so the check tests what Read writes.
        nCount = 0;
        oClient.Read(0xA1, oBuffer.data(), nLength, nCount);
        Check(nCount <= nLength);
        break;
    case 2:
        oClient.Write(0xA0, oBuffer.data(), nLength, oInput.ConsumeBool() ? &nValue : nullptr);
        break;
    case 3:
        nCount = 0;
        oClient.ReadEEPROM(oInput.ConsumeIntegral<uint16_t>(), oInput.ConsumeIntegral<uint32_t>(),
                           oInput.ConsumeIntegral<uint32_t>(), oBuffer.data(), nLength, nCount);
        Check(nCount <= nLength);
        break;
    case 4:
    {
        uint8_t nByte = 0;
        oClient.RawGet(oInput.ConsumeIntegral<uint8_t>(), nByte);
        break;
    }
    case 5:
        nCount = 0;
        // One buffer serves as both the data sent and the receive buffer.
        oClient.Sequence(oBuffer.data(), nLength, oBuffer.data(), nLength, nCount, &nValue);
        Check(nCount <= nLength);
        break;
    default:
    {
        // Up to four items of any direction, each with a buffer of exactly its count.
        std::vector<std::vector<uint8_t>> oData;
        std::vector<CCorvexClientI2C::CSequenceItem> oItems;
        const size_t nItems = oInput.ConsumeIntegralInRange<size_t>(0, 4);
        // Room for all items up front, so oData does not reallocate while pointers into its
        // elements are held.
        oData.reserve(nItems);
        for (size_t i = 0; i < nItems; ++i)
        {
            oData.push_back(Buffer(oInput, 40));
            CCorvexClientI2C::CSequenceItem oItem;
            oItem.m_nSlaveAddress = oInput.ConsumeIntegral<uint16_t>();
            oItem.m_nCount = static_cast<uint16_t>(oData.back().size());
            oItem.m_pData = oData.back().data();
            oItems.push_back(oItem);
        }
        // With zero items the array is empty and its pointer may be null.
        oClient.SequenceItems(oItems.data(), oItems.size(), &nValue);
        break;
    }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Created once and never deleted, so state left by one input carries into the next.
    static auto* s_poAD = new CAnswering<CCorvexClientAD>;
    static auto* s_poRenesas = new CAnswering<CCorvexClientRenesas>;
    static auto* s_poSPI = new CAnswering<CCorvexClientSPI>;
    static auto* s_poI2C = new CAnswering<CCorvexClientI2C>;
    FuzzedDataProvider oInput(pData, nSize);
    // Must be set before any Drive call, since each send reads it; it is cleared afterwards so no
    // pointer to the finished provider remains.
    g_poInput = &oInput;
    while (oInput.remaining_bytes() > 0)
    {
        // Each pass consumes at least this selector byte, so the loop ends.
        switch (oInput.ConsumeIntegralInRange<int>(0, 3))
        {
        case 0:
            DriveAD(*s_poAD, oInput);
            break;
        case 1:
            DriveRenesas(*s_poRenesas, oInput);
            break;
        case 2:
            DriveSPI(*s_poSPI, oInput);
            break;
        default:
            DriveI2C(*s_poI2C, oInput);
            break;
        }
    }
    g_poInput = nullptr;
    return 0;
}
