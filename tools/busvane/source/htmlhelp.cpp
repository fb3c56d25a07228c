// Help pages in the desktop's browser.
#include "htmlhelp.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "ludpath.h"

extern char** environ;

namespace
{
std::mutex g_oHelpMutex;
// Counts living CHtmlHelp objects; read and changed only under g_oHelpMutex.
int g_nHelpCount = 0;

bool IsExecutableFile(const std::string& strPath)
{
    struct stat oStat = {};
    return stat(strPath.c_str(), &oStat) == 0 && S_ISREG(oStat.st_mode) && access(strPath.c_str(), X_OK) == 0;
}

bool IsReadableFile(const std::string& strPath)
{
    struct stat oStat = {};
    return stat(strPath.c_str(), &oStat) == 0 && S_ISREG(oStat.st_mode) && access(strPath.c_str(), R_OK) == 0;
}

}

CHtmlHelp::CHtmlHelp(const char* pszFileName) : m_strDirectory(GetModuleDirectory())
{
    {
        std::lock_guard<std::mutex> oLock(g_oHelpMutex);
        ++g_nHelpCount;
    }
    SetFileName(pszFileName);
}

CHtmlHelp::~CHtmlHelp()
{
    std::lock_guard<std::mutex> oLock(g_oHelpMutex);
    --g_nHelpCount;
}

int CHtmlHelp::GetCount()
{
    std::lock_guard<std::mutex> oLock(g_oHelpMutex);
    return g_nHelpCount;
}

void CHtmlHelp::SetFileName(const char* pszFileName)
{
    if (pszFileName != nullptr)
    {
        m_strFileName = pszFileName;
    }
}

std::string CHtmlHelp::GetPagePath() const
{
    std::string strName = m_strFileName;
    const std::string strChm = ".chm";
    // Example: "Busvane.chm" becomes "Busvane.html"; a name not ending in ".chm" is kept. No
    // separator is added before the name.
    if (strName.size() >= strChm.size() && strName.compare(strName.size() - strChm.size(), strChm.size(), strChm) == 0)
    {
        strName.replace(strName.size() - strChm.size(), strChm.size(), ".html");
    }
    return m_strDirectory + strName;
}

std::string CHtmlHelp::FindViewer()
{
    const char* pszPath = getenv("PATH");
    // An unset PATH is treated as empty, so no viewer is found.
    const std::string strPath = pszPath != nullptr ? pszPath : "";
    // xdg-open is looked for in every PATH directory before sensible-browser is tried.
    for (const char* pszViewer : {"xdg-open", "sensible-browser"})
    {
        size_t nStart = 0;
        // "<=" lets the entry after the last colon be read. Example "/usr/bin:/bin": "/usr/bin",
        // then "/bin"; then nStart passes the size. Empty entries are skipped, not taken as the
        // current directory.
        while (nStart <= strPath.size())
        {
            size_t nEnd = strPath.find(':', nStart);
            if (nEnd == std::string::npos)
            {
                nEnd = strPath.size();
            }
            std::string strDirectory = strPath.substr(nStart, nEnd - nStart);
            if (!strDirectory.empty())
            {
                const std::string strCandidate = strDirectory + "/" + pszViewer;
                if (IsExecutableFile(strCandidate))
                {
                    return strCandidate;
                }
            }
            nStart = nEnd + 1;
        }
    }
    return std::string();
}

bool CHtmlHelp::ShowHelp()
{
    const std::string strPage = GetPagePath();
    // The page is checked first, so a missing page fails without a viewer being started.
    if (!IsReadableFile(strPage))
    {
        return false;
    }
    const std::string strViewer = FindViewer();
    if (strViewer.empty())
    {
        return false;
    }
    // Copies with a terminating zero, because posix_spawn takes argv as non-const char pointers.
    std::vector<char> oViewer(strViewer.begin(), strViewer.end());
    oViewer.push_back('\0');
    std::vector<char> oPage(strPage.begin(), strPage.end());
    oPage.push_back('\0');
    char* apszArgv[] = {oViewer.data(), oPage.data(), nullptr};
    pid_t nPid = 0;
    // posix_spawn returns an error number, not -1; the viewer gets its full path as argv[0] and
    // the program's environment.
    if (posix_spawn(&nPid, oViewer.data(), nullptr, nullptr, apszArgv, environ) != 0)
    {
        return false;
    }
    // True here only means started; whether help showed arrives later through the result callback.
    m_oWatch.Add(nPid, m_oWatchTime);
    return true;
}

bool CHtmlHelp::ShowHelpTopic(uintptr_t)
{
    // The topic number is not used.
    return ShowHelp();
}
