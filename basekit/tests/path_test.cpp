// Tests of the path helpers: splitting, stripping, resolving, and the
// working and program directories.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "file_test_dir.h"
#include "ludpath.h"

namespace
{
// Each row gives a path and the directory, name and extension SplitPath must produce; the test
// also requires the three parts to join back into the path.
struct SplitCase
{
    const char* pszPath;
    const char* pszDirectory;
    const char* pszName;
    const char* pszExtension;
};

// The extension starts at the last '.' of the last component, so "file.tar.gz" gives name
// "file.tar" and ".gz", and "trailing." keeps a lone "." as its extension. A leading dot, as in
// ".profile", stays in the name, and a dot inside a directory ("a.b/c") is never an extension.
const SplitCase kSplitCases[] = {
    {"/dir/sub/file.tar.gz", "/dir/sub/", "file.tar", ".gz"},
    {"//server/share/a.txt", "//server/share/", "a", ".txt"},
    {"dir/", "dir/", "", ""},
    {"dir/sub.d/", "dir/sub.d/", "", ""},
    {"/file", "/", "file", ""},
    {".profile", "", ".profile", ""},
    {"/home/u/.profile", "/home/u/", ".profile", ""},
    {"", "", "", ""},
    {"/", "/", "", ""},
    {"name", "", "name", ""},
    {"a.b/c", "a.b/", "c", ""},
    {"archive.tar.gz", "", "archive.tar", ".gz"},
    {"trailing.", "", "trailing", "."},
    // The backslash separates too, and a drive letter is just a name.
    {"C:\\dir\\file.txt", "C:\\dir\\", "file", ".txt"},
    {"dir\\sub/name.ini", "dir\\sub/", "name", ".ini"},
    {"C:", "", "C:", ""},
};

// Each row gives a relative path, a base and the path CombinePath must return.
struct CombineCase
{
    const char* pszRelative;
    const char* pszBase;
    const char* pszExpected;
};

// Leading "./" and "../" prefixes are consumed against the base: "../../x.ini" on "/a/b" drops "b"
// then "a" to give "/x.ini", and climbing past the root stays there ("../../../../x" on "/a" gives
// "/x"). A bare ".." with no separator after it is kept as a name. Backslashes in the relative
// part come out as '/', a base without a trailing separator gets one, and an empty base means the
// root.
const CombineCase kCombineCases[] = {
    {"Trace.ini", "/Prog/bin/", "/Prog/bin/Trace.ini"},
    {"Trace.ini", "/Prog/bin", "/Prog/bin/Trace.ini"},
    {"../../x.ini", "/a/b", "/x.ini"},
    {"../x.ini", "/a/b/", "/a/x.ini"},
    {"..\\x.ini", "/a/b", "/a/x.ini"},
    {"../../../../x", "/a", "/x"},
    {"./x/y.ini", "/a", "/a/x/y.ini"},
    {".\\x\\y.ini", "/a", "/a/x/y.ini"},
    {"././../x", "/a/b", "/a/x"},
    {".//x", "/a", "/a/x"},
    {".hidden", "/a", "/a/.hidden"},
    {"..", "/a/b", "/a/b/.."},
    // Only leading prefixes are resolved.
    {"x/../y", "/a", "/a/x/../y"},
    {"sub\\x.ini", "/a", "/a/sub/x.ini"},
    {"\\x.ini", "/a", "/a/x.ini"},
    {"", "/a", "/a/"},
    {"x.ini", "", "/x.ini"},
    {"x.ini", "/", "/x.ini"},
    {"x.ini", "rel/dir", "rel/dir/x.ini"},
    // An absolute path is returned as given.
    {"/etc/x.ini", "/a", "/etc/x.ini"},
    {"/etc/../x\\y", "/a", "/etc/../x\\y"},
    {"//net/x", "/a", "//net/x"},
};

// Keeps the process's working directory across a test that changes it.
class CWorkingDirectoryGuard
{
public:
    // getcwd with a null buffer and size 0 allocates a buffer of the needed length, which is
    // released with free. If getcwd fails the string stays empty and the destructor restores
    // nothing.
    CWorkingDirectoryGuard()
    {
        char* pszDirectory = getcwd(nullptr, 0);
        if (pszDirectory != nullptr)
        {
            m_strDirectory = pszDirectory;
            free(pszDirectory);
        }
    }
    // The result of chdir is discarded because a destructor has no way to report it.
    ~CWorkingDirectoryGuard()
    {
        if (!m_strDirectory.empty())
        {
            (void)chdir(m_strDirectory.c_str());
        }
    }

private:
    std::string m_strDirectory;
};
}  // namespace

TEST(PathSplit, TableOfPathsSplitsIntoPartsThatJoinBack)
{
    for (const SplitCase& oCase : kSplitCases)
    {
        SCOPED_TRACE(oCase.pszPath);
        // Every output starts as "old" so the checks prove SplitPath overwrites each one, even
        // when the part is empty.
        std::string strDrive = "old";
        std::string strDirectory = "old";
        std::string strName = "old";
        std::string strExtension = "old";
        SplitPath(oCase.pszPath, &strDrive, &strDirectory, &strName, &strExtension);
        // The drive stays empty for every row, including "C:\\dir\\file.txt", where "C:" lands in
        // the directory.
        EXPECT_EQ(strDrive, "");
        EXPECT_EQ(strDirectory, oCase.pszDirectory);
        EXPECT_EQ(strName, oCase.pszName);
        EXPECT_EQ(strExtension, oCase.pszExtension);
        EXPECT_EQ(strDrive + strDirectory + strName + strExtension, oCase.pszPath);

        // GetDirectoryPart must match SplitPath's directory, and GetFileNamePart its name and
        // extension joined.
        EXPECT_EQ(GetDirectoryPart(oCase.pszPath), oCase.pszDirectory);
        EXPECT_EQ(GetFileNamePart(oCase.pszPath), std::string(oCase.pszName) + oCase.pszExtension);
    }
}

TEST(PathSplit, OmittedOutputsLeaveTheOthersFilled)
{
    std::string strName;
    // Null pointers skip those outputs; the ones given are still filled.
    SplitPath("/x/y/run.lua", nullptr, nullptr, &strName, nullptr);
    EXPECT_EQ(strName, "run");

    std::string strExtension;
    SplitPath("/x/y/run.lua", nullptr, nullptr, nullptr, &strExtension);
    EXPECT_EQ(strExtension, ".lua");
}

TEST(PathSeparator, SlashAndBackslashAreSeparators)
{
    EXPECT_TRUE(IsSeparator('/'));
    EXPECT_TRUE(IsSeparator('\\'));
    EXPECT_FALSE(IsSeparator(':'));
    EXPECT_FALSE(IsSeparator('.'));
    EXPECT_FALSE(IsSeparator('\0'));
}

TEST(PathStrip, RemovesExactlyOneTrailingSeparator)
{
    const struct
    {
        const char* pszPath;
        const char* pszExpected;
    } kCases[] = {
        {"/a/b/", "/a/b"}, {"/a/b", "/a/b"}, {"", ""},   {"a\\", "a"},
        {"a//", "a/"},     {"/", ""},        {"x", "x"},
    };
    for (const auto& oCase : kCases)
    {
        EXPECT_EQ(StripTrailingSeparator(oCase.pszPath), oCase.pszExpected) << oCase.pszPath;
    }
}

TEST(PathCombine, TableOfRelativePathsResolvesAgainstBase)
{
    for (const CombineCase& oCase : kCombineCases)
    {
        EXPECT_EQ(CombinePath(oCase.pszRelative, oCase.pszBase), oCase.pszExpected)
            << "relative '" << oCase.pszRelative << "' base '" << oCase.pszBase << "'";
    }
}

TEST(PathCombine, MissingBaseStartsAtRoot)
{
    // With the base omitted, the result is the same as with an empty base, which starts at "/".
    EXPECT_EQ(CombinePath("lua/run.lua"), "/lua/run.lua");
}

TEST(PathDirectories, WorkingDirectoryFollowsChdirAndEndsWithSeparator)
{
    CFileTestDir oDir;
    ASSERT_TRUE(oDir.IsValid());
    // The guard is created before chdir so it records the original directory, and since it is
    // declared after oDir it is destroyed first, restoring that directory before oDir is
    // destroyed.
    CWorkingDirectoryGuard oGuard;
    ASSERT_EQ(chdir(oDir.Path().c_str()), 0);

    // The temp directory may sit behind a symbolic link: compare real paths.
    char* pszReal = realpath(oDir.Path().c_str(), nullptr);
    ASSERT_NE(pszReal, nullptr);
    const std::string strReal = pszReal;
    free(pszReal);

    // The working directory is reported with a trailing '/', and the base directory for
    // LUD_LOCATION_WORKING_DIRECTORY and for 0 gives the same string.
    EXPECT_EQ(GetWorkingDirectory(), strReal + "/");
    EXPECT_EQ(GetBaseDirectory(LUD_LOCATION_WORKING_DIRECTORY), strReal + "/");
    EXPECT_EQ(GetBaseDirectory(0), strReal + "/");
}

TEST(PathDirectories, RootWorkingDirectoryGetsNoSecondSeparator)
{
    CWorkingDirectoryGuard oGuard;
    ASSERT_EQ(chdir("/"), 0);
    // At the root the trailing separator is not doubled: the result is "/" and not "//".
    EXPECT_EQ(GetWorkingDirectory(), "/");
}

TEST(PathDirectories, ModuleDirectoryHoldsTheRunningExecutable)
{
    const std::string strDirectory = GetModuleDirectory();
    ASSERT_FALSE(strDirectory.empty());
    EXPECT_EQ(strDirectory.front(), '/');
    EXPECT_EQ(strDirectory.back(), '/');

    // The directory plus this program's own name is the file that runs.
    struct stat oExpected;
    struct stat oFound;
    // /proc/self/exe names the running executable; comparing device and inode rather than path
    // text lets different spellings of the same file still match.
    ASSERT_EQ(stat("/proc/self/exe", &oExpected), 0);
    // program_invocation_short_name is the GNU variable holding the last component of argv[0].
    const std::string strProgram = strDirectory + program_invocation_short_name;
    ASSERT_EQ(stat(strProgram.c_str(), &oFound), 0) << strProgram;
    EXPECT_EQ(oFound.st_dev, oExpected.st_dev);
    EXPECT_EQ(oFound.st_ino, oExpected.st_ino);
}

TEST(PathDirectories, ModuleDirectoryIgnoresTheWorkingDirectory)
{
    const std::string strBefore = GetModuleDirectory();
    CWorkingDirectoryGuard oGuard;
    ASSERT_EQ(chdir("/"), 0);
    // Changing the working directory must not move the module directory, whether asked for
    // directly or as a base directory.
    EXPECT_EQ(GetModuleDirectory(), strBefore);
    EXPECT_EQ(GetBaseDirectory(LUD_LOCATION_MODULE_DIRECTORY), strBefore);
}
