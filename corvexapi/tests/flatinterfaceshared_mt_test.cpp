// The shared library as users load it: a program written in C, linked with
// libcorvexapi.so, drives a stand-in gateway over loopback.
#include <gtest/gtest.h>

#include <filesystem>

#include "file_test_dir.h"
#include "cantestfixture.h"
#include "corvexsimcan.h"
#include "ludprocessinfo.h"

using namespace CANTest;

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
    std::string strTrace;
    for (const auto& oEntry : std::filesystem::directory_iterator(oDirectory.Path()))
    {
        if (oEntry.path().filename().string().rfind("Trace2", 0) == 0)
        {
            strTrace += oDirectory.ReadFile(oEntry.path().filename().string());
        }
    }
    EXPECT_NE(strTrace.find("Device handle 0x1 is closed."), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("Device handle 0x2 is closed."), std::string::npos) << strTrace;
}
