// Tests of the directory lister on real trees in a scratch directory.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_test_dir.h"
#include "luddirectory.h"

namespace
{
using Names = std::vector<std::string>;

// Each test gets its own scratch tree from CFileTestDir; SetUp stops the test when that tree could
// not be made.
class DirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_oDir.IsValid()); }

    // Makes every file of the list (relative paths), with its directories.
    void MakeFiles(const Names& vFiles)
    {
        for (const std::string& strFile : vFiles)
        {
            // A name with a slash gets its directory part made first, so "sub/deep/c.txt" makes
            // "sub/deep"; a name without one is written straight into the root.
            const size_t nSlash = strFile.rfind('/');
            if (nSlash != std::string::npos)
            {
                m_oDir.MakeDirectory(strFile.substr(0, nSlash));
            }
            m_oDir.WriteFile(strFile, "x");
        }
    }

    void Link(const char* pszTarget, const char* pszName)
    {
        ASSERT_EQ(symlink(pszTarget, m_oDir.Path(pszName).c_str()), 0) << pszName;
    }

    Names Files(const std::string& strPath, bool bRecursive)
    {
        // A fresh lister on each call, so no listing depends on where an earlier walk left off.
        CLudDirectory oDirectory(strPath.c_str());
        Names vNames;
        oDirectory.GetFiles(vNames, bRecursive);
        return vNames;
    }

    Names Subdirectories(const std::string& strPath)
    {
        CLudDirectory oDirectory(strPath.c_str());
        Names vNames;
        oDirectory.GetSubdirectories(vNames);
        return vNames;
    }

    CFileTestDir m_oDir;
};
}  // namespace

TEST_F(DirectoryTest, RecursiveListingGivesRelativePathsTopDown)
{
    MakeFiles({"a.txt", "sub/b.txt", "sub/deep/c.txt"});
    EXPECT_EQ(Files(m_oDir.Path(), true), (Names{"a.txt", "sub/b.txt", "sub/deep/c.txt"}));
    EXPECT_EQ(Files(m_oDir.Path(), false), (Names{"a.txt"}));
}

TEST_F(DirectoryTest, ListingsAreSortedByName)
{
    // Made in an order unlike the sorted one.
    MakeFiles({"c2", "b", "c10", "C", "a", "-dash", ".profile"});
    // The order is plain byte order, not numeric or case-blind: '-' and '.' come before capitals,
    // capitals before lower case, and "c10" before "c2" because '1' is below '2'.
    EXPECT_EQ(Files(m_oDir.Path(), false), (Names{"-dash", ".profile", "C", "a", "b", "c10", "c2"}));
}

TEST_F(DirectoryTest, EachSubdirectoryListsItsOwnFilesBeforeDeeperOnes)
{
    MakeFiles({"z.txt", "s2/f", "s1/z.txt", "s1/a/y", "s1/a/b/x", "s1/c/w", "a.txt"});
    // Each directory gives its own files first, then recurses into its subdirectories in name
    // order, so s1/z.txt precedes s1/a/y, and all of s1/a precedes s1/c.
    EXPECT_EQ(Files(m_oDir.Path(), true),
              (Names{"a.txt", "z.txt", "s1/z.txt", "s1/a/y", "s1/a/b/x", "s1/c/w", "s2/f"}));
}

TEST_F(DirectoryTest, SubdirectoriesAreListedWithoutDotsOrFiles)
{
    MakeFiles({"f", "b/x", "a/y", "a/inner/z"});
    m_oDir.MakeDirectory("empty");
    // Only direct children count: "a/inner" is not listed, while the empty directory is.
    EXPECT_EQ(Subdirectories(m_oDir.Path()), (Names{"a", "b", "empty"}));
}

TEST_F(DirectoryTest, TrailingSeparatorInThePathChangesNothing)
{
    MakeFiles({"a.txt", "sub/b.txt"});
    EXPECT_EQ(Files(m_oDir.Path() + "/", true), (Names{"a.txt", "sub/b.txt"}));
}

TEST_F(DirectoryTest, MissingPathsAndFilesListNothing)
{
    MakeFiles({"file.txt"});
    m_oDir.MakeDirectory("empty");
    // A missing path, a plain file, an empty directory and an empty string all give empty lists.
    for (const std::string& strPath :
         {m_oDir.Path("missing"), m_oDir.Path("file.txt"), m_oDir.Path("empty"), std::string()})
    {
        SCOPED_TRACE(strPath);
        EXPECT_TRUE(Files(strPath, true).empty());
        EXPECT_TRUE(Subdirectories(strPath).empty());
    }

    CLudDirectory oMissing(m_oDir.Path("missing").c_str());
    // With nothing opened, the walk has no current name and reports no directory, so a loop over
    // Next ends at once.
    EXPECT_EQ(oMissing.GetCurrentName(), "");
    EXPECT_EQ(oMissing.Next(), "");
    EXPECT_FALSE(oMissing.IsDirectory());
}

TEST_F(DirectoryTest, NextWalksEveryEntryThenEndsAndRewindStartsAgain)
{
    MakeFiles({"b.txt", "a/x"});
    CLudDirectory oDirectory(m_oDir.Path().c_str());

    // The walk starts on "." so that a loop over Next misses no real entry.
    EXPECT_EQ(oDirectory.GetCurrentName(), ".");
    EXPECT_TRUE(oDirectory.IsDirectory());

    EXPECT_EQ(oDirectory.Next(), "a");
    EXPECT_TRUE(oDirectory.IsDirectory());
    EXPECT_EQ(oDirectory.Next(), "b.txt");
    EXPECT_FALSE(oDirectory.IsDirectory());
    // The end shows as an empty name and stays there on further calls until Rewind.
    EXPECT_EQ(oDirectory.Next(), "");
    EXPECT_FALSE(oDirectory.IsDirectory());
    EXPECT_EQ(oDirectory.Next(), "");

    oDirectory.Rewind();
    EXPECT_EQ(oDirectory.Next(), "a");
}

TEST_F(DirectoryTest, ListingsRewindAndSeeEntriesMadeLater)
{
    MakeFiles({"a"});
    CLudDirectory oDirectory(m_oDir.Path().c_str());
    MakeFiles({"b"});

    // GetFiles appends to what the vector already holds, sees the entry made after construction,
    // and afterwards leaves the walk back on ".", as Rewind would.
    Names vNames{"kept"};
    oDirectory.GetFiles(vNames, false);
    EXPECT_EQ(vNames, (Names{"kept", "a", "b"}));
    EXPECT_EQ(oDirectory.GetCurrentName(), ".");
    EXPECT_EQ(oDirectory.Next(), "a");
}

TEST_F(DirectoryTest, LinksCountByTargetButRecursionStaysInTheTree)
{
    MakeFiles({"real/f", "outside/g", "file.txt"});
    Link("real", "link_to_dir");
    Link("file.txt", "link_to_file");
    Link("nowhere", "dangling");
    Link("..", "real/loop");

    // A link to a directory counts as a subdirectory and other links, dangling ones included, as
    // files, yet the recursive listing enters neither link_to_dir nor real/loop, whose target is
    // the tree's own parent.
    EXPECT_EQ(Subdirectories(m_oDir.Path()), (Names{"link_to_dir", "outside", "real"}));
    EXPECT_EQ(Files(m_oDir.Path(), true),
              (Names{"dangling", "file.txt", "link_to_file", "outside/g", "real/f"}));
}

TEST_F(DirectoryTest, NullPathListsTheWorkingDirectory)
{
    MakeFiles({"here.txt", "sub/there.txt"});
    char* pszBefore = getcwd(nullptr, 0);
    ASSERT_NE(pszBefore, nullptr);
    const std::string strBefore = pszBefore;
    free(pszBefore);
    // The working directory is process-wide; it is restored before any result is checked, and only
    // non-fatal checks lie in between, so later tests start in the old directory.
    ASSERT_EQ(chdir(m_oDir.Path().c_str()), 0);

    CLudDirectory oDirectory;
    EXPECT_EQ(oDirectory.GetPath(), ".");
    Names vNames;
    oDirectory.GetFiles(vNames, true);

    ASSERT_EQ(chdir(strBefore.c_str()), 0);
    EXPECT_EQ(vNames, (Names{"here.txt", "sub/there.txt"}));
}
