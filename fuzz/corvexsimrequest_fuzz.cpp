// Arbitrary bytes from a client, cut into arbitrary blocks, through the
// stand-in gateway's receive path: length-prefix framing, request parsing,
// the request log and every handler of a CAN port (common, CAN, CANopen).
//
// Notes: checked for every input: each whole frame is logged once; the log
// stays within its byte bound and keeps only the beginning of a frame; what
// the gateway sends back is a sequence of whole confirmations with good
// check bytes, at most one per frame.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvexsim.h"
#include "corvexsimcan.h"
#include "gatewaytelegram.h"

namespace
{
void Require(bool bCondition)
{
    if (!bCondition)
    {
        std::abort();
    }
}

// Whole frames of a stream by their length prefix, as a client's framing
// would cut them.
uint64_t CountFrames(const std::string& strStream)
{
    uint64_t nFrames = 0;
    size_t nPos = 0;
    while (strStream.size() - nPos >= 2)
    {
        const size_t nFrame = (static_cast<uint8_t>(strStream[nPos]) |
                               (static_cast<size_t>(static_cast<uint8_t>(strStream[nPos + 1])) << 8)) + 2;
        if (strStream.size() - nPos < nFrame)
        {
            break;
        }
        nPos += nFrame;
        ++nFrames;
    }
    return nFrames;
}

void CheckAnswers(const std::string& strAnswers, uint64_t nFrames)
{
    uint64_t nAnswers = 0;
    size_t nPos = 0;
    CGatewayTelegram oTelegram;
    while (nPos < strAnswers.size())
    {
        Require(strAnswers.size() - nPos >= CGatewayTelegram::MIN_FRAME_SIZE);
        const size_t nFrame = (static_cast<uint8_t>(strAnswers[nPos]) |
                               (static_cast<size_t>(static_cast<uint8_t>(strAnswers[nPos + 1])) << 8)) + 2;
        Require(strAnswers.size() - nPos >= nFrame);
        Require(oTelegram.Parse(strAnswers.data() + nPos, nFrame));
        Require(oTelegram.CheckOK() && oTelegram.IsConfirmation());
        nPos += nFrame;
        ++nAnswers;
    }
    Require(nAnswers <= nFrames);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzedDataProvider oInput(pData, nSize);
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    const uint8_t nSettings = oInput.ConsumeIntegral<uint8_t>();
    oCAN.GetCANopen().SetMode(nSettings & 0x01);
    oCAN.SetMonitor((nSettings & 0x02) != 0);
    oCAN.SetConfirmData((nSettings & 0x04) != 0);

    std::string strStream;
    std::string strAnswers;
    while (oInput.remaining_bytes() > 0)
    {
        const size_t nBlock = oInput.ConsumeIntegralInRange<size_t>(1, 400);
        const std::string strBlock = oInput.ConsumeBytesAsString(nBlock);
        strStream += strBlock;
        oSim.DeliverReceived(strBlock.data(), strBlock.size(), strAnswers);
    }

    const uint64_t nFrames = CountFrames(strStream);
    const CCorvexSimRequestLog& oLog = oSim.GetLog();
    Require(oLog.GetCount() == nFrames);
    Require(oLog.GetBytes() <= CCorvexSimRequestLog::DEFAULT_MAX_BYTES + sizeof(CCorvexSimRequest) +
                                   CGatewayTelegram::MAX_FRAME_SIZE + CCorvexSimRequestLog::FRAME_PREFIX);
    for (const CCorvexSimRequest& oRequest : oLog.GetRequests())
    {
        Require(oRequest.m_strFrame.size() <= CCorvexSimRequestLog::FRAME_PREFIX);
        Require(oRequest.m_nFrameLength >= 2 && oRequest.m_nFrameLength <= CGatewayTelegram::MAX_FRAME_SIZE);
        Require(oRequest.m_bFrameOK == (oRequest.m_nFrameLength >= CGatewayTelegram::MIN_FRAME_SIZE));
    }
    CheckAnswers(strAnswers, nFrames);
    return 0;
}
