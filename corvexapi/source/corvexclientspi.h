// Gateway client of the SPI kind (device type 3): bus settings, data block
// exchange and command sequences, the latter also sent first and collected
// later.
//
// Notes: the meaning of signal level, aux voltage, clock mode and of the
// sequence byte codes is the gateway's; they are passed through.
#pragma once

#include <cstdint>

#include "corvexclient.h"

class CCorvexClientSPI : public CCorvexClient
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexClientSPI") {}
        ~CClassTrace() override = default;
    };

    // Command bases; the words are 0x03xx.
    enum ESPICommand : uint16_t
    {
        CMD_DATA_REQ = 0x03,
        CMD_SET_GLOBALS = 0x07,
        CMD_GET_GLOBALS = 0x08,
        CMD_SEQUENCE_REQ = 0x14,
    };

    explicit CCorvexClientSPI(int32_t nTimeout);
    ~CCorvexClientSPI() override;
    void SetName(const char* pszName) override;
    int32_t Open() override;

    int32_t SetGlobals(uint32_t nBaudrate, uint8_t nSignalLevel, uint8_t nAuxVoltage, uint8_t nClockMode);
    // The outputs change only on success with a reply of more than 7 bytes.
    int32_t GetGlobals(uint32_t& nBaudrate, uint8_t& nSignalLevel, uint8_t& nAuxVoltage, uint8_t& nClockMode);
    // Sends the data, padded with zeros up to nBufferSize when shorter;
    // copies the reply after the return byte (at most nBufferSize bytes)
    // whenever a confirmation arrived, whatever its return byte. A request
    // too long for one telegram is refused with 0x920000.
    int32_t DataRequest(const uint8_t* pData, uint32_t nDataLength, uint8_t* pBuffer, uint32_t nBufferSize);
    // Runs a sequence and waits; with a buffer, copies the reply from its
    // first byte (the return byte included), at most nBufferSize bytes.
    int32_t SequenceRequest(const uint8_t* pSequence, uint16_t nLength, uint8_t* pBuffer, uint32_t nBufferSize);
    // Only sends the sequence; its telegram number goes to *pnNumber (when
    // given) for WaitSequenceConfirmation. The result is that of the send;
    // like every request whose answer is waited for, it is refused with
    // 0x50000 (nothing sent) in the client's own read thread.
    int32_t SendSequenceRequest(const uint8_t* pSequence, uint16_t nLength, uint16_t* pnNumber);
    // Collects the confirmation of a SendSequenceRequest; with a buffer,
    // copies the reply after the return byte (at most nBufferSize bytes).
    int32_t WaitSequenceConfirmation(uint16_t nNumber, uint8_t* pBuffer, uint32_t nBufferSize);

private:
    CClassTrace m_oTrace;
};
