// Stand-in gateway tool: its command-line options, parsed into the settings
// of the gateway ports it opens.
//
// Notes: options are "--name value" or "--name=value"; numbers are
// decimal or 0x hexadecimal; every value is range-checked, so a
// mistyped option stops the tool with a message instead of running with a
// wrapped value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvexsimdevice.h"

class CCorvexSimOptions
{
public:
    std::string m_strAddress = "127.0.0.1";
    // Empty after parsing only with --help; else at least the default port.
    std::vector<uint16_t> m_oPorts;
    int32_t m_nDeviceType = 2;
    CCorvexSimDeviceInfo m_oInfo;
    std::string m_strStatus = "OK";
    uint32_t m_nInputs = 0;
    uint32_t m_nOutputs = 0;
    // Indication stream: off while the rate is 0.
    uint32_t m_nRate = 0;
    uint16_t m_nIndicationCommand = 0x203;
    std::string m_strIndicationPayload;
    int32_t m_nCounterOffset = -1;
    uint64_t m_nIndicationCount = 0;
    bool m_bQuiet = false;
    bool m_bHelp = false;

    // Parses the arguments after the program name. False with a message in
    // strError on an unknown option, a missing or bad value.
    bool Parse(const std::vector<std::string>& oArguments, std::string& strError);

    static std::string Usage(const char* pszProgram);
    // "aa:bb:cc:dd:ee:ff" into six bytes.
    static bool ParseMAC(const std::string& strText, uint8_t acMAC[6]);
    // Hexadecimal bytes, optionally separated by blanks, ':' or '-'.
    static bool ParseHexBytes(const std::string& strText, std::string& strBytes);
    // Decimal or 0x hexadecimal, the whole text, at most nMax.
    static bool ParseNumber(const std::string& strText, uint64_t nMax, uint64_t& nValue);
};
