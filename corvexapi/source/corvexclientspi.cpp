// SPI gateway client: bus settings, data requests and sequences.
#include "corvexclientspi.h"

#include <algorithm>
#include <cstring>

#include "corvexexchange.h"
#include "ludtracesite.h"
#include "wirebytes.h"

CCorvexClientSPI::CCorvexClientSPI(int32_t nTimeout) : CCorvexClient(DEVICE_SPI, nTimeout) {}

CCorvexClientSPI::~CCorvexClientSPI()
{
    // The connection's threads must not reach a virtual of a part already gone.
    GetTCPIPConnection().Shutdown();
}

void CCorvexClientSPI::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    CCorvexClient::SetName(pszName);
}

int32_t CCorvexClientSPI::Open()
{
    // A plain OPEN: unlike the I2C client's Open(rate), no settings are sent, so SetGlobals is a
    // separate call.
    return CCorvexClient::Open();
}

int32_t CCorvexClientSPI::SetGlobals(uint32_t nBaudrate, uint8_t nSignalLevel, uint8_t nAuxVoltage,
                                     uint8_t nClockMode)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "SET_GLOBALS requested to " << GetAddressText() << ", SignalLevel=" << unsigned(nSignalLevel)
                                          << ", AuXVoltage=" << unsigned(nAuxVoltage) << ", ClockMode="
                                          << unsigned(nClockMode) << ", Baudrate=" << nBaudrate);
    std::string strPayload;
    // The payload is seven bytes: the 32-bit rate, then signal level, aux voltage and clock mode,
    // one byte each.
    WireBytes::AppendU32(strPayload, nBaudrate);
    strPayload.push_back(static_cast<char>(nSignalLevel));
    strPayload.push_back(static_cast<char>(nAuxVoltage));
    strPayload.push_back(static_cast<char>(nClockMode));
    CCorvexExchange oExchange;
    return oExchange.Run(*this, CMD_SET_GLOBALS, strPayload);
}

int32_t CCorvexClientSPI::GetGlobals(uint32_t& nBaudrate, uint8_t& nSignalLevel, uint8_t& nAuxVoltage,
                                     uint8_t& nClockMode)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "GET_GLOBALS requested to " << GetAddressText());
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_GET_GLOBALS, std::string());
    // At least eight bytes are needed: return byte, four rate bytes and three setting bytes; the
    // outputs are written only on success.
    if (nResult == 0 && oExchange.GetPayloadSize() > 7)
    {
        const std::string& strPayload = oExchange.GetPayload();
        nBaudrate = oExchange.GetUInt32(1);
        nSignalLevel = static_cast<uint8_t>(strPayload[5]);
        nAuxVoltage = static_cast<uint8_t>(strPayload[6]);
        nClockMode = static_cast<uint8_t>(strPayload[7]);
    }
    return nResult;
}

int32_t CCorvexClientSPI::DataRequest(const uint8_t* pData, uint32_t nDataLength, uint8_t* pBuffer,
                                      uint32_t nBufferSize)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "DATA REQ requested to " << GetAddressText() << LUD_FILE_LINE);
    const size_t nData = pData != nullptr ? nDataLength : 0;
    // Data 3 and buffer 8 give an 8-byte payload, 3 data bytes and 5 zeros; data 10 and buffer 4
    // send 10 bytes and copy back only 4.
    const size_t nLength = std::max<size_t>(nData, nBufferSize);
    // Measured before the zero padding is built: a huge buffer size must not
    // allocate what no telegram could carry.
    if (nLength > CGatewayTelegram::MAX_PAYLOAD_SIZE)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    std::string strPayload(reinterpret_cast<const char*>(pData), nData);
    strPayload.resize(nLength, '\0');
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_DATA_REQ, strPayload);
    // Reply bytes from index 1, after the return byte, at most nBufferSize of them.
    oExchange.CopyReply(1, pBuffer, nBufferSize);
    return nResult;
}

int32_t CCorvexClientSPI::SequenceRequest(const uint8_t* pSequence, uint16_t nLength, uint8_t* pBuffer,
                                          uint32_t nBufferSize)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "SEQUENCE REQ requested to " << GetAddressText() << LUD_FILE_LINE);
    CCorvexExchange oExchange;
    // The sequence goes out as given, and the reply is copied from index 0, so pBuffer also
    // receives the return byte.
    const int32_t nResult = oExchange.Run(*this, CMD_SEQUENCE_REQ, pSequence, pSequence != nullptr ? nLength : 0);
    oExchange.CopyReply(0, pBuffer, nBufferSize);
    return nResult;
}

int32_t CCorvexClientSPI::SendSequenceRequest(const uint8_t* pSequence, uint16_t nLength, uint16_t* pnNumber)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "SEQUENCE REQ requested to " << GetAddressText() << LUD_FILE_LINE);
    const size_t nPayload = pSequence != nullptr ? nLength : 0;
    if (nPayload > CGatewayTelegram::MAX_PAYLOAD_SIZE)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    // Its answer is waited for later, which the read thread could not receive.
    const int32_t nRefused = CheckMayWait();
    if (nRefused != 0)
    {
        return nRefused;
    }
    const uint16_t nNumber = TakeTelegramNumber();
    if (pnNumber != nullptr)
    {
        *pnNumber = nNumber;
    }
    // The number travels in the telegram's signed field; the caller gets it back unsigned through
    // pnNumber.
    const CGatewayTelegram oRequest(CommandWord(CMD_SEQUENCE_REQ), static_cast<int16_t>(nNumber), pSequence,
                                    nPayload);
    // On success the number stays reserved until WaitSequenceConfirmation is called with it, so
    // the caller needs pnNumber to wait.
    const int32_t nResult = SendTelegram(oRequest);
    if (nResult != 0)
    {
        // No answer will be waited for.
        ReleaseTelegramNumber(nNumber);
    }
    return nResult;
}

int32_t CCorvexClientSPI::WaitSequenceConfirmation(uint16_t nNumber, uint8_t* pBuffer, uint32_t nBufferSize)
{
    const int32_t nRefused = CheckMayWait();
    if (nRefused != 0)
    {
        return nRefused;
    }
    // nNumber must be the one SendSequenceRequest handed out.
    CGatewayTelegram* poReceived = WaitConfirmation(nNumber);
    // The received telegram is owned here and freed on every return path.
    const std::unique_ptr<CGatewayTelegram> poConfirmation(poReceived);
    int32_t nResult = 0;
    if (!poConfirmation)
    {
        // As for every waiting request: a link that went down is reported as
        // such, not as a time-out.
        nResult = GetConnectState() == CLudTCPIPBase::STATE_CONNECTED
                      ? CORVEX_ERROR_NO_CONFIRMATION
                      : ConvertTCPResult(CLudTCPIPBase::RESULT_NOT_CONNECTED);
    }
    else if (!poConfirmation->CheckOK())
    {
        nResult = CORVEX_ERROR_BAD_CHECK;
    }
    else if (poConfirmation->GetCommand() !=
             static_cast<uint16_t>(CommandWord(CMD_SEQUENCE_REQ) | CGatewayTelegram::CONFIRMATION_BIT))
    {
        nResult = CORVEX_ERROR_WRONG_CONFIRMATION;
    }
    if (nResult != 0)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG2,
                  ErrorString(nResult) << ": 0x" << std::hex << nResult << LUD_FILE_LINE);
        return nResult;
    }
    // The result of CheckConfirmation is returned, but the reply bytes from index 1 are copied
    // even when it reports an error, at most nBufferSize of them.
    nResult = CheckConfirmation(*poConfirmation);
    const std::string& strPayload = poConfirmation->GetPayload();
    if (pBuffer != nullptr && strPayload.size() > 1)
    {
        std::memcpy(pBuffer, strPayload.data() + 1, std::min<size_t>(nBufferSize, strPayload.size() - 1));
    }
    return nResult;
}
