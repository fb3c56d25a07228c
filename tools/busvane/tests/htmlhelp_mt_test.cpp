// Help pages: which page a help file name gives, which viewer is started
// (a stand-in script in PATH records its argument), and the failures.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file_test_dir.h"
#include "htmlhelp.h"
#include "waituntil.h"

namespace
{
// Each test gets its own directory with two pages and a bin directory that becomes the whole PATH,
// so only viewers the test adds can be found.
struct HtmlHelpTest : ::testing::Test
{
    CFileTestDir oDir;
    // Saved when the fixture is built and restored in TearDown; an unset PATH comes back as empty.
    std::string strOldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
    std::string strBin;
    std::string strLog;

    void SetUp() override
    {
        ASSERT_FALSE(oDir.Path().empty());
        strBin = oDir.Path("bin");
        strLog = oDir.Path("viewer.log");
        oDir.WriteFile("pages/Busvane.html", "<html>help</html>");
        oDir.WriteFile("pages/Busvane_de.html", "<html>Hilfe</html>");
        ::mkdir(strBin.c_str(), 0755);
        setenv("PATH", strBin.c_str(), 1);
    }
    void TearDown() override { setenv("PATH", strOldPath.c_str(), 1); }

    // A viewer script that writes its name and argument into the log.
    void AddViewer(const char* pszName)
    {
        const std::string strScript = strBin + "/" + pszName;
        // The script writes a .tmp file and renames it, so the log appears complete at once. The
        // quoted $1 keeps the argument as one word.
        CFileTestDir::Write(strScript, "#!/bin/sh\necho \"" + std::string(pszName) + " $1\" > \"" + strLog + ".tmp\"\n/bin/mv \"" +
                                       strLog + ".tmp\" \"" + strLog + "\"\n");
        ::chmod(strScript.c_str(), 0755);
    }

    // A viewer that waits until the test writes the release file (or its
    // directory is gone), then fails.
    void AddFailingViewer(const char* pszName, const std::string& strMessage = std::string())
    {
        const std::string strScript = strBin + "/" + pszName;
        // Polls every 0.01 s until the release file exists or the test directory is gone, so a
        // leftover script also ends. It then prints the message to stderr and exits 1.
        CFileTestDir::Write(strScript, "#!/bin/sh\nwhile [ ! -e '" + Release() + "' ] && [ -d '" + oDir.Path() +
                                       "' ]; do /bin/sleep 0.01; done\necho \"" + strMessage + "\" >&2\nexit 1\n");
        ::chmod(strScript.c_str(), 0755);
    }
    std::string Release() const { return oDir.Path("release"); }

    std::string WaitForLog()
    {
        std::string strText;
        // Polls until the log is non-empty; the assignment inside the lambda keeps the last text
        // read.
        WaitUntil([&] { return !(strText = CFileTestDir::Read(strLog)).empty(); });
        return strText;
    }

    // Every viewer is watched long enough for a loaded machine to run it.
    CHtmlHelp* NewHelp(const char* pszName)
    {
        CHtmlHelp* poHelp = new CHtmlHelp(pszName);
        // The trailing '/' matters because GetPagePath joins the directory and page name by plain
        // concatenation.
        poHelp->SetDirectory(oDir.Path("pages/"));
        poHelp->SetWatchTime(std::chrono::seconds(60));
        // Each result is appended under the mutex and waiters are woken, so WaitForResults can
        // wait for calls made while it blocks.
        poHelp->SetViewerResult([this](bool bShown) {
            std::lock_guard<std::mutex> oLock(oResultMutex);
            oResults.push_back(bShown);
            oResultEvent.notify_all();
        });
        return poHelp;
    }

    // The results of the watched viewers once nCount have come (fewer at the deadline).
    std::vector<bool> WaitForResults(size_t nCount)
    {
        std::unique_lock<std::mutex> oLock(oResultMutex);
        // The predicate covers spurious wakeups and results that arrived before the wait. On
        // timeout, whatever has come is returned.
        oResultEvent.wait_for(oLock, std::chrono::seconds(60), [&] { return oResults.size() >= nCount; });
        return oResults;
    }

    std::mutex oResultMutex;
    std::condition_variable oResultEvent;
    std::vector<bool> oResults;
};

TEST_F(HtmlHelpTest, ChmNameGivesTheHtmlPageBesideTheProgram)
{
    CHtmlHelp oHelp("Busvane.chm");
    EXPECT_EQ(oHelp.GetDirectory().back(), '/');
    // A .chm name maps to the .html of the same base, and a .html name is used as it is.
    EXPECT_EQ(oHelp.GetPagePath(), oHelp.GetDirectory() + "Busvane.html");
    // A null name leaves the current name unchanged.
    oHelp.SetFileName(nullptr);
    EXPECT_EQ(oHelp.GetFileName(), "Busvane.chm");
    oHelp.SetFileName("Busvane_de.chm");
    EXPECT_EQ(oHelp.GetPagePath(), oHelp.GetDirectory() + "Busvane_de.html");
    oHelp.SetFileName("guide.html");
    EXPECT_EQ(oHelp.GetPagePath(), oHelp.GetDirectory() + "guide.html");
}

TEST_F(HtmlHelpTest, BuildPutsBothLanguagesPagesBesideTheProgram)
{
    CHtmlHelp oHelp("Busvane.chm");
    oHelp.SetDirectory(BUSVANE_PROGRAM_DIR);
    for (const char* pszName : {"Busvane.chm", "Busvane_de.chm"})
    {
        oHelp.SetFileName(pszName);
        const std::string strPage = CFileTestDir::Read(oHelp.GetPagePath());
        // BUSVANE_PROGRAM_DIR must hold both language pages, each with this heading.
        EXPECT_NE(strPage.find("<h1>Busvane</h1>"), std::string::npos) << oHelp.GetPagePath();
    }
}

TEST_F(HtmlHelpTest, ShowHelpStartsXdgOpenWithThePage)
{
    AddViewer("xdg-open");
    AddViewer("sensible-browser");
    std::unique_ptr<CHtmlHelp> poHelp(NewHelp("Busvane_de.chm"));
    // When both viewers are present, xdg-open is chosen.
    EXPECT_EQ(CHtmlHelp::FindViewer(), strBin + "/xdg-open");
    ASSERT_TRUE(poHelp->ShowHelp());
    EXPECT_EQ(WaitForLog(), "xdg-open " + oDir.Path("pages/Busvane_de.html") + "\n");
    // The viewer exited normally, so the watch reports it as shown.
    EXPECT_EQ(WaitForResults(1), std::vector<bool>{true});
}

TEST_F(HtmlHelpTest, SensibleBrowserIsTheFallbackViewer)
{
    AddViewer("sensible-browser");
    std::unique_ptr<CHtmlHelp> poHelp(NewHelp("Busvane.chm"));
    // A topic number still opens the whole page; 7 changes nothing in the argument.
    ASSERT_TRUE(poHelp->ShowHelpTopic(7));
    EXPECT_EQ(WaitForLog(), "sensible-browser " + oDir.Path("pages/Busvane.html") + "\n");
}

TEST_F(HtmlHelpTest, PageNameWithShellCharactersReachesTheViewerAsOneArgument)
{
    AddViewer("xdg-open");
    // Spaces, ';' and "$(...)" in the name: the logged argument must come out literally, neither
    // split nor expanded.
    oDir.WriteFile("pages/a b;$(x).html", "x");
    std::unique_ptr<CHtmlHelp> poHelp(NewHelp("a b;$(x).chm"));
    ASSERT_TRUE(poHelp->ShowHelp());
    EXPECT_EQ(WaitForLog(), "xdg-open " + oDir.Path("pages/a b;$(x).html") + "\n");
}

TEST_F(HtmlHelpTest, NoViewerOrNoPageMeansNoHelp)
{
    std::unique_ptr<CHtmlHelp> poHelp(NewHelp("Busvane.chm"));
    EXPECT_EQ(CHtmlHelp::FindViewer(), "");
    // With an empty bin no viewer is found. Below, a viewer exists but the page does not, so
    // ShowHelp fails and the viewer never runs.
    EXPECT_FALSE(poHelp->ShowHelp());
    AddViewer("xdg-open");
    poHelp->SetFileName("Missing.chm");
    EXPECT_FALSE(poHelp->ShowHelp());
    EXPECT_EQ(CFileTestDir::Read(strLog), "");
}

TEST_F(HtmlHelpTest, ViewerThatFailsIsReportedByTheWatchWithoutBlockingTheCaller)
{
    // Like sensible-browser on a machine without a browser, but it only gives
    // up once the caller has got control back.
    AddFailingViewer("sensible-browser", "Couldn't find a suitable web browser!");
    std::unique_ptr<CHtmlHelp> poHelp(NewHelp("Busvane.chm"));
    // ShowHelp returns true while the viewer is still waiting for the release file.
    ASSERT_TRUE(poHelp->ShowHelp());
    // Only now may the viewer fail, and the watch then reports false.
    CFileTestDir::Write(Release(), "");
    EXPECT_EQ(WaitForResults(1), std::vector<bool>{false});
}

TEST_F(HtmlHelpTest, ViewerStillRunningAfterItsWatchShowsTheHelp)
{
    AddFailingViewer("xdg-open");
    std::unique_ptr<CHtmlHelp> poHelp(NewHelp("Busvane.chm"));
    // The 1 ms watch ends while the viewer is still waiting, so the viewer counts as shown.
    poHelp->SetWatchTime(std::chrono::milliseconds(1));
    ASSERT_TRUE(poHelp->ShowHelp());
    EXPECT_EQ(WaitForResults(1), std::vector<bool>{true});
    // A failure after the watch is not reported.
    CFileTestDir::Write(Release(), "");
    // The helper is destroyed before the check, and oResults must still hold just the one true.
    poHelp.reset();
    EXPECT_EQ(oResults, std::vector<bool>{true});
}

TEST_F(HtmlHelpTest, ObjectsAreCounted)
{
    // The count is shared by all objects, so it is compared relative to its starting value.
    const int nBefore = CHtmlHelp::GetCount();
    {
        CHtmlHelp oOne("a.chm");
        CHtmlHelp oTwo("b.chm");
        EXPECT_EQ(CHtmlHelp::GetCount(), nBefore + 2);
    }
    EXPECT_EQ(CHtmlHelp::GetCount(), nBefore);
}
}
