// Fuzz target for a connection's receive path: arbitrary indications (data,
// CANopen, unknown words, wrong check bytes) and arbitrary raw streams go
// through the connection object's client into its window lines, with every
// n-th and the time difference chosen by the input.
//
// Notes: the line sink reads every byte of every line, so that ASan reports
// a line that reaches past its text, and aborts on an empty or overlong
// line. The connection is never connected; its client's receive path is
// driven directly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "candevice.h"
#include "gatewaytelegram.h"
#include "messagelinesink.h"

namespace
{
volatile uint32_t g_nSink = 0;

void Require(bool bCondition)
{
    if (!bCondition)
    {
        std::abort();
    }
}

class CTouchingSink : public CMessageLineSink
{
public:
    void AddLine(const char* pszText, size_t nLength, FX::FXColor, int32_t) override
    {
        // A printed frame with its text, or a CANopen line of at most 255 data bytes.
        Require(pszText != nullptr && nLength > 0 && nLength < 2048);
        uint32_t nSum = 0;
        for (size_t i = 0; i < nLength; ++i)
        {
            nSum += static_cast<uint8_t>(pszText[i]);
        }
        g_nSink = g_nSink + nSum;
    }
    void PostScriptError(const char*) override {}
};

CCANDevice& Device()
{
    static CTouchingSink s_oSink;
    static CCANDevice* s_poDevice = [] {
        CCANDevice* poDevice = new CCANDevice;
        poDevice->SetWindow(&s_oSink);
        return poDevice;
    }();
    return *s_poDevice;
}

const uint16_t kCommands[] = {0x203, 0x264, 0x266, 0x267, 0x26C, 0x26D, 0x205, 0x7FFF};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2)
    {
        return 0;
    }
    CCANDevice& oDevice = Device();
    const uint8_t nMode = pData[0];
    oDevice.SetWindowSettings(100, static_cast<uint16_t>(nMode & 0x03), false, false, false, "",
                              (nMode & 0x04) != 0, false);
    CLudTCPIPBase& oConnection = oDevice.GetClient()->GetTCPIPConnection();
    oConnection.ClearReceiveBuffer();
    if ((nMode & 0x80) != 0)
    {
        // Raw bytes from the gateway: framing, parsing, indications.
        oConnection.DeliverReceived(reinterpret_cast<const char*>(pData + 1), static_cast<uint32_t>(nSize - 1));
        return 0;
    }
    // One indication under a chosen word, its check byte spoiled on request.
    const uint16_t nCommand = kCommands[pData[1] % (sizeof(kCommands) / sizeof(kCommands[0]))];
    const CGatewayTelegram oTelegram(nCommand, 1, pData + 2, nSize - 2);
    std::string strFrame;
    if (!oTelegram.Serialize(strFrame))
    {
        return 0;
    }
    if ((nMode & 0x08) != 0)
    {
        strFrame.back() = static_cast<char>(strFrame.back() ^ 0x01);
    }
    oConnection.DeliverReceived(strFrame.data(), static_cast<uint32_t>(strFrame.size()));
    return 0;
}
