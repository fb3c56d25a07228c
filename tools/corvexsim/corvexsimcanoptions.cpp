// Stand-in gateway tool: CAN port options.
#include "corvexsimcanoptions.h"

#include "corvexsimoptions.h"

namespace
{
// Matches the name exactly, so the caller has to cut off an inline "=value" first. The switches
// are handled before this check and are not in the list.
bool IsOurs(const std::string& strName)
{
    static const char* const kNames[] = {"--baudrate",  "--bus-rate",   "--bus-count",          "--bus-ids",
                                         "--bus-format", "--bus-length", "--bus-first-id",       "--bus-seed",
                                         "--bus-canopen-every", "--refuse-baudrate"};
    for (const char* pszName : kNames)
    {
        if (strName == pszName)
        {
            return true;
        }
    }
    return false;
}
}  // namespace

// Makes one pass over the arguments. Switches set flags. Value options take the text after '=' or
// else the next argument. Anything not known is copied unchanged into oRest, which replaces
// oArguments only when every option parsed. On a failure oArguments stays as given, but members
// set by earlier options keep their new values.
bool CCorvexSimCANOptions::Extract(std::vector<std::string>& oArguments, std::string& strError)
{
    std::vector<std::string> oRest;
    for (size_t i = 0; i < oArguments.size(); ++i)
    {
        std::string strName = oArguments[i];
        // This matches only the bare switch. "--refuse-open=1" is split below, is not one of
        // IsOurs' names, and so is passed on to the common options.
        if (strName == "--refuse-open")
        {
            m_bRefuseOpen = true;
            continue;
        }
        // The conditional expression picks which member to set to true. As with --refuse-open, a
        // form with "=" does not match here.
        if (strName == "--monitor" || strName == "--confirm-data" || strName == "--timestamps" ||
            strName == "--canopen")
        {
            (strName == "--monitor"        ? m_bMonitor
             : strName == "--confirm-data" ? m_bConfirmData
             : strName == "--timestamps"   ? m_bTimestamps
                                           : m_bCANopen) = true;
            continue;
        }
        std::string strValue;
        const size_t nEquals = strName.find('=');
        // Only an argument that starts with "--" is split, and at its first '='. For example,
        // "--bus-ids=random" gives the name "--bus-ids" and the value "random". "x=y" stays whole.
        const bool bInline = nEquals != std::string::npos && strName.compare(0, 2, "--") == 0;
        if (bInline)
        {
            strValue = strName.substr(nEquals + 1);
            strName.resize(nEquals);
        }
        if (!IsOurs(strName))
        {
            // The untouched argument is kept, not strName, which may have been cut at '='.
            oRest.push_back(oArguments[i]);
            continue;
        }
        if (!bInline)
        {
            // The next argument is taken as the value even if it starts with "--". It is then
            // skipped by the loop.
            if (i + 1 >= oArguments.size())
            {
                strError = "option " + strName + " needs a value";
                return false;
            }
            strValue = oArguments[++i];
        }
        // Built before parsing, so the message shows the value as typed.
        const std::string strBad = "bad value for " + strName + ": " + strValue;
        uint64_t nValue = 0;
        bool bGood = true;
        if (strName == "--baudrate")
        {
            // Each ParseNumber call is given the option's own ceiling. For example, --bus-first-id
            // gets 0x1FFFFFFF, the largest extended identifier, and --bus-length gets 8.
            bGood = CCorvexSimOptions::ParseNumber(strValue, 0xFFFFFFFFu, nValue);
            m_nBaudrate = static_cast<uint32_t>(nValue);
        }
        else if (strName == "--bus-rate")
        {
            bGood = CCorvexSimOptions::ParseNumber(strValue, 100000000u, nValue);
            m_oTraffic.m_nRate = static_cast<uint32_t>(nValue);
            // Only --bus-rate and --bus-count switch the generator on. The other --bus-* options
            // only shape traffic that one of these two starts.
            m_bTraffic = true;
        }
        else if (strName == "--bus-count")
        {
            bGood = CCorvexSimOptions::ParseNumber(strValue, UINT64_MAX, nValue);
            m_oTraffic.m_nCount = nValue;
            m_bTraffic = true;
        }
        else if (strName == "--bus-ids")
        {
            // An unknown word makes bGood false. The member is still written (as counting) before
            // the error return.
            bGood = strValue == "count" || strValue == "random";
            m_oTraffic.m_eIdentifiers =
                strValue == "random" ? CCorvexSimCANTraffic::IDS_RANDOM : CCorvexSimCANTraffic::IDS_COUNTING;
        }
        else if (strName == "--bus-format")
        {
            bGood = strValue == "std" || strValue == "ext" || strValue == "mixed";
            m_oTraffic.m_eFormat = strValue == "ext"     ? CCorvexSimCANTraffic::FORMAT_EXTENDED
                                   : strValue == "mixed" ? CCorvexSimCANTraffic::FORMAT_MIXED
                                                         : CCorvexSimCANTraffic::FORMAT_STANDARD;
        }
        else if (strName == "--bus-length")
        {
            // "any" is kept as -1, which the generator reads as every length from 0 to 8.
            if (strValue == "any")
            {
                m_oTraffic.m_nLength = -1;
            }
            else
            {
                bGood = CCorvexSimOptions::ParseNumber(strValue, 8, nValue);
                m_oTraffic.m_nLength = static_cast<int32_t>(nValue);
            }
        }
        else if (strName == "--bus-first-id")
        {
            bGood = CCorvexSimOptions::ParseNumber(strValue, 0x1FFFFFFF, nValue);
            m_oTraffic.m_nFirstIdentifier = static_cast<uint32_t>(nValue);
        }
        else if (strName == "--bus-seed")
        {
            bGood = CCorvexSimOptions::ParseNumber(strValue, 0xFFFFFFFFu, nValue);
            m_oTraffic.m_nSeed = static_cast<uint32_t>(nValue);
        }
        else if (strName == "--refuse-baudrate")
        {
            // Parses a comma list. With "125000,500000" the first piece ends at index 6 and nStart
            // becomes 7. find then returns npos, so substr takes the rest and nStart becomes npos,
            // which ends the loop. A piece is appended even when it fails to parse. Giving the
            // option again adds to the list.
            size_t nStart = 0;
            do
            {
                const size_t nComma = strValue.find(',', nStart);
                bGood = CCorvexSimOptions::ParseNumber(strValue.substr(nStart, nComma - nStart), 0xFFFFFFFFu, nValue);
                m_oRefusedBaudrates.push_back(static_cast<uint32_t>(nValue));
                nStart = nComma == std::string::npos ? nComma : nComma + 1;
            } while (bGood && nStart != std::string::npos);
        }
        else if (strName == "--bus-canopen-every")
        {
            bGood = CCorvexSimOptions::ParseNumber(strValue, 0xFFFFFFFFu, nValue);
            m_oTraffic.m_nCANopenEvery = static_cast<uint32_t>(nValue);
        }
        // Any failed parse ends Extract at once. The remaining arguments are not looked at.
        if (!bGood)
        {
            strError = strBad;
            return false;
        }
    }
    // The swap happens only after every argument was accepted.
    oArguments.swap(oRest);
    return true;
}

std::string CCorvexSimCANOptions::Usage()
{
    return "\n"
           "CAN port (device type 2): answers the CAN and CANopen commands and can make bus traffic.\n"
           "  --monitor               start with monitoring on (clients see bus frames at once)\n"
           "  --confirm-data          start with confirm-data on\n"
           "  --timestamps            start with time stamps on the received frames\n"
           "  --canopen               start with the CANopen mode on\n"
           "  --baudrate N            initial baud rate (default 250000)\n"
           "  --bus-rate N            generate N bus frames per second (0 = as fast as clients read)\n"
           "  --bus-count N           stop the traffic after N frames (default: never)\n"
           "  --bus-ids count|random  counting (default) or random identifiers\n"
           "  --bus-format std|ext|mixed  standard (default), extended or both identifier kinds\n"
           "  --bus-length N|any      data bytes per frame, 0..8 (default 8), any = all lengths\n"
           "  --bus-first-id N        first identifier of counting traffic (default 0x100)\n"
           "  --bus-seed N            seed of random traffic\n"
           "  --bus-canopen-every N   a CANopen indication after every N-th frame (default: none)\n"
           "  --refuse-baudrate N[,N...]  answer SET_GLOBALS with these baud rates \"CAN no valid baudrate\"\n"
           "  --refuse-open           answer OPEN \"maximum number of connections reached\"\n"
           "Bus frames reach a client only while monitoring is on (SET_CONFIG), and carry time\n"
           "stamps while TimestampOn is on (SET_GLOBALS).\n";
}
