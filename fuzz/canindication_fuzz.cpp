// Fuzz target for the CAN indication decoding: arbitrary payloads under the
// CAN and CANopen indication words (and arbitrary raw frames) go through the
// receive path of the callback CAN client, and the data indication's payload
// becomes a CAN frame record that prints its line.
//
// Notes: the callbacks read every byte they are given, so that ASan reports
// any pointer past the received payload, and abort on a length beyond the
// layout's bound. The client is never connected; its connection's receive
// path is driven directly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "canframe.h"
#include "corvexclientcandll.h"
#include "gatewaytelegram.h"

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

void Touch(const uint8_t* pData, size_t nLength)
{
    Require(pData != nullptr);
    uint32_t nSum = 0;
    for (size_t i = 0; i < nLength; ++i)
    {
        nSum += pData[i];
    }
    g_nSink = g_nSink + nSum;
}

void OnData(uint32_t, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t)
{
    Require(nLength >= 0 && nLength <= 8 && nFlags >= 0 && nFlags <= 0xFF);
    Touch(pData, static_cast<size_t>(nLength));
}

void OnDataEx(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle, int32_t,
              int32_t)
{
    OnData(nIdentifier, pData, nLength, nFlags, nHandle);
}

void OnPDO(uint8_t, uint8_t, uint8_t nLength, const uint8_t* pData, int32_t, int32_t nSeconds, int32_t nMicroseconds)
{
    Require(nLength <= 8 && nSeconds == 0 && nMicroseconds == 0);
    Touch(pData, nLength);
}

void OnSYNC(uint8_t, int32_t, int32_t nSeconds, int32_t nMicroseconds)
{
    Require(nSeconds == 0 && nMicroseconds == 0);
}

void OnEMCY(uint8_t, uint16_t, uint8_t, const uint8_t* pDescription, int32_t, int32_t, int32_t)
{
    Touch(pDescription, 5);
}

void OnGUARD(uint8_t, uint8_t, int32_t, int32_t, int32_t) {}

void OnUndefined(uint32_t, uint8_t, uint8_t, uint8_t nLength, const uint8_t* pData, int32_t, int32_t, int32_t)
{
    Require(nLength <= 8);
    Touch(pData, nLength);
}

class CFuzzClient : public CCorvexClientCANDll
{
public:
    // Time-out 0: a purge drops every stored confirmation.
    CFuzzClient() : CCorvexClientCANDll(1, 0) {}
};

CFuzzClient& Client()
{
    static CFuzzClient* s_poClient = [] {
        CFuzzClient* poClient = new CFuzzClient;
        poClient->SetCANopenCallbacks(OnPDO, OnSYNC, OnEMCY, OnGUARD, OnUndefined);
        return poClient;
    }();
    return *s_poClient;
}

void PrintFrame(const uint8_t* pPayload, size_t nSize, bool bShowDiff)
{
    if (nSize < CCorvexClientCAN::DATA_HEADER_SIZE)
    {
        return;
    }
    const uint32_t nIdentifier =
        uint32_t(pPayload[0]) | (uint32_t(pPayload[1]) << 8) | (uint32_t(pPayload[2]) << 16) | (uint32_t(pPayload[3]) << 24);
    CCANFrame oFrame(static_cast<int32_t>(nIdentifier), pPayload + 5, static_cast<uint32_t>(nSize - 5), pPayload[4],
                     true, bShowDiff);
    Require(oFrame.GetLength() >= 0 && oFrame.GetLength() <= CCANFrame::MAX_DATA);
    CLudLocalTime oPrevious = CLudLocalTime::Now();
    oFrame.UpdateTimeDiff(oPrevious);
    char acLine[CCANFrame::MAX_LINE_LENGTH + 1];
    const size_t nLength = oFrame.Format(acLine, sizeof(acLine));
    Require(nLength < sizeof(acLine));
    std::ostringstream oText;
    oText << oFrame;
    Require(oText.str() == std::string(acLine, nLength));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
    {
        return 0;
    }
    CFuzzClient& oClient = Client();
    const uint8_t nMode = pData[0];
    if ((nMode & 0x80) != 0)
    {
        oClient.SetDataCallbackEx(OnDataEx);
    }
    else
    {
        oClient.SetDataCallback(OnData);
    }
    const uint8_t* pRest = pData + 1;
    const size_t nRest = nSize - 1;

    if ((nMode & 0x07) == 7)
    {
        // Raw bytes from the gateway: framing, parsing, confirmations, indications.
        oClient.GetTCPIPConnection().ClearReceiveBuffer();
        oClient.GetTCPIPConnection().DeliverReceived(reinterpret_cast<const char*>(pRest),
                                                     static_cast<uint32_t>(nRest));
        oClient.PurgeConfirmations();
        return 0;
    }

    static const uint16_t kCommands[] = {0x203, 0x264, 0x266, 0x267, 0x26C, 0x26D, 0x270};
    const uint16_t nCommand = kCommands[(nMode & 0x07) % 7];
    const size_t nPayload = nRest < CGatewayTelegram::MAX_PAYLOAD_SIZE ? nRest : CGatewayTelegram::MAX_PAYLOAD_SIZE;
    const CGatewayTelegram oTelegram(nCommand, 1, pRest, nPayload);
    const std::string strFrame = oTelegram.Serialize();
    oClient.GetTCPIPConnection().ClearReceiveBuffer();
    oClient.GetTCPIPConnection().DeliverReceived(strFrame.data(), static_cast<uint32_t>(strFrame.size()));

    // The same bytes as the data part of a frame, with and without stamp flag.
    int32_t nSeconds = 0, nMicroseconds = 0;
    const int32_t nSplit = oClient.SplitTimestamp(nMode & 0x04, pRest, static_cast<int32_t>(nPayload), nSeconds,
                                                  nMicroseconds);
    Require(nSplit <= static_cast<int32_t>(nPayload));
    PrintFrame(pRest, nPayload, (nMode & 0x40) != 0);
    return 0;
}
