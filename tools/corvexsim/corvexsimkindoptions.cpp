// Stand-in gateway tool: options of the analog/digital, I2C, SPI and flash
// programmer ports.
#include "corvexsimkindoptions.h"

#include "corvexsimkinds.h"
#include "corvexsimoptions.h"

namespace
{
// Comma-separated numbers, each at most nMax.
bool ParseList(const std::string& strValue, uint64_t nMax, std::vector<uint64_t>& oValues)
{
    // Each comma-separated piece, empty ones included, goes through ParseNumber. For "5000,5001"
    // the first piece is substr(0, 4); for the last piece nComma is npos, so the length npos -
    // nStart takes the rest of the string.
    size_t nStart = 0;
    for (;;)
    {
        const size_t nComma = strValue.find(',', nStart);
        uint64_t nValue = 0;
        // Values parsed before a failure stay in oValues; every caller here drops its local vector
        // on failure.
        if (!CCorvexSimOptions::ParseNumber(strValue.substr(nStart, nComma - nStart), nMax, nValue))
        {
            return false;
        }
        oValues.push_back(nValue);
        if (nComma == std::string::npos)
        {
            return true;
        }
        nStart = nComma + 1;
    }
}
}  // namespace

CCorvexSimKindOptions::EParse CCorvexSimKindOptions::Parse(const std::string& strName, const std::string& strValue,
                                                           std::string& strError)
{
    // Each port option maps to one device type; every port in its list becomes one CKindPort of
    // that type.
    const struct
    {
        const char* pszName;
        int32_t nDeviceType;
    } kPortOptions[] = {
        {"--i2c-port", CCorvexSimKinds::DEVICE_TYPE_I2C},
        {"--spi-port", CCorvexSimKinds::DEVICE_TYPE_SPI},
        {"--ad-port", CCorvexSimKinds::DEVICE_TYPE_AD},
        {"--flash-port", CCorvexSimKinds::DEVICE_TYPE_RENESAS},
    };
    // One message serves every BAD return of this call.
    const std::string strBad = "bad value for " + strName + ": " + strValue;
    for (const auto& oOption : kPortOptions)
    {
        if (strName == oOption.pszName)
        {
            std::vector<uint64_t> oValues;
            // Port 0 passes, and the header gives it the meaning of any free port.
            if (!ParseList(strValue, 0xFFFF, oValues))
            {
                strError = strBad;
                return BAD;
            }
            for (const uint64_t nPort : oValues)
            {
                CKindPort oPort;
                oPort.m_nDeviceType = oOption.nDeviceType;
                oPort.m_nPort = static_cast<uint16_t>(nPort);
                m_oPorts.push_back(oPort);
            }
            // A repeated port option appends, so giving "--i2c-port" twice yields the ports of
            // both lists.
            return TAKEN;
        }
    }
    if (strName == "--analog")
    {
        std::vector<uint64_t> oValues;
        // A READ reply holds at most (65530 - 1) / 4 values.
        if (!ParseList(strValue, 0xFFFFFFFFu, oValues) || oValues.size() > 16382)
        {
            strError = strBad;
            return BAD;
        }
        // A later "--analog" replaces the earlier list instead of adding to it.
        m_oAnalogValues.assign(oValues.begin(), oValues.end());
        return TAKEN;
    }
    if (strName == "--reply")
    {
        const size_t nEquals = strValue.find('=');
        uint64_t nWord = 0;
        std::string strBytes;
        // The word must fit 15 bits and at least one byte must follow '='. The first byte is the
        // return byte and the rest is data, so hex 00 AA BB gives return 0 with data AA BB. The
        // 65530-byte bound is the same reply limit behind the analog count.
        if (nEquals == std::string::npos ||
            !CCorvexSimOptions::ParseNumber(strValue.substr(0, nEquals), 0x7FFF, nWord) ||
            !CCorvexSimOptions::ParseHexBytes(strValue.substr(nEquals + 1), strBytes) || strBytes.empty() ||
            strBytes.size() > 65530)
        {
            strError = strBad;
            return BAD;
        }
        // Repeated words are all kept, in command-line order.
        m_oReplies.emplace_back(static_cast<uint16_t>(nWord),
                                CCorvexSimKinds::MakeReply(static_cast<uint8_t>(strBytes[0]), strBytes.substr(1)));
        return TAKEN;
    }
    // NOT_MINE leaves the option to the caller's other parsers.
    return NOT_MINE;
}

void CCorvexSimKindOptions::Apply(CCorvexSimKinds& oKinds) const
{
    // Analog values go to every port's handlers. Replies go only where the word's high byte equals
    // the device type, so word 0x730 reaches only a type-7 port.
    oKinds.SetAnalogValues(m_oAnalogValues);
    for (const auto& oReply : m_oReplies)
    {
        // The comparison uses bits 8..14 of the word, which Parse limited to 0x7FFF.
        if ((oReply.first >> 8) == oKinds.GetDeviceType())
        {
            oKinds.SetReply(oReply.first, oReply.second);
        }
    }
}

std::string CCorvexSimKindOptions::Usage()
{
    return "  --i2c-port P[,P...]     also an I2C port (device type 1, usually port 5000)\n"
           "  --spi-port P[,P...]     also an SPI port (device type 3, usually port 5002)\n"
           "  --ad-port P[,P...]      also an analog/digital port (device type 7, usually port 5006)\n"
           "  --flash-port P[,P...]   also a flash programmer port (device type 9, usually port 5008)\n"
           "  --analog V[,V...]       analog channel values of READ 0x730 (32-bit each)\n"
           "  --reply W=HEX           answer of command word W on the port of its type: return\n"
           "                          byte, then data, in hexadecimal (default: return code 0)\n";
}
