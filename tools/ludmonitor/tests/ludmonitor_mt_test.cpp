// The monitor end to end: the frame demo program runs with a Trace.ini that
// turns its remote trace monitor on, and the ludmonitor tool watches it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "boundedcall.h"
#include "demoscratch.h"
#include "ludmonitorclient.h"
#include "rawsocket.h"
#include "waituntil.h"

namespace
{
using CClock = std::chrono::steady_clock;

// Addresses of this file: 127.0.14.200 to 127.0.14.209.
const char* const kAddress = "127.0.14.200";
// A program that reads nothing more listens here.
const char* const kStalledProgram = "127.0.14.202";
// Clients of the test itself come from here: the monitor lets an address keep
// only one connection that has not logged in, and the tool's is kAddress.
const char* const kOtherClient = "127.0.14.201";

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
        ASSERT_TRUE(m_oScratch.IsValid());
        m_nPort = FreePort(kAddress);
        ASSERT_NE(m_nPort, 0);
        // Three places: the tool, a visitor and the one before it that the
        // program has not yet seen go. With every place taken, a newcomer
        // would send the tool away while its login is still on the way.
        m_oScratch.WriteFile("Trace.ini", "[Trace]\nError=1\nWarning=1\nSaveMsg=1\nMonitorOn=1\n[Monitor]\nIPAddress=" +
                                              std::string(kAddress) + "\nPort=" + std::to_string(m_nPort) +
                                              "\nMaxConnections=3\nReserveConnections=1\nUser=engineer\n"
                                              "Password=can-bus\n");
        m_nProgram = m_oScratch.Spawn(m_oScratch.Program(), {"-wait"}, "program.txt");
        ASSERT_GT(m_nProgram, 0);
        // The monitor listens once the program has read its Trace.ini.
        CLudMonitorClient oProbe;
        ASSERT_TRUE(WaitUntil([&] { return oProbe.Connect(kAddress, m_nPort, 1000, kOtherClient); }));
        // The monitor listens before the application has started: its info and
        // its signal handlers are there once the program says it waits.
        ASSERT_TRUE(m_oScratch.WaitForOutput("program.txt", "waiting for a signal")) << ReadFile("program.txt");
    }

    void TearDown() override
    {
        if (m_nProgram > 0)
        {
            kill(m_nProgram, SIGTERM);
            EXPECT_EQ(CDemoScratch::WaitExit(m_nProgram), 0) << ReadFile("program.txt.err");
        }
    }

    pid_t Monitor(const std::vector<std::string>& oArguments, const std::string& strPassword,
                  const std::string& strStdout)
    {
        std::vector<std::string> oAll = {"-a", kAddress, "-p", std::to_string(m_nPort), "-u", "engineer"};
        oAll.insert(oAll.end(), oArguments.begin(), oArguments.end());
        return m_oScratch.Spawn(LUDMONITOR_PATH, oAll, strStdout, {"LUDMONITOR_PASSWORD=" + strPassword});
    }

    // Waits for the process to end by itself; ends it after 60 s.
    static int WaitExitOrKill(pid_t nPid)
    {
        int nStatus = 0;
        if (!WaitUntil([&] { return waitpid(nPid, &nStatus, WNOHANG) != 0; }, 60000))
        {
            kill(nPid, SIGKILL);
            return CDemoScratch::WaitExit(nPid) - 10000;
        }
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1000;
    }

    std::string ReadFile(const std::string& strName) { return m_oScratch.ReadFile(strName); }

    CDemoScratch m_oScratch{LUDFRAMEDEMO_PATH};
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
    // or goes makes the program's monitor connection trace an INFO line. The
    // visitors log in: one that came back before the program saw the last one
    // go would be refused (without a line) as one too many waiting for a login.
    const pid_t nTool = Monitor({"-k", "CLudTCPIPBase=INFO", "-n", "1"}, "can-bus", "tool.txt");
    ASSERT_GT(nTool, 0);
    std::atomic<bool> bDone{false};
    std::thread oVisitor([&] {
        const auto oDeadline = CClock::now() + std::chrono::seconds(60);
        while (!bDone.load() && CClock::now() < oDeadline)
        {
            CLudMonitorClient oVisit;
            int32_t nResult = -1;
            if (oVisit.Connect(kAddress, m_nPort, 1000, kOtherClient))
            {
                oVisit.Login("engineer", "can-bus", nResult);
            }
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

TEST(MonitorClientSend, ToAProgramThatReadsNothingMoreFailsWithinItsTimeAndCloses)
{
    constexpr int kTimeoutMs = 1000;
    uint16_t nPort = 0;
    CRawSocket oListener = CRawSocket::ListeningWithSmallBuffer(kStalledProgram, nPort);
    ASSERT_TRUE(oListener.IsOpen());
    CLudMonitorClient oClient;
    ASSERT_TRUE(oClient.Connect(kStalledProgram, nPort));
    CRawSocket oProgram = oListener.Accept();
    ASSERT_TRUE(oProgram.IsOpen());
    const std::string strBytes(64u * 1024u * 1024u, 'x');  // far more than both sockets take
    CBoundedCall<bool> oSend([&] { return oClient.SendBytes(strBytes, kTimeoutMs); });
    const bool bReturned = oSend.Wait(3 * kTimeoutMs);
    if (!bReturned)
    {
        oProgram.Close();  // resets the connection, so that the test fails instead of hanging
    }
    ASSERT_TRUE(bReturned) << "the send still waits after three times its time";
    EXPECT_FALSE(oSend.Get());
    EXPECT_GE(oSend.ElapsedMs(), kTimeoutMs - 1);
    // A torn telegram would follow: the connection is closed.
    EXPECT_FALSE(oClient.IsOpen());
    EXPECT_TRUE(oProgram.WaitClosed());
}
