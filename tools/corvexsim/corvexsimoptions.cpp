// Stand-in gateway tool: command-line options.
#include "corvexsimoptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace
{
// A CAN data indication: identifier 0x100, no flags, 8 data bytes whose first
// four carry the running count.
const char kDefaultPayload[] = "00 01 00 00 00 00 00 00 00 00 00 00 00";
// The default payload has 13 bytes, of which the last 8 are the data bytes, so the data, and with
// it the 4-byte counter, starts at byte 5 and ends at byte 8.
const int32_t kDefaultCounterOffset = 5;

// Maps one hexadecimal digit of either case to 0..15, anything else to -1. tolower gets an
// unsigned char, since a negative char value is undefined for it.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    return -1;
}
}  // namespace

bool CCorvexSimOptions::ParseNumber(const std::string& strText, uint64_t nMax, uint64_t& nValue)
{
    // strtoull would skip leading blanks and accept a minus sign by negating the result, so both
    // are refused before it runs.
    if (strText.empty() || strText[0] == '-' || std::isspace(static_cast<unsigned char>(strText[0])))
    {
        return false;
    }
    // Decimal or 0x hexadecimal; a leading 0 does not mean octal here.
    const bool bHex = strText.size() > 2 && strText[0] == '0' && (strText[1] == 'x' || strText[1] == 'X');
    // After "0x" a digit must follow, so strtoull never sees a sign or blanks there. "0x" alone
    // has only two characters, falls to decimal and fails at the 'x'.
    if (bHex && !std::isxdigit(static_cast<unsigned char>(strText[2])))
    {
        return false;
    }
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long long nParsed = std::strtoull(strText.c_str() + (bHex ? 2 : 0), &pEnd, bHex ? 16 : 10);
    // errno catches an overflow of unsigned long long, *pEnd catches trailing text such as "12ab",
    // and nMax the option's own range: "0x1F" with nMax 0xFF yields 31, and "256" with it fails.
    if (errno != 0 || pEnd == nullptr || *pEnd != '\0' || nParsed > nMax)
    {
        return false;
    }
    nValue = nParsed;
    return true;
}

// nHigh holds the first digit of a byte until its second arrives, and is -1 between bytes.
bool CCorvexSimOptions::ParseHexBytes(const std::string& strText, std::string& strBytes)
{
    std::string strResult;
    int nHigh = -1;
    for (const char c : strText)
    {
        // Separators may stand only between whole bytes and may repeat, so "01:02 03" gives three
        // bytes while "0 1" fails.
        if (c == ' ' || c == ':' || c == '-')
        {
            if (nHigh >= 0)
            {
                return false;  // a lone digit
            }
            continue;
        }
        const int nDigit = HexDigit(c);
        if (nDigit < 0)
        {
            return false;
        }
        if (nHigh < 0)
        {
            nHigh = nDigit;
        }
        else
        {
            strResult.push_back(static_cast<char>((nHigh << 4) | nDigit));
            nHigh = -1;
        }
    }
    // An odd digit at the end fails too. strBytes is written only on success, and an empty or
    // separator-only text succeeds with no bytes.
    if (nHigh >= 0)
    {
        return false;
    }
    strBytes = strResult;
    return true;
}

bool CCorvexSimOptions::ParseMAC(const std::string& strText, uint8_t acMAC[6])
{
    std::string strBytes;
    // Any other byte count fails and leaves acMAC untouched.
    if (!ParseHexBytes(strText, strBytes) || strBytes.size() != 6)
    {
        return false;
    }
    for (size_t i = 0; i < 6; ++i)
    {
        acMAC[i] = static_cast<uint8_t>(strBytes[i]);
    }
    return true;
}

bool CCorvexSimOptions::Parse(const std::vector<std::string>& oArguments, std::string& strError)
{
    bool bDeviceIdGiven = false;
    bool bPayloadGiven = false;
    bool bOffsetGiven = false;
    // Each option is handled as it comes, so a later repetition overwrites an earlier one, except
    // that every --port adds to the list.
    for (size_t i = 0; i < oArguments.size(); ++i)
    {
        std::string strName = oArguments[i];
        if (strName == "-h" || strName == "--help")
        {
            m_bHelp = true;
            continue;
        }
        // The help and quiet switches take no value, so they are matched before the value is split
        // off or taken from the next argument.
        if (strName == "--quiet" || strName == "-q")
        {
            m_bQuiet = true;
            continue;
        }
        if (strName.compare(0, 2, "--") != 0)
        {
            strError = "unexpected argument: " + strName;
            return false;
        }
        std::string strValue;
        const size_t nEquals = strName.find('=');
        // "--name=value" keeps the value in the same argument; otherwise the next argument is
        // consumed as the value, even when it starts with "--".
        if (nEquals != std::string::npos)
        {
            strValue = strName.substr(nEquals + 1);
            strName.resize(nEquals);
        }
        else if (i + 1 < oArguments.size())
        {
            strValue = oArguments[++i];
        }
        else
        {
            strError = "option " + strName + " needs a value";
            return false;
        }
        // Built before the option is known, so every branch below reports a rejected value the
        // same way.
        const std::string strBad = "bad value for " + strName + ": " + strValue;
        uint64_t nValue = 0;
        if (strName == "--address")
        {
            // "--address=" gives an empty value, which is refused here; the text is otherwise not
            // checked.
            if (strValue.empty())
            {
                strError = strBad;
                return false;
            }
            m_strAddress = strValue;
        }
        else if (strName == "--port" || strName == "--ports")
        {
            size_t nStart = 0;
            for (;;)
            {
                // Splits on commas: "5001,5002" adds two ports. An empty piece, as in "5001,,5002"
                // or a trailing comma, fails ParseNumber. For the last piece nComma is npos, so
                // substr takes the rest.
                const size_t nComma = strValue.find(',', nStart);
                const std::string strPort = strValue.substr(nStart, nComma - nStart);
                if (!ParseNumber(strPort, 0xFFFF, nValue))
                {
                    strError = strBad;
                    return false;
                }
                m_oPorts.push_back(static_cast<uint16_t>(nValue));
                if (nComma == std::string::npos)
                {
                    break;
                }
                nStart = nComma + 1;
            }
        }
        else if (strName == "--type")
        {
            if (!ParseNumber(strValue, 0x7F, nValue))
            {
                strError = strBad;
                return false;
            }
            m_nDeviceType = static_cast<int32_t>(nValue);
        }
        else if (strName == "--sw-version" || strName == "--hw-version")
        {
            if (!ParseNumber(strValue, 0xFFFFFFFFu, nValue))
            {
                strError = strBad;
                return false;
            }
            (strName == "--sw-version" ? m_oInfo.m_nSWVersion : m_oInfo.m_nHWVersion) = static_cast<uint32_t>(nValue);
        }
        else if (strName == "--serial")
        {
            std::string strBytes;
            // The byte count must equal the size of the serial field exactly.
            if (!ParseHexBytes(strValue, strBytes) || strBytes.size() != sizeof(m_oInfo.m_acSerial))
            {
                strError = strBad;
                return false;
            }
            for (size_t n = 0; n < sizeof(m_oInfo.m_acSerial); ++n)
            {
                m_oInfo.m_acSerial[n] = static_cast<uint8_t>(strBytes[n]);
            }
        }
        else if (strName == "--mac")
        {
            if (!ParseMAC(strValue, m_oInfo.m_acMAC))
            {
                strError = strBad;
                return false;
            }
        }
        else if (strName == "--device-id" || strName == "--derivate")
        {
            if (!ParseNumber(strValue, 0xFF, nValue))
            {
                strError = strBad;
                return false;
            }
            // Both options share one range check of 0..0xFF. Only --device-id is remembered,
            // because the device id otherwise defaults to the type after the loop.
            if (strName == "--device-id")
            {
                m_oInfo.m_nDeviceID = static_cast<uint8_t>(nValue);
                bDeviceIdGiven = true;
            }
            else
            {
                m_oInfo.m_nSWDerivateID = static_cast<uint8_t>(nValue);
            }
        }
        else if (strName == "--status")
        {
            // Any text, the empty one included, is accepted.
            m_strStatus = strValue;
        }
        else if (strName == "--inputs" || strName == "--outputs")
        {
            if (!ParseNumber(strValue, 0xFFFFFFFFu, nValue))
            {
                strError = strBad;
                return false;
            }
            (strName == "--inputs" ? m_nInputs : m_nOutputs) = static_cast<uint32_t>(nValue);
        }
        else if (strName == "--rate")
        {
            if (!ParseNumber(strValue, 100000000u, nValue))
            {
                strError = strBad;
                return false;
            }
            m_nRate = static_cast<uint32_t>(nValue);
        }
        else if (strName == "--indication-command")
        {
            // Bit 15 would make it a confirmation.
            if (!ParseNumber(strValue, 0x7FFF, nValue))
            {
                strError = strBad;
                return false;
            }
            m_nIndicationCommand = static_cast<uint16_t>(nValue);
        }
        else if (strName == "--indication-payload")
        {
            if (!ParseHexBytes(strValue, m_strIndicationPayload) || m_strIndicationPayload.size() > 65530)
            {
                strError = strBad;
                return false;
            }
            bPayloadGiven = true;
        }
        else if (strName == "--counter-offset")
        {
            // ParseNumber refuses a leading minus, so -1, the only negative value allowed, is
            // matched as text. The upper limit 65526 leaves room for the 4-byte counter in the
            // largest payload allowed: 65526 + 4 = 65530.
            if (strValue == "-1")
            {
                m_nCounterOffset = -1;
            }
            else if (!ParseNumber(strValue, 65526, nValue))
            {
                strError = strBad;
                return false;
            }
            else
            {
                m_nCounterOffset = static_cast<int32_t>(nValue);
            }
            bOffsetGiven = true;
        }
        else if (strName == "--indication-count")
        {
            // The limit is the whole 64-bit range, so only the form of the number is checked.
            if (!ParseNumber(strValue, UINT64_MAX, nValue))
            {
                strError = strBad;
                return false;
            }
            m_nIndicationCount = nValue;
        }
        else if (const CCorvexSimKindOptions::EParse eKind = m_oKinds.Parse(strName, strValue, strError))
        {
            if (eKind == CCorvexSimKindOptions::BAD)
            {
                return false;
            }
        }
        else
        {
            strError = "unknown option: " + strName;
            return false;
        }
    }
    // The default offset comes only with the default payload. With a payload of the user's own,
    // the offset stays -1, with no counter, unless --counter-offset was given.
    if (!bPayloadGiven)
    {
        ParseHexBytes(kDefaultPayload, m_strIndicationPayload);
        if (!bOffsetGiven)
        {
            m_nCounterOffset = kDefaultCounterOffset;
        }
    }
    // Checked after the loop so that the order of --indication-payload and --counter-offset does
    // not matter. With the 13-byte default payload, offset 10 fails because 10 + 4 > 13.
    if (m_nCounterOffset >= 0 && static_cast<size_t>(m_nCounterOffset) + 4 > m_strIndicationPayload.size())
    {
        strError = "the counter (4 bytes at --counter-offset) does not fit the indication payload";
        return false;
    }
    // Set after the loop so that --type given after --device-id still leaves the explicit id in
    // place.
    if (!bDeviceIdGiven)
    {
        m_oInfo.m_nDeviceID = static_cast<uint8_t>(m_nDeviceType);
    }
    // No default port when the kind options bring ports of their own, or when only help is wanted.
    if (m_oPorts.empty() && m_oKinds.m_oPorts.empty() && !m_bHelp)
    {
        // A gateway's first port: 4999 + device type (5001 for CAN).
        m_oPorts.push_back(static_cast<uint16_t>(4999 + m_nDeviceType));
    }
    return true;
}

std::string CCorvexSimOptions::Usage(const char* pszProgram)
{
    std::string strText = "Usage: ";
    strText += pszProgram;
    strText += " [options]\n"
               "Stand-in Corvex gateway: answers OPEN, CLOSE, restart, INFO, STATUS, READ DIGITAL and\n"
               "WRITE DIGITAL on each port, and sends indications at a rate. Ctrl+C ends it;\n"
               "SIGUSR1 prints the counts of every port and lets it run on.\n"
               "\n"
               "  --address A             IPv4 listen address (default 127.0.0.1)\n"
               "  --port P[,P...]         port(s), one gateway port each; 0 = any free port\n"
               "                          (default 4999 + device type, 5001 for CAN)\n"
               "  --type N                device type (default 2, CAN)\n"
               "  --sw-version N          firmware version for INFO (major<<16 | minor<<8 | build)\n"
               "  --hw-version N          hardware version for INFO\n"
               "  --serial HEX            4 serial number bytes, e.g. 01020304\n"
               "  --mac MAC               Ethernet address, e.g. 02:00:00:00:00:01\n"
               "  --device-id N           device id byte of INFO (default: the device type)\n"
               "  --derivate N            firmware variant byte of INFO\n"
               "  --status TEXT           STATUS text (default OK)\n"
               "  --inputs N              digital input bits for READ DIGITAL\n"
               "  --outputs N             initial digital output bits\n"
               "  --rate N                indications per second to every client (0 = none)\n"
               "  --indication-command W  command word of the indications (default 0x203)\n"
               "  --indication-payload H  payload bytes in hexadecimal (default: CAN frame 0x100,\n"
               "                          8 data bytes, counter in the first four)\n"
               "  --counter-offset K      payload offset of a running 32-bit count (-1 = none)\n"
               "  --indication-count N    stop after N indications (default: never)\n"
               "  --quiet, -q             do not print requests and connections\n";
    // The kind options list their own lines between the common options and the help line.
    strText += CCorvexSimKindOptions::Usage();
    strText += "  --help, -h              this text\n";
    return strText;
}
