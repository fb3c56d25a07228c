// The monitor end to end: the frame demo program runs with a Trace.ini that
// turns its remote trace monitor on, and the ludmonitor tool watches it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ludmonitorclient.h"

extern char** environ;

namespace
{
using CClock = std::chrono::steady_clock;

// Addresses of this file: 127.0.14.200 to 127.0.14.209.
const char* const kAddress = "127.0.14.200";

uint16_t FreePort(const std::string& strAddress)
{
    const int hProbe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    inet_aton(strAddress.c_str(), &oAddress.sin_addr);
    socklen_t nLength = sizeof(oAddress);
    uint16_t nPort = 0;
    if (bind(hProbe, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) == 0 &&
        getsockname(hProbe, reinterpret_cast<sockaddr*>(&oAddress), &nLength) == 0)
    {
        nPort = ntohs(oAddress.sin_port);
    }
    close(hProbe);
    return nPort;
}

class CMonitoredProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szTemplate[] = "/tmp/ludmonitorXXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_strDir = std::string(szTemplate) + "/";
        m_strProgram = m_strDir + "ludframedemo";
        std::ifstream oIn(LUDFRAMEDEMO_PATH, std::ios::binary);
        std::ofstream oOut(m_strProgram, std::ios::binary);
        oOut << oIn.rdbuf();
        oOut.close();
        ASSERT_EQ(chmod(m_strProgram.c_str(), 0755), 0);
        m_nPort = FreePort(kAddress);
        ASSERT_NE(m_nPort, 0);
        std::ofstream oIni(m_strDir + "Trace.ini");
        oIni << "[Trace]\nError=1\nWarning=1\nSaveMsg=1\nMonitorOn=1\n[Monitor]\nIPAddress=" << kAddress
             << "\nPort=" << m_nPort << "\nMaxConnections=2\nReserveConnections=1\nUser=engineer\nPassword=can-bus\n";
        oIni.close();
        m_nProgram = Spawn(m_strProgram, {"-wait"}, {}, "program.txt");
        ASSERT_GT(m_nProgram, 0);
        // The monitor listens once the program has read its Trace.ini.
        const auto oDeadline = CClock::now() + std::chrono::seconds(30);
        CLudMonitorClient oProbe;
        while (!oProbe.Connect(kAddress, m_nPort, 1000) && CClock::now() < oDeadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(oProbe.IsOpen());
    }

    void TearDown() override
    {
        if (m_nProgram > 0)
        {
            kill(m_nProgram, SIGTERM);
            EXPECT_EQ(WaitExit(m_nProgram), 0);
        }
        const std::string strCommand = "rm -rf '" + m_strDir + "'";
        (void)!system(strCommand.c_str());
    }

    pid_t Spawn(const std::string& strPath, const std::vector<std::string>& oArguments,
                const std::vector<std::string>& oEnvironment, const std::string& strStdout)
    {
        std::vector<char*> oArgv;
        oArgv.push_back(const_cast<char*>(strPath.c_str()));
        for (const std::string& strArgument : oArguments)
        {
            oArgv.push_back(const_cast<char*>(strArgument.c_str()));
        }
        oArgv.push_back(nullptr);
        std::vector<char*> oEnv;
        for (char** p = environ; *p != nullptr; ++p)
        {
            oEnv.push_back(*p);
        }
        for (const std::string& strVariable : oEnvironment)
        {
            oEnv.push_back(const_cast<char*>(strVariable.c_str()));
        }
        oEnv.push_back(nullptr);
        posix_spawn_file_actions_t oActions;
        posix_spawn_file_actions_init(&oActions);
        posix_spawn_file_actions_addopen(&oActions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&oActions, 1, (m_strDir + strStdout).c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&oActions, 2, (m_strDir + strStdout + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t nPid = -1;
        const int nRc = posix_spawn(&nPid, strPath.c_str(), &oActions, nullptr, oArgv.data(), oEnv.data());
        posix_spawn_file_actions_destroy(&oActions);
        return nRc == 0 ? nPid : -1;
    }

    pid_t Monitor(const std::vector<std::string>& oArguments, const std::string& strPassword,
                  const std::string& strStdout)
    {
        std::vector<std::string> oAll = {"-a", kAddress, "-p", std::to_string(m_nPort), "-u", "engineer"};
        oAll.insert(oAll.end(), oArguments.begin(), oArguments.end());
        return Spawn(LUDMONITOR_PATH, oAll, {"LUDMONITOR_PASSWORD=" + strPassword}, strStdout);
    }

    static int WaitExit(pid_t nPid)
    {
        int nStatus = 0;
        if (waitpid(nPid, &nStatus, 0) != nPid || !WIFEXITED(nStatus))
        {
            return -1000 - (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
        }
        return WEXITSTATUS(nStatus);
    }

    // Waits for the process to end by itself; ends it after 60 s.
    static int WaitExitOrKill(pid_t nPid)
    {
        const auto oDeadline = CClock::now() + std::chrono::seconds(60);
        int nStatus = 0;
        while (waitpid(nPid, &nStatus, WNOHANG) == 0)
        {
            if (CClock::now() >= oDeadline)
            {
                kill(nPid, SIGKILL);
                return WaitExit(nPid) - 10000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1000;
    }

    std::string ReadFile(const std::string& strName)
    {
        std::ifstream oIn(m_strDir + strName);
        std::stringstream oText;
        oText << oIn.rdbuf();
        return oText.str();
    }

    std::string m_strDir;
    std::string m_strProgram;
    uint16_t m_nPort = 0;
    pid_t m_nProgram = -1;
};
}  // namespace

TEST_F(CMonitoredProgram, ToolShowsApplicationInfoAndChannelList)
{
    const pid_t nTool = Monitor({"-i", "-l"}, "can-bus", "tool.txt");
    ASSERT_GT(nTool, 0);
    EXPECT_EQ(WaitExitOrKill(nTool), 0) << ReadFile("tool.txt.err");
    const std::string strOut = ReadFile("tool.txt");
    EXPECT_EQ(strOut.rfind("ludframedemo started at ", 0), 0u) << strOut;
    EXPECT_NE(strOut.find("\t/CLudBaseApplication\n"), std::string::npos) << strOut;
}

TEST_F(CMonitoredProgram, WrongPasswordIsRefused)
{
    const pid_t nTool = Monitor({"-i"}, "guess", "tool.txt");
    ASSERT_GT(nTool, 0);
    EXPECT_EQ(WaitExitOrKill(nTool), 1);
    EXPECT_EQ(ReadFile("tool.txt.err"), "ludmonitor: login failed: password wrong\n");
    EXPECT_EQ(ReadFile("tool.txt"), "");
}

TEST_F(CMonitoredProgram, ToolPrintsTheProgramsTraceLinesAsTheyAreWritten)
{
    // The tool asks for INFO of the connection class; each client that comes
    // or goes makes the program's monitor connection trace an INFO line.
    const pid_t nTool = Monitor({"-k", "CLudTCPIPBase=INFO", "-n", "1"}, "can-bus", "tool.txt");
    ASSERT_GT(nTool, 0);
    std::atomic<bool> bDone{false};
    std::thread oVisitor([&] {
        const auto oDeadline = CClock::now() + std::chrono::seconds(60);
        while (!bDone.load() && CClock::now() < oDeadline)
        {
            CLudMonitorClient oVisit;
            oVisit.Connect(kAddress, m_nPort, 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int nExit = WaitExitOrKill(nTool);
    bDone.store(true);
    oVisitor.join();
    EXPECT_EQ(nExit, 0) << ReadFile("tool.txt.err");
    const std::string strOut = ReadFile("tool.txt");
    EXPECT_NE(strOut.find(" INFO CLudTCPIPBase "), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("TCP/IP-Address=" + std::string(kAddress)), std::string::npos) << strOut;
}
