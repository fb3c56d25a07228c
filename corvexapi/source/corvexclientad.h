// Gateway client of the analog/digital device kind (device type 7): reads
// the analog channels and offers the digital lines in the forms this device
// needs.
#pragma once

#include <cstdint>
#include <vector>

#include "corvexclient.h"

class CCorvexClientAD : public CCorvexClient
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexClientAD") {}
        ~CClassTrace() override = default;
    };

    // Base of the analog READ; the word is 0x730.
    static constexpr uint16_t CMD_READ_ANALOG = 0x30;

    explicit CCorvexClientAD(int32_t nTimeout);
    ~CCorvexClientAD() override;
    void SetName(const char* pszName) override;

    // Empties oValues, then appends one value per analog channel of the reply
    // (4 bytes each; a trailing remainder of 1-3 bytes is ignored).
    int32_t ReadAnalog(std::vector<uint32_t>& oValues);
    // READ DIGITAL of the base.
    int32_t ReadDigital(uint32_t& nInputBits, uint32_t& nOutputBits);
    // READ DIGITAL; on success the input word is split: bits 8-15 go to
    // nExtra1, bits 16-23 to nExtra2, and nInputBits keeps bits 0-7.
    int32_t ReadDigital(uint32_t& nInputBits, uint8_t& nExtra1, uint8_t& nExtra2);
    int32_t WriteDigital(uint32_t nOutputBits);

private:
    CClassTrace m_oTrace;
};
