// The shared library as users load it: programs written in C, linked with
// libcorvexapi.so or loading it at run time, drive a stand-in gateway over
// loopback, and end with handles open, with the trace monitor on and watched,
// and with callbacks that do not come back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cantestfixture.h"
#include "corvexsimcan.h"
#include "file_test_dir.h"
#include "ludmonitorclient.h"
#include "ludprocessinfo.h"
#include "ludtcpipbase.h"
#include "rawsocket.h"

using namespace CANTest;

extern char** environ;

namespace
{
using CClock = std::chrono::steady_clock;

// A program run with its output (both streams) going to a file and its
// standard input coming from the test; killed when still running at the end.
class CChildProgram
{
public:
    CChildProgram() = default;
    CChildProgram(const CChildProgram&) = delete;
    CChildProgram& operator=(const CChildProgram&) = delete;
    ~CChildProgram()
    {
        CloseInput();
        if (m_nPid > 0)
        {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
    }

    // Each of oAddedOptions, "VARIABLE=options", is appended to that
    // sanitizer options variable.
    bool Start(const std::string& strProgram, const std::vector<std::string>& oArguments,
               const std::string& strOutput, const std::vector<std::string>& oAddedOptions = {})
    {
        std::vector<std::string> oPrefixes;
        std::vector<std::string> oOptions;
        for (const std::string& strAdded : oAddedOptions)
        {
            const std::string strVariable = strAdded.substr(0, strAdded.find('='));
            const char* pszValue = getenv(strVariable.c_str());
            oPrefixes.push_back(strVariable + "=");
            oOptions.push_back(oPrefixes.back() + (pszValue != nullptr ? pszValue : "") + ":" +
                               strAdded.substr(strVariable.size() + 1));
        }
        std::vector<char*> oEnvironment;
        for (std::string& strOption : oOptions)
        {
            oEnvironment.push_back(&strOption[0]);
        }
        for (char** ppszVariable = environ; *ppszVariable != nullptr; ++ppszVariable)
        {
            const std::string strVariable(*ppszVariable);
            if (std::none_of(oPrefixes.begin(), oPrefixes.end(),
                             [&](const std::string& strPrefix) { return strVariable.rfind(strPrefix, 0) == 0; }))
            {
                oEnvironment.push_back(*ppszVariable);
            }
        }
        oEnvironment.push_back(nullptr);
        std::vector<char*> oArgv{const_cast<char*>(strProgram.c_str())};
        for (const std::string& strArgument : oArguments)
        {
            oArgv.push_back(const_cast<char*>(strArgument.c_str()));
        }
        oArgv.push_back(nullptr);
        int ahInput[2];
        if (pipe2(ahInput, O_CLOEXEC) != 0)
        {
            return false;
        }
        m_hInput = ahInput[1];
        posix_spawn_file_actions_t oActions;
        posix_spawn_file_actions_init(&oActions);
        posix_spawn_file_actions_adddup2(&oActions, ahInput[0], 0);
        posix_spawn_file_actions_addopen(&oActions, 1, strOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&oActions, 1, 2);
        const int nRc =
            posix_spawn(&m_nPid, strProgram.c_str(), &oActions, nullptr, oArgv.data(), oEnvironment.data());
        posix_spawn_file_actions_destroy(&oActions);
        close(ahInput[0]);
        if (nRc != 0)
        {
            m_nPid = -1;
        }
        return nRc == 0;
    }

    // One line to the program's standard input, which it waits for with "wait".
    bool SendLine()
    {
        return m_hInput >= 0 && write(m_hInput, "\n", 1) == 1;
    }

    void CloseInput()
    {
        if (m_hInput >= 0)
        {
            close(m_hInput);
            m_hInput = -1;
        }
    }

    // True once the program has ended (looked at without waiting).
    bool HasEnded()
    {
        if (m_nPid > 0 && waitpid(m_nPid, &m_nStatus, WNOHANG) != 0)
        {
            m_oEnded = CClock::now();
            m_nPid = -1;
            m_bEnded = true;
        }
        return m_bEnded;
    }

    // The exit code; -1 when it ended by a signal, -2 when it was not seen
    // to end within nMilliseconds (a program still running is killed later).
    int Wait(int nMilliseconds)
    {
        if (!WaitUntil([&] { return HasEnded(); }, nMilliseconds))
        {
            return -2;
        }
        return WIFEXITED(m_nStatus) ? WEXITSTATUS(m_nStatus) : -1;
    }

    // When the program was seen to end.
    CClock::time_point GetEndTime() const { return m_oEnded; }

private:
    pid_t m_nPid = -1;
    int m_hInput = -1;
    bool m_bEnded = false;
    int m_nStatus = 0;
    CClock::time_point m_oEnded;
};

// The daily trace files a program wrote into its directory, joined.
std::string ReadTraceFiles(const CFileTestDir& oDirectory)
{
    std::string strTrace;
    for (const auto& oEntry : std::filesystem::directory_iterator(oDirectory.Path()))
    {
        if (oEntry.path().filename().string().rfind("Trace2", 0) == 0)
        {
            strTrace += oDirectory.ReadFile(oEntry.path().filename().string());
        }
    }
    return strTrace;
}

// The trace lines every handle up to nCount left when the library closed it.
std::vector<std::string> ClosedLines(int nCount)
{
    std::vector<std::string> oLines;
    for (int nHandle = 1; nHandle <= nCount; ++nHandle)
    {
        std::ostringstream oClosed;
        oClosed << "Device handle 0x" << std::hex << nHandle << " is closed.";
        oLines.push_back(oClosed.str());
    }
    return oLines;
}

// Code of a test program that ends with exit() (flatunload.c's EXIT_BY_CALL).
constexpr int EXIT_BY_CALL = 20;

// The monitor of the programs listens on an address of its own.
const char* const kMonitorAddress = "127.0.12.14";
const char* const kMonitorUser = "engineer";
const char* const kMonitorPassword = "can-bus";

// Trace.ini of the library's trace server: every line written, and with
// nMonitorPort the remote trace monitor listening there. strNumbers, when
// given, are the monitor's Port, MaxConnections and ReserveConnections lines.
std::string TraceIni(uint16_t nMonitorPort = 0, const std::string& strNumbers = std::string())
{
    std::string strIni = "[Trace]\nDebug=2\nSaveMsg=1\n";
    if (nMonitorPort != 0)
    {
        strIni += "MonitorOn=1\n[Monitor]\nIPAddress=" + std::string(kMonitorAddress) + "\n" +
                  (strNumbers.empty() ? "Port=" + std::to_string(nMonitorPort) +
                                            "\nMaxConnections=2\nReserveConnections=1\n"
                                      : strNumbers) +
                  "User=" + kMonitorUser + "\nPassword=" + kMonitorPassword + "\n";
    }
    return strIni;
}

// A free port on the monitor's address.
uint16_t FreeMonitorPort()
{
    uint16_t nPort = 0;
    return CRawSocket::Bound(kMonitorAddress, nPort).IsOpen() ? nPort : 0;
}

// How a program that loaded the library at run time ends.
struct SUnloadCase
{
    int nHandles;
    // The program unloads the library itself before it ends.
    bool bUnload;
    // It ends with exit() instead of returning from main.
    bool bExit;
};

// flatunload copied into a directory of its own with a Trace.ini, where its
// trace server writes its daily file.
class CUnloadDirectory : public CFileTestDir
{
public:
    explicit CUnloadDirectory(const std::string& strTraceIni)
    {
        if (IsValid())
        {
            std::filesystem::copy_file(FLATUNLOAD_PROGRAM, Path("flatunload"));
            WriteFile("Trace.ini", strTraceIni);
        }
    }

    // The arguments of flatunload for this library and gateway.
    static std::vector<std::string> Arguments(const std::string& strGateway, int nHandles,
                                              const std::vector<std::string>& oOptions)
    {
        std::vector<std::string> oArguments = {CORVEXAPI_LIBRARY, strGateway, std::to_string(nHandles)};
        oArguments.insert(oArguments.end(), oOptions.begin(), oOptions.end());
        return oArguments;
    }

    bool Start(CChildProgram& oProgram, const std::vector<std::string>& oArguments,
               const std::vector<std::string>& oAddedOptions = {}) const
    {
        return oProgram.Start(Path("flatunload"), oArguments, Path("output.txt"), oAddedOptions);
    }

    std::string Output() const { return ReadFile("output.txt"); }
    bool WaitForOutput(const std::string& strText) const
    {
        return WaitUntil([&] { return Output().find(strText) != std::string::npos; });
    }
};

// Each case runs flatunload against the gateway at strGateway, port 5001,
// with the trace monitor on or off.
void RunUnloadCases(CCorvexSim& oSim, const std::string& strGateway, bool bMonitor,
                    const std::vector<SUnloadCase>& oCases)
{
    for (const SUnloadCase& c : oCases)
    {
        SCOPED_TRACE("handles left open: " + std::to_string(c.nHandles) + (c.bUnload ? ", dlclose" : "") +
                     (c.bExit ? ", exit" : ""));
        const uint32_t nOpenedBefore = oSim.GetDevice().GetOpenCount();
        const uint16_t nMonitorPort = bMonitor ? FreeMonitorPort() : 0;
        ASSERT_EQ(nMonitorPort != 0, bMonitor);
        CUnloadDirectory oDirectory(TraceIni(nMonitorPort));
        ASSERT_TRUE(oDirectory.IsValid());
        std::vector<std::string> oOptions;
        if (c.bUnload)
        {
            oOptions.push_back("dlclose");
        }
        if (c.bExit)
        {
            oOptions.push_back("exit");
        }
        // What the library keeps for its unload entry is never freed, so once
        // it is unloaded the leak check would count it.
        CChildProgram oProgram;
        ASSERT_TRUE(oDirectory.Start(oProgram, CUnloadDirectory::Arguments(strGateway, c.nHandles, oOptions),
                                     c.bUnload ? std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"}
                                               : std::vector<std::string>{}));
        oProgram.CloseInput();
        EXPECT_EQ(oProgram.Wait(60000), c.bExit ? EXIT_BY_CALL : 0) << oDirectory.Output();
        EXPECT_EQ(oSim.GetDevice().GetOpenCount() - nOpenedBefore, uint32_t(c.nHandles));
        EXPECT_TRUE(oSim.WaitForConnectionCount(0, WAIT_MS));

        // The library closed every handle itself before it left the process,
        // and its trace server wrote that before it stopped.
        const std::string strTrace = ReadTraceFiles(oDirectory);
        EXPECT_NE(strTrace.find("Trace-Server wurde gestartet"), std::string::npos) << strTrace;
        EXPECT_EQ(strTrace.find("Trace-Monitor gestartet") != std::string::npos, bMonitor) << strTrace;
        for (const std::string& strClosed : ClosedLines(c.nHandles))
        {
            EXPECT_NE(strTrace.find(strClosed), std::string::npos) << strTrace;
        }
    }
}
}  // namespace

TEST(FlatInterfaceShared, ProgramInCOpensWritesReceivesAndCloses)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.12.11", 5001), 0);

    // The program runs from a directory of its own, where its trace server
    // reads Trace.ini and writes its daily file.
    CFileTestDir oDirectory;
    ASSERT_TRUE(oDirectory.IsValid());
    std::filesystem::copy_file(FLATCLIENT_PROGRAM, oDirectory.Path("flatclient"));
    oDirectory.WriteFile("Trace.ini", "[Trace]\nDebug=2\nSaveMsg=1\n");
    EXPECT_EQ(RunProgramAndWait(oDirectory.Path("flatclient"), {"127.0.12.11"}), 0);

    // What the program did, as the gateway saw it.
    EXPECT_EQ(oCAN.GetGlobals().m_nMode, 1);
    ASSERT_EQ(oCAN.GetWrittenCount(), 1u);
    EXPECT_EQ(oCAN.GetWrittenFrames().at(0).m_nIdentifier, 0x123u);
    EXPECT_EQ(Hex(oCAN.GetWrittenFrames().at(0).m_strData), "11 22 33");
    EXPECT_EQ(oSim.GetDevice().GetOpenCount(), 2u);
    EXPECT_EQ(oSim.GetDevice().GetCloseCount(), 1u);
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, WAIT_MS));

    // When the library left the process it closed the handle the program left
    // open (the second, in a fresh process) and stopped the trace server,
    // which wrote all it had.
    const std::string strTrace = ReadTraceFiles(oDirectory);
    EXPECT_NE(strTrace.find("Device handle 0x1 is closed."), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("Device handle 0x2 is closed."), std::string::npos) << strTrace;
}

TEST(FlatInterfaceShared, ProgramThatLoadedTheLibraryEndsWithHandlesOpen)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.12.12", 5001), 0);
    RunUnloadCases(oSim, "127.0.12.12", false,
                   {{0, false, false}, {2, false, false}, {8, false, false}, {2, true, false}});
}

// Stopping the monitor gives its listening socket back to the process-wide
// table, which the unload entry reaches after the static objects are gone.
TEST(FlatInterfaceShared, ProgramThatLoadedTheLibraryEndsWithTheTraceMonitorOn)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.12.16", 5001), 0);
    RunUnloadCases(oSim, "127.0.12.16", true, {{0, false, false}, {8, false, true}, {2, true, false}});
}

TEST(FlatInterfaceShared, ProgramThatLoadedTheLibraryEndsWhileAMonitorClientWatches)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.12.13", 5001), 0);

    for (const bool bExit : {false, true})
    {
        SCOPED_TRACE(bExit ? "exit" : "return");
        const uint16_t nMonitorPort = FreeMonitorPort();
        ASSERT_NE(nMonitorPort, 0);
        CUnloadDirectory oDirectory(TraceIni(nMonitorPort));
        ASSERT_TRUE(oDirectory.IsValid());
        std::vector<std::string> oOptions = {"wait"};
        if (bExit)
        {
            oOptions.push_back("exit");
        }
        CChildProgram oProgram;
        ASSERT_TRUE(oDirectory.Start(oProgram, CUnloadDirectory::Arguments("127.0.12.13", 2, oOptions)));
        ASSERT_TRUE(oDirectory.WaitForOutput("2 handles open")) << oDirectory.Output();

        // A client logs in and watches every line of every class.
        CLudMonitorClient oClient;
        ASSERT_TRUE(oClient.Connect(kMonitorAddress, nMonitorPort));
        int32_t nResult = -1;
        ASSERT_TRUE(oClient.Login(kMonitorUser, kMonitorPassword, nResult));
        ASSERT_EQ(nResult, 0);
        ASSERT_TRUE(oClient.SetClassLevel("*", 0x3F, nResult));
        ASSERT_TRUE(oClient.StartMonitoring());

        // The program ends; the client sees the lines of the handles' closing
        // until the library's trace server closes its connection.
        ASSERT_TRUE(oProgram.SendLine());
        std::string strWatched;
        CLudMonitorClient::SLine oLine;
        while (oClient.WaitLine(oLine))
        {
            strWatched += oLine.m_strText + "\n";
        }
        EXPECT_TRUE(oClient.WaitClosed());
        EXPECT_EQ(oProgram.Wait(60000), bExit ? EXIT_BY_CALL : 0) << oDirectory.Output();
        for (const std::string& strClosed : ClosedLines(2))
        {
            EXPECT_NE(strWatched.find(strClosed), std::string::npos) << strWatched;
        }
        EXPECT_TRUE(oSim.WaitForConnectionCount(0, WAIT_MS));
    }
}

// A host program must not end inside CANTraceStart because of a Trace.ini:
// absurd monitor numbers are cut, the monitor listens and the program goes on.
TEST(FlatInterfaceShared, ProgramWhoseTraceIniHasAbsurdMonitorNumbersStartsItsMonitor)
{
    struct Case
    {
        const char* pszNumbers;
        // Added to the free port for the Port line.
        int64_t nPortOffset;
        // What the WARNING names; null: the port.
        const char* pszNamed;
    };
    const Case kCases[] = {
        {"MaxConnections=-1\nReserveConnections=1\n", 0, "MaxConnections=4294967295, verwendet wird 32"},
        {"MaxConnections=100000000\nReserveConnections=1\n", 0, "MaxConnections=100000000, verwendet wird 32"},
        {"MaxConnections=2000\nReserveConnections=2000\n", 0, "ReserveConnections=2000, verwendet wird 32"},
        {"MaxConnections=2\nReserveConnections=1\n", 65536, nullptr},
    };
    for (const Case& c : kCases)
    {
        const uint16_t nMonitorPort = FreeMonitorPort();
        ASSERT_NE(nMonitorPort, 0);
        const std::string strPort = "Port=" + std::to_string(nMonitorPort + c.nPortOffset);
        const std::string strNumbers = strPort + "\n" + c.pszNumbers;
        const std::string strNamed =
            c.pszNamed != nullptr ? c.pszNamed : strPort + ", verwendet wird " + std::to_string(nMonitorPort);
        SCOPED_TRACE(strNumbers);
        CUnloadDirectory oDirectory(TraceIni(nMonitorPort, strNumbers));
        ASSERT_TRUE(oDirectory.IsValid());
        // Should the numbers ever reach an allocation again, the sanitizers
        // refuse it instead of taking the machine's memory.
        CChildProgram oProgram;
        ASSERT_TRUE(oDirectory.Start(oProgram, CUnloadDirectory::Arguments("127.0.12.17", 0, {"wait"}),
                                     {"ASAN_OPTIONS=max_allocation_size_mb=1024",
                                      "TSAN_OPTIONS=max_allocation_size_mb=1024"}));
        ASSERT_TRUE(oDirectory.WaitForOutput("0 handles open")) << oDirectory.Output();

        // The monitor listens on the port's low 16 bits and lets the owner in.
        CLudMonitorClient oClient;
        ASSERT_TRUE(oClient.Connect(kMonitorAddress, nMonitorPort)) << oDirectory.Output();
        int32_t nResult = -1;
        ASSERT_TRUE(oClient.Login(kMonitorUser, kMonitorPassword, nResult));
        EXPECT_EQ(nResult, 0);
        ASSERT_TRUE(oProgram.SendLine());
        EXPECT_EQ(oProgram.Wait(60000), 0) << oDirectory.Output();

        const std::string strTrace = ReadTraceFiles(oDirectory);
        EXPECT_NE(strTrace.find("Trace-Monitor gestartet"), std::string::npos) << strTrace;
        const std::string strBounds = "Trace-Monitor: Werte aus Trace.ini [Monitor] außerhalb der Grenzen";
        const size_t nAt = strTrace.find(strBounds);
        ASSERT_NE(nAt, std::string::npos) << strTrace;
        EXPECT_EQ(strTrace.find(strBounds, nAt + 1), std::string::npos) << strTrace;
        const std::string strLine = strTrace.substr(nAt, strTrace.find('\n', nAt) - nAt);
        EXPECT_NE(strLine.find(strNamed), std::string::npos) << strLine;
    }
}

TEST(FlatInterfaceShared, HandlesWhoseCallbacksDoNotComeBackAreClosedWithinOneShutdownTime)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.12.15", 5001), 0);
    const int nShutdownMs = static_cast<int>(SLudTCPIPTimings().m_nShutdownDisconnectMs);
    constexpr int HANDLES = 8;

    // Two programs at once. block: the callback waits for ever; quit: it
    // ends its thread, as an interpreter does with threads that enter it
    // while it shuts down.
    const char* const kCallbacks[] = {"block", "quit"};
    std::vector<std::unique_ptr<CUnloadDirectory>> oDirectories;
    std::vector<std::unique_ptr<CChildProgram>> oPrograms;
    for (const char* pszCallback : kCallbacks)
    {
        oDirectories.push_back(std::make_unique<CUnloadDirectory>(TraceIni()));
        oPrograms.push_back(std::make_unique<CChildProgram>());
        ASSERT_TRUE(oDirectories.back()->IsValid());
        // The threads that the callbacks end are never joined: nothing can
        // tell their end from a callback that is merely slow.
        ASSERT_TRUE(oDirectories.back()->Start(*oPrograms.back(),
                                               CUnloadDirectory::Arguments("127.0.12.15", HANDLES, {pszCallback}),
                                               {"TSAN_OPTIONS=report_thread_leaks=0"}));
        oPrograms.back()->CloseInput();
    }
    for (const auto& poDirectory : oDirectories)
    {
        ASSERT_TRUE(poDirectory->WaitForOutput(std::to_string(HANDLES) + " handles open")) << poDirectory->Output();
    }
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x123;
    oFrame.m_strData = "\x11";
    EXPECT_EQ(oCAN.PutOnBus(oFrame), size_t(2 * HANDLES));

    // Every read thread is held up by its callback when the programs end.
    // Waiting for the read threads one after the other would take 8 shutdown
    // times (or, for callbacks that never return, no end).
    EXPECT_TRUE(WaitUntil([&] { return oPrograms[0]->HasEnded() & oPrograms[1]->HasEnded(); },
                          TEST_WAIT_MS + HANDLES * nShutdownMs));
    for (size_t i = 0; i < oPrograms.size(); ++i)
    {
        SCOPED_TRACE(kCallbacks[i]);
        const std::string strOutput = oDirectories[i]->Output();
        EXPECT_EQ(oPrograms[i]->Wait(0), 0) << strOutput;
        const size_t nAt = strOutput.find("ending at ");
        ASSERT_NE(nAt, std::string::npos) << strOutput;
        const CClock::time_point oEnding{std::chrono::milliseconds(std::stoll(strOutput.substr(nAt + 10)))};
        const auto nExitMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(oPrograms[i]->GetEndTime() - oEnding).count();
        EXPECT_LT(nExitMs, nShutdownMs * 5 / 2);

        // Each handle was left to the end of the process.
        const std::string strTrace = ReadTraceFiles(*oDirectories[i]);
        for (int nHandle = 1; nHandle <= HANDLES; ++nHandle)
        {
            std::ostringstream oLeft;
            oLeft << "Device handle 0x" << std::hex << nHandle << " is left open";
            EXPECT_NE(strTrace.find(oLeft.str()), std::string::npos) << strTrace;
        }
    }
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, WAIT_MS));
}

TEST(FlatInterfaceShared, ProgramEndedByACallbackClosesTheOtherHandlesAndLeavesThatOne)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.38.12", 5001), 0);
    CUnloadDirectory oDirectory(TraceIni());
    ASSERT_TRUE(oDirectory.IsValid());
    CChildProgram oProgram;
    // The unload entry runs in the first handle's read thread, which exit()
    // ends inside its callback.
    ASSERT_TRUE(oDirectory.Start(oProgram, CUnloadDirectory::Arguments("127.0.38.12", 2, {"exitcb"})));
    oProgram.CloseInput();
    ASSERT_TRUE(oDirectory.WaitForOutput("2 handles open")) << oDirectory.Output();
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x123;
    oFrame.m_strData = "\x11";
    EXPECT_EQ(oCAN.PutOnBus(oFrame), 2u);
    EXPECT_EQ(oProgram.Wait(60000), EXIT_BY_CALL) << oDirectory.Output();
    EXPECT_NE(oDirectory.Output().find("ending in a callback"), std::string::npos) << oDirectory.Output();
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, WAIT_MS));
    // That handle's client is not deleted under the thread the program ends in.
    const std::string strTrace = ReadTraceFiles(oDirectory);
    EXPECT_NE(strTrace.find("Device handle 0x1 is left open"), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("Device handle 0x2 is closed."), std::string::npos) << strTrace;
}
