// ludmonitor: watches a running program's traces through its remote trace
// monitor (Trace.ini beside the program: [Trace] MonitorOn=1, [Monitor]
// Port, MaxConnections, ReserveConnections, User, Password).
//
//   ludmonitor [options]
//     -a, --address ADDR      monitor address (default 127.0.0.1)
//     -p, --port PORT         monitor port (default 15000)
//     -u, --user NAME         user name (default qorvidemt)
//     -l, --list              print the channel list (id, tab, source name)
//     -i, --info              print the application info
//     -c, --channel CH=LEVEL  level for a channel, by id or source name (repeatable)
//     -k, --class NAME=LEVEL  level for a class, "*" for all classes (repeatable)
//     -n, --count N           end after N lines (default: until the program ends)
//         --no-ack            do not acknowledge the lines
// LEVEL is a number (0x.. hexadecimal) or ERROR, WARNING, INFO, DEBUG, DEBUG2,
// DEBUG3. A channel level brings every level up to the one given; a class
// level is a set of level bits and brings exactly those (DEBUG: the DEBUG
// lines only; 0x3F: all). The password comes from the environment variable
// LUDMONITOR_PASSWORD, else it is typed on the console (or read as one line
// from the standard input when that is no terminal). Lines are printed as
// they arrive; with neither -c nor -k nothing is asked for, so only -l and -i
// print anything.
#include <getopt.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "ludmonitorclient.h"
#include "ludscrambler.h"

namespace
{
struct SOptions
{
    std::string m_strAddress = "127.0.0.1";
    uint16_t m_nPort = 15000;
    std::string m_strUser = "qorvidemt";
    bool m_bList = false;
    bool m_bInfo = false;
    std::vector<std::pair<std::string, std::string>> m_oChannels;
    std::vector<std::pair<std::string, std::string>> m_oClasses;
    long m_nCount = -1;
    bool m_bAcknowledge = true;
};

void Usage()
{
    std::cerr << "usage: ludmonitor [-a address] [-p port] [-u user] [-l] [-i] [-c channel=level]... "
                 "[-k class=level]... [-n count] [--no-ack]\n"
                 "       channel levels bring every level up to the one given, class levels exactly their bits\n"
                 "       (0x3F: all); the password comes from LUDMONITOR_PASSWORD or is typed on the console\n";
}

bool ParseNumber(const std::string& strText, long& nValue)
{
    char* pEnd = nullptr;
    errno = 0;
    nValue = std::strtol(strText.c_str(), &pEnd, 0);
    return !strText.empty() && errno == 0 && pEnd != nullptr && *pEnd == '\0';
}

bool ParseLevel(const std::string& strText, int32_t& nLevel)
{
    static const std::pair<const char*, int32_t> s_aoNames[] = {
        {"ERROR", 0x01}, {"WARNING", 0x02}, {"INFO", 0x04}, {"DEBUG", 0x08}, {"DEBUG2", 0x10}, {"DEBUG3", 0x20},
    };
    for (const auto& oName : s_aoNames)
    {
        if (strcasecmp(strText.c_str(), oName.first) == 0)
        {
            nLevel = oName.second;
            return true;
        }
    }
    long nValue = 0;
    if (!ParseNumber(strText, nValue) || nValue < 0 || nValue > 0x7FFFFFFF)
    {
        return false;
    }
    nLevel = static_cast<int32_t>(nValue);
    return true;
}

bool SplitAssignment(const char* pszText, std::pair<std::string, std::string>& oPair)
{
    const std::string strText = pszText;
    const size_t nEqual = strText.rfind('=');
    if (nEqual == std::string::npos || nEqual == 0)
    {
        return false;
    }
    oPair = {strText.substr(0, nEqual), strText.substr(nEqual + 1)};
    return true;
}

bool ParseOptions(int argc, char** argv, SOptions& oOptions)
{
    enum
    {
        OPTION_NO_ACK = 1000
    };
    static const option s_aoOptions[] = {
        {"address", required_argument, nullptr, 'a'}, {"port", required_argument, nullptr, 'p'},
        {"user", required_argument, nullptr, 'u'},    {"list", no_argument, nullptr, 'l'},
        {"info", no_argument, nullptr, 'i'},          {"channel", required_argument, nullptr, 'c'},
        {"class", required_argument, nullptr, 'k'},   {"count", required_argument, nullptr, 'n'},
        {"no-ack", no_argument, nullptr, OPTION_NO_ACK}, {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    int nOption;
    while ((nOption = getopt_long(argc, argv, "a:p:u:lic:k:n:h", s_aoOptions, nullptr)) != -1)
    {
        long nValue = 0;
        std::pair<std::string, std::string> oPair;
        switch (nOption)
        {
        case 'a':
            oOptions.m_strAddress = optarg;
            break;
        case 'p':
            if (!ParseNumber(optarg, nValue) || nValue < 1 || nValue > 65535)
            {
                std::cerr << "ludmonitor: bad port " << optarg << "\n";
                return false;
            }
            oOptions.m_nPort = static_cast<uint16_t>(nValue);
            break;
        case 'u':
            oOptions.m_strUser = optarg;
            break;
        case 'l':
            oOptions.m_bList = true;
            break;
        case 'i':
            oOptions.m_bInfo = true;
            break;
        case 'c':
        case 'k':
            if (!SplitAssignment(optarg, oPair))
            {
                std::cerr << "ludmonitor: expected name=level, got " << optarg << "\n";
                return false;
            }
            (nOption == 'c' ? oOptions.m_oChannels : oOptions.m_oClasses).push_back(oPair);
            break;
        case 'n':
            if (!ParseNumber(optarg, nValue) || nValue < 0)
            {
                std::cerr << "ludmonitor: bad count " << optarg << "\n";
                return false;
            }
            oOptions.m_nCount = nValue;
            break;
        case OPTION_NO_ACK:
            oOptions.m_bAcknowledge = false;
            break;
        default:
            return false;
        }
    }
    return optind == argc;
}

std::string ReadPassword()
{
    const char* pszPassword = std::getenv("LUDMONITOR_PASSWORD");
    if (pszPassword != nullptr)
    {
        return pszPassword;
    }
    if (isatty(STDIN_FILENO) != 0)
    {
        std::cerr << "Password: " << std::flush;
        // Plain mode: the client scrambles the password itself when it logs in.
        CLudScrambler oPassword(CLudScrambler::MODE_PLAIN);
        oPassword.ReadFromConsole();
        return oPassword.Get();
    }
    std::string strLine;
    std::getline(std::cin, strLine);
    return strLine;
}

// Channel ids for the -c options, by id or by source name.
bool ResolveChannels(CLudMonitorClient& oClient, const SOptions& oOptions, CLudMonitorTelegram::CIntPairs& oLevels)
{
    CLudMonitorTelegram::CIntTextPairs oChannels;
    bool bListed = false;
    for (const auto& oChannel : oOptions.m_oChannels)
    {
        int32_t nLevel = 0;
        if (!ParseLevel(oChannel.second, nLevel))
        {
            std::cerr << "ludmonitor: bad level " << oChannel.second << "\n";
            return false;
        }
        long nId = 0;
        if (ParseNumber(oChannel.first, nId))
        {
            oLevels.emplace_back(static_cast<int32_t>(nId), nLevel);
            continue;
        }
        if (!bListed && !oClient.GetChannelList(oChannels))
        {
            std::cerr << "ludmonitor: no channel list\n";
            return false;
        }
        bListed = true;
        bool bFound = false;
        for (const auto& oListed : oChannels)
        {
            if (oListed.second == oChannel.first)
            {
                oLevels.emplace_back(oListed.first, nLevel);
                bFound = true;
            }
        }
        if (!bFound)
        {
            std::cerr << "ludmonitor: no channel " << oChannel.first << "\n";
            return false;
        }
    }
    return true;
}

int Watch(const SOptions& oOptions)
{
    CLudMonitorClient oClient;
    oClient.SetAutoAcknowledge(oOptions.m_bAcknowledge);
    if (!oClient.Connect(oOptions.m_strAddress, oOptions.m_nPort))
    {
        std::cerr << "ludmonitor: cannot connect to " << oOptions.m_strAddress << ":" << oOptions.m_nPort << "\n";
        return 1;
    }
    int32_t nResult = -1;
    if (!oClient.Login(oOptions.m_strUser, ReadPassword(), nResult) || nResult != 0)
    {
        static const char* const s_apszResults[] = {"logged in", "user name wrong", "password wrong",
                                                    "user name and password wrong"};
        std::cerr << "ludmonitor: login failed: "
                  << (nResult >= 0 && nResult <= 3 ? s_apszResults[nResult] : "no answer") << "\n";
        return 1;
    }
    if (oOptions.m_bInfo)
    {
        std::string strInfo;
        if (!oClient.GetAppInfo(strInfo))
        {
            std::cerr << "ludmonitor: no application info\n";
            return 1;
        }
        std::cout << strInfo << std::endl;
    }
    if (oOptions.m_bList)
    {
        CLudMonitorTelegram::CIntTextPairs oChannels;
        if (!oClient.GetChannelList(oChannels))
        {
            std::cerr << "ludmonitor: no channel list\n";
            return 1;
        }
        for (const auto& oChannel : oChannels)
        {
            std::cout << oChannel.first << "\t" << oChannel.second << "\n";
        }
        std::cout << std::flush;
    }
    CLudMonitorTelegram::CIntPairs oLevels;
    if (!ResolveChannels(oClient, oOptions, oLevels))
    {
        return 1;
    }
    if (!oLevels.empty() && !oClient.SetChannelLevels(oLevels, nResult))
    {
        std::cerr << "ludmonitor: channel levels not taken\n";
        return 1;
    }
    for (const auto& oClass : oOptions.m_oClasses)
    {
        int32_t nLevel = 0;
        if (!ParseLevel(oClass.second, nLevel))
        {
            std::cerr << "ludmonitor: bad level " << oClass.second << "\n";
            return 1;
        }
        if (!oClient.SetClassLevel(oClass.first, nLevel, nResult) || nResult != 0)
        {
            std::cerr << "ludmonitor: class level for " << oClass.first << " not taken\n";
            return 1;
        }
    }
    if (oLevels.empty() && oOptions.m_oClasses.empty())
    {
        return 0;
    }
    if (!oClient.StartMonitoring())
    {
        std::cerr << "ludmonitor: monitoring not started\n";
        return 1;
    }
    for (long nLines = 0; oOptions.m_nCount < 0 || nLines < oOptions.m_nCount;)
    {
        CLudMonitorClient::SLine oLine;
        if (oClient.WaitLine(oLine, 1000))
        {
            std::cout << oLine.m_strText << std::endl;
            ++nLines;
        }
        else if (!oClient.IsOpen())
        {
            std::cerr << "ludmonitor: the program closed the connection\n";
            return oOptions.m_nCount < 0 ? 0 : 1;
        }
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    SOptions oOptions;
    if (!ParseOptions(argc, argv, oOptions))
    {
        Usage();
        return 2;
    }
    return Watch(oOptions);
}
