// The shared library as users load it: programs written in C, linked with
// libcorvexapi.so or loading it at run time, drive a stand-in gateway over
// loopback.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_test_dir.h"
#include "cantestfixture.h"
#include "corvexsimcan.h"
#include "ludprocessinfo.h"

using namespace CANTest;

extern char** environ;

namespace
{
// Runs strProgram with its output (both streams) going to strOutput and
// strAddedAsanOptions appended to ASAN_OPTIONS; its exit code, or -1 when it
// did not start or ended by a signal. A program still running after a
// minute is killed and gives -2.
int RunProgramWithDeadline(const std::string& strProgram, const std::vector<std::string>& oArguments,
                           const std::string& strOutput, const std::string& strAddedAsanOptions)
{
    const char* pszAsanOptions = getenv("ASAN_OPTIONS");
    std::string strAsanOptions = std::string("ASAN_OPTIONS=") + (pszAsanOptions != nullptr ? pszAsanOptions : "");
    if (!strAddedAsanOptions.empty())
    {
        strAsanOptions += ":" + strAddedAsanOptions;
    }
    std::vector<char*> oEnvironment{const_cast<char*>(strAsanOptions.c_str())};
    for (char** ppszVariable = environ; *ppszVariable != nullptr; ++ppszVariable)
    {
        if (std::string(*ppszVariable).rfind("ASAN_OPTIONS=", 0) != 0)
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
    posix_spawn_file_actions_t oActions;
    posix_spawn_file_actions_init(&oActions);
    posix_spawn_file_actions_addopen(&oActions, 1, strOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&oActions, 1, 2);
    pid_t nPid = -1;
    const int nRc = posix_spawn(&nPid, strProgram.c_str(), &oActions, nullptr, oArgv.data(), oEnvironment.data());
    posix_spawn_file_actions_destroy(&oActions);
    if (nRc != 0)
    {
        return -1;
    }
    int nStatus = 0;
    if (!WaitUntil([&] { return waitpid(nPid, &nStatus, WNOHANG) != 0; }, 60000))
    {
        kill(nPid, SIGKILL);
        waitpid(nPid, &nStatus, 0);
        return -2;
    }
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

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

    struct SCase
    {
        int nHandles;
        // The program unloads the library itself before it ends.
        bool bUnload;
    };
    const SCase kCases[] = {
        {0, false},
        {2, false},
        {8, false},
        {2, true},
    };
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE("handles left open: " + std::to_string(c.nHandles) + (c.bUnload ? ", dlclose" : ""));
        const uint32_t nOpenedBefore = oSim.GetDevice().GetOpenCount();
        CFileTestDir oDirectory;
        ASSERT_TRUE(oDirectory.IsValid());
        std::filesystem::copy_file(FLATUNLOAD_PROGRAM, oDirectory.Path("flatunload"));
        oDirectory.WriteFile("Trace.ini", "[Trace]\nDebug=2\nSaveMsg=1\n");
        std::vector<std::string> oArguments = {CORVEXAPI_LIBRARY, "127.0.12.12", std::to_string(c.nHandles)};
        if (c.bUnload)
        {
            oArguments.push_back("dlclose");
        }
        // What the library keeps for its unload entry is never freed, so once
        // it is unloaded the leak check would count it.
        EXPECT_EQ(RunProgramWithDeadline(oDirectory.Path("flatunload"), oArguments, oDirectory.Path("output.txt"),
                                         c.bUnload ? "detect_leaks=0" : ""),
                  0)
            << oDirectory.ReadFile("output.txt");
        EXPECT_EQ(oSim.GetDevice().GetOpenCount() - nOpenedBefore, uint32_t(c.nHandles));
        EXPECT_TRUE(oSim.WaitForConnectionCount(0, WAIT_MS));

        // The library closed every handle itself before it left the process,
        // and its trace server wrote that before it stopped.
        const std::string strTrace = ReadTraceFiles(oDirectory);
        EXPECT_NE(strTrace.find("Trace-Server wurde gestartet"), std::string::npos) << strTrace;
        for (int nHandle = 1; nHandle <= c.nHandles; ++nHandle)
        {
            std::ostringstream oClosed;
            oClosed << "Device handle 0x" << std::hex << nHandle << " is closed.";
            EXPECT_NE(strTrace.find(oClosed.str()), std::string::npos) << strTrace;
        }
    }
}
