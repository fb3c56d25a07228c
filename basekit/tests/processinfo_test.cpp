// Process identity and running another program.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ludprocessinfo.h"

TEST(LudProcessInfo, DescribesThisProcess)
{
    const CLudProcessInfo oInfo;
    EXPECT_EQ(oInfo.GetProcessId(), getpid());
    EXPECT_GT(oInfo.GetThreadId(), 0);
    // The command line must contain the test program's own name, and the thread id must be
    // positive.
    EXPECT_NE(oInfo.GetCommandLine().find("processinfo_test"), std::string::npos);
}

TEST(RunProgramAndWait, ReturnsExitCodeAndPassesArgumentsWithoutShell)
{
    struct Case
    {
        const char* pszProgram;
        std::vector<std::string> oArguments;
        int nExitCode;
    };
    // Arguments go to the program directly, so "a;b" reaches test as one word and both sides
    // compare equal, giving 0. A shell's exit status passes through, and a program that cannot be
    // started yields -1.
    const Case kCases[] = {
        {"true", {}, 0},
        {"false", {}, 1},
        {"sh", {"-c", "exit 7"}, 7},
        {"test", {"a;b", "=", "a;b"}, 0},  // ';' is an argument, not a command separator
        {"no-such-program-here", {}, -1},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(RunProgramAndWait(c.pszProgram, c.oArguments), c.nExitCode) << c.pszProgram;
    }
}
