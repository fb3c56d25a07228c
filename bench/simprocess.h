// Benchmark helper: the stand-in gateway tool (corvexsim) as a child process
// of its own, its ports read from what it prints, its CPU time, and the
// counts it prints for every port on SIGUSR1.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

class CSimProcess
{
public:
    // What the tool counted for one port.
    struct SPortCounts
    {
        uint64_t m_nGenerated = 0;
        uint64_t m_nPassed = 0;
        uint64_t m_nDropped = 0;
        int m_nLines = 0;
    };

    // Starts the tool quietly on nPorts free ports of the address, with the
    // further arguments; returns once it runs (GetPorts is empty when it
    // did not start).
    CSimProcess(const std::string& strAddress, size_t nPorts, const std::vector<std::string>& oFurther)
    {
        int aPipe[2];
        if (::pipe2(aPipe, O_CLOEXEC) != 0)
        {
            return;
        }
        std::string strPorts;
        for (size_t i = 0; i < nPorts; ++i)
        {
            strPorts += i == 0 ? "0" : ",0";
        }
        std::vector<std::string> oArguments = {CORVEXSIM_TOOL_PATH, "--quiet", "--address", strAddress,
                                               "--ports", strPorts};
        oArguments.insert(oArguments.end(), oFurther.begin(), oFurther.end());
        std::vector<char*> oArgv;
        for (std::string& strArgument : oArguments)
        {
            oArgv.push_back(&strArgument[0]);
        }
        oArgv.push_back(nullptr);
        posix_spawn_file_actions_t oActions;
        posix_spawn_file_actions_init(&oActions);
        posix_spawn_file_actions_adddup2(&oActions, aPipe[1], STDOUT_FILENO);
        const int nError = ::posix_spawn(&m_nPid, oArgv[0], &oActions, nullptr, oArgv.data(), environ);
        posix_spawn_file_actions_destroy(&oActions);
        ::close(aPipe[1]);
        if (nError != 0)
        {
            m_nPid = -1;
            ::close(aPipe[0]);
            return;
        }
        m_pOutput = ::fdopen(aPipe[0], "r");
        std::string strLine;
        while (ReadLine(strLine))
        {
            const size_t nColon = strLine.rfind(':');
            if (strLine.find("listening on") != std::string::npos && nColon != std::string::npos)
            {
                m_oPorts.push_back(static_cast<uint16_t>(std::stoi(strLine.substr(nColon + 1))));
            }
            if (strLine.find("running") != std::string::npos)
            {
                break;
            }
        }
    }
    ~CSimProcess()
    {
        if (m_nPid > 0)
        {
            ::kill(m_nPid, SIGTERM);
            int nStatus = 0;
            ::waitpid(m_nPid, &nStatus, 0);
        }
        if (m_pOutput != nullptr)
        {
            std::fclose(m_pOutput);
        }
    }
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    const std::vector<uint16_t>& GetPorts() const { return m_oPorts; }

    // User and system CPU seconds of the process so far.
    double GetCpuSeconds() const
    {
        std::ifstream oStat("/proc/" + std::to_string(m_nPid) + "/stat");
        std::string strStat;
        std::getline(oStat, strStat);
        const size_t nEnd = strStat.rfind(')');
        if (nEnd == std::string::npos)
        {
            return 0;
        }
        std::istringstream oFields(strStat.substr(nEnd + 2));
        std::string strField;
        unsigned long long nUser = 0, nSystem = 0;
        for (int i = 3; i <= 15 && oFields >> strField; ++i)
        {
            if (i == 14)
            {
                nUser = std::stoull(strField);
            }
            else if (i == 15)
            {
                nSystem = std::stoull(strField);
            }
        }
        return static_cast<double>(nUser + nSystem) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // Asks the tool for its counts (SIGUSR1) and reads them for every port;
    // false when the tool ended before it printed them all.
    bool ReadCounts(std::map<uint16_t, SPortCounts>& oCounts)
    {
        oCounts.clear();
        if (m_nPid <= 0 || m_pOutput == nullptr || ::kill(m_nPid, SIGUSR1) != 0)
        {
            return false;
        }
        // Two lines per CAN port: its bus frames, then its drops.
        size_t nComplete = 0;
        std::string strLine;
        while (nComplete < m_oPorts.size() && ReadLine(strLine))
        {
            unsigned nPort = 0;
            unsigned long long a = 0, b = 0, c = 0;
            if (std::sscanf(strLine.c_str(), "corvexsim: port %u: %llu bus frames generated, %llu passed", &nPort, &a,
                            &b) == 3)
            {
                oCounts[static_cast<uint16_t>(nPort)].m_nGenerated = a;
                oCounts[static_cast<uint16_t>(nPort)].m_nPassed = b;
            }
            else if (std::sscanf(strLine.c_str(), "corvexsim: port %u: %llu requests, %llu indications, %llu telegrams",
                                 &nPort, &a, &b, &c) == 4)
            {
                oCounts[static_cast<uint16_t>(nPort)].m_nDropped = c;
            }
            else
            {
                continue;
            }
            if (++oCounts[static_cast<uint16_t>(nPort)].m_nLines == 2)
            {
                ++nComplete;
            }
        }
        return nComplete == m_oPorts.size();
    }

private:
    bool ReadLine(std::string& strLine)
    {
        char acLine[512];
        if (m_pOutput == nullptr || std::fgets(acLine, sizeof(acLine), m_pOutput) == nullptr)
        {
            return false;
        }
        strLine = acLine;
        return true;
    }

    pid_t m_nPid = -1;
    FILE* m_pOutput = nullptr;
    std::vector<uint16_t> m_oPorts;
};
