// Where scripts come from: only plain file names that the script folder's
// listing holds, below the program's directory (here a temporary one).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_test_dir.h"
#include "luascriptpath.h"

namespace
{
// Only IsPlainFileName is checked here, with no folder involved. Names with spaces, hyphens,
// underscores or several single dots pass. The test expects every other kind to fail: the empty
// name, any forward or back slash, "..", a doubled dot inside a name ("a..lua"), a newline or tab,
// and "./".
TEST(LuaScriptPath, PlainFileNamesOnly)
{
    struct Case
    {
        const char* pszName;
        bool bPlain;
    };
    const Case kCases[] = {
        {"counter.lua", true},        {"my script.lua", true},      {"a-b_c.1.lua", true},
        {"", false},                  {"../counter.lua", false},    {"..", false},
        {"sub/counter.lua", false},   {"/etc/passwd", false},       {"..\\counter.lua", false},
        {"x\\y.lua", false},          {"a..lua", false},            {"line\nbreak.lua", false},
        {"tab\t.lua", false},         {"./counter.lua", false},
    };
    for (const Case& c : kCases)
    {
        // The streamed name tells which row failed; for the "line\nbreak.lua" row the message
        // itself spans two lines.
        EXPECT_EQ(CLuaScriptPath::IsPlainFileName(c.pszName), c.bPlain) << c.pszName;
    }
}

// Each test gets a fresh temporary program directory as the base, and TearDown sets the base back
// to empty so that it does not carry over into later tests.
struct LuaScriptPathTest : ::testing::Test
{
    CFileTestDir oProgram;

    void SetUp() override
    {
        // The base carries a trailing slash, so resolved paths come out as Path() + "/lua/...",
        // which is what the expectations compare against.
        CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
        // Each file is placed so that some refusal case below meets it: a script in the wrong
        // folder, one a folder up, a non-script beside a script, and one in a subfolder.
        oProgram.WriteFile("lua/send/counter.lua", "function runsend(h) end\n");
        oProgram.WriteFile("lua/interpret/show.lua", "function interpret() end\n");
        oProgram.WriteFile("lua/counter.lua", "-- one folder up\n");
        oProgram.WriteFile("lua/send/readme.txt", "not a script\n");
        oProgram.WriteFile("lua/send/sub/inner.lua", "-- in a subfolder\n");
    }
    void TearDown() override { CLuaScriptPath::SetBaseDirectory(""); }
};

// Both out-parameters are preset. "stale" in strError shows that a successful Resolve clears it
// rather than leaving it as it was.
TEST_F(LuaScriptPathTest, ListedScriptResolvesBelowTheProgramDirectory)
{
    std::string strPath;
    std::string strError = "stale";
    ASSERT_TRUE(CLuaScriptPath::Resolve(CLuaScriptPath::SEND_FOLDER, "counter.lua", strPath, strError));
    EXPECT_EQ(strPath, oProgram.Path() + "/lua/send/counter.lua");
    EXPECT_TRUE(strError.empty());
    // strPath is reused without resetting, so this expectation holds only if Resolve overwrites
    // it.
    ASSERT_TRUE(CLuaScriptPath::Resolve(CLuaScriptPath::INTERPRETER_FOLDER, "show.lua", strPath, strError));
    EXPECT_EQ(strPath, oProgram.Path() + "/lua/interpret/show.lua");
}

// Every refusal returns false, empties strPath (preset to "stale") and names a reason. Names that
// fail the plain-name check are refused before any listing. readme.txt and the directory "sub" do
// exist in lua/send, yet they get the same reason as a missing name. counter.lua and show.lua are
// refused in the folder they are not in, so the two folders are kept apart.
TEST_F(LuaScriptPathTest, EveryOtherNameIsRefusedWithAReason)
{
    struct Case
    {
        const char* pszFolder;
        const char* pszName;
        const char* pszReason;
    };
    const Case kCases[] = {
        {CLuaScriptPath::SEND_FOLDER, "", "No script is chosen"},
        {CLuaScriptPath::SEND_FOLDER, "../counter.lua", "not a plain file name"},
        {CLuaScriptPath::SEND_FOLDER, "sub/inner.lua", "not a plain file name"},
        {CLuaScriptPath::SEND_FOLDER, "..", "not a plain file name"},
        {CLuaScriptPath::SEND_FOLDER, "/tmp/evil.lua", "not a plain file name"},
        {CLuaScriptPath::SEND_FOLDER, "missing.lua", "not in the script folder"},
        {CLuaScriptPath::SEND_FOLDER, "readme.txt", "not in the script folder"},
        {CLuaScriptPath::SEND_FOLDER, "sub", "not in the script folder"},
        {CLuaScriptPath::SEND_FOLDER, "show.lua", "not in the script folder"},
        {CLuaScriptPath::INTERPRETER_FOLDER, "counter.lua", "not in the script folder"},
    };
    for (const Case& c : kCases)
    {
        std::string strPath = "stale";
        std::string strError;
        EXPECT_FALSE(CLuaScriptPath::Resolve(c.pszFolder, c.pszName, strPath, strError)) << c.pszName;
        EXPECT_TRUE(strPath.empty()) << c.pszName;
        EXPECT_NE(strError.find(c.pszReason), std::string::npos) << c.pszName << ": " << strError;
    }
}

// The working directory is switched to a second temporary tree with the same relative layout.
// counter.lua must still resolve to the program directory's copy, and other.lua, which exists only
// under the working directory, must be refused.
TEST_F(LuaScriptPathTest, TheWorkingDirectoryNeverDecides)
{
    // A lua/send/counter.lua below the working directory changes nothing:
    // the name resolves below the program directory all the same.
    CFileTestDir oWork;
    oWork.WriteFile("lua/send/counter.lua", "os.exit(1)\n");
    oWork.WriteFile("lua/send/other.lua", "os.exit(1)\n");
    const std::string strOld = std::filesystem::current_path().string();
    // The process-wide working directory changes here. Only EXPECTs follow before the restore, so
    // a failure does not skip putting it back.
    std::filesystem::current_path(oWork.Path());
    std::string strPath;
    std::string strError;
    EXPECT_TRUE(CLuaScriptPath::Resolve(CLuaScriptPath::SEND_FOLDER, "counter.lua", strPath, strError));
    EXPECT_EQ(strPath, oProgram.Path() + "/lua/send/counter.lua");
    EXPECT_FALSE(CLuaScriptPath::Resolve(CLuaScriptPath::SEND_FOLDER, "other.lua", strPath, strError));
    std::filesystem::current_path(strOld);
}
}  // namespace
