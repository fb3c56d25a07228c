// Stand-in gateway tool: the options that open analog/digital, I2C, SPI and
// flash programmer ports beside the CAN ports, and set what they answer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvexsimhandler.h"

class CCorvexSimKinds;

class CCorvexSimKindOptions
{
public:
    // One port of a kind: the device type and the TCP port (0: any free one).
    class CKindPort
    {
    public:
        int32_t m_nDeviceType = 0;
        uint16_t m_nPort = 0;
    };

    enum EParse
    {
        NOT_MINE,
        TAKEN,
        BAD,
    };

    std::vector<CKindPort> m_oPorts;
    std::vector<uint32_t> m_oAnalogValues;
    // Standing replies by command word.
    std::vector<std::pair<uint16_t, CCorvexSimReply>> m_oReplies;

    // Takes "--i2c-port", "--spi-port", "--ad-port", "--flash-port" (port
    // lists), "--analog" (values) and "--reply" (WORD=HEX: return byte and
    // data in hexadecimal). NOT_MINE for any other name; BAD with strError.
    EParse Parse(const std::string& strName, const std::string& strValue, std::string& strError);
    // Analog values and replies into the handlers of one port.
    void Apply(CCorvexSimKinds& oKinds) const;

    static std::string Usage();
};
