// Directory lister over a sorted snapshot of one directory's entries.
#include "luddirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "ludpath.h"

namespace
{
bool IsDotEntry(const char* pszName)
{
    return std::strcmp(pszName, ".") == 0 || std::strcmp(pszName, "..") == 0;
}

// Adds a separator only when the directory does not already end in one, so a directory ending in a
// separator is joined to the name directly.
std::string JoinPath(const std::string& strDirectory, const std::string& strName)
{
    if (!strDirectory.empty() && IsSeparator(strDirectory.back()))
    {
        return strDirectory + strName;
    }
    return strDirectory + LUD_PATH_SEPARATOR + strName;
}
}  // namespace

CLudDirectory::CLudDirectory(const char* pszPath) : m_strPath(pszPath != nullptr ? pszPath : ".")
{
    // A new object is at once positioned on ".", or closed if the directory cannot be opened.
    Rewind();
}

CLudDirectory::~CLudDirectory() = default;

void CLudDirectory::Close()
{
    m_vEntries.clear();
    m_nCurrent = 0;
    m_bOpen = false;
}

void CLudDirectory::Rewind()
{
    Close();
    m_strCurrentName.clear();

    DIR* poDirectory = opendir(m_strPath.c_str());
    if (poDirectory == nullptr)
    {
        // The listing stays closed with an empty current name, so Next returns empty and
        // IsDirectory false.
        return;
    }
    const int nDirectoryHandle = dirfd(poDirectory);
    std::vector<SEntry> vEntries;
    for (dirent* poEntry = readdir(poDirectory); poEntry != nullptr; poEntry = readdir(poDirectory))
    {
        if (IsDotEntry(poEntry->d_name))
        {
            continue;
        }
        SEntry oEntry{poEntry->d_name, poEntry->d_type == DT_DIR, poEntry->d_type == DT_LNK};
        struct stat oStat;
        // Some file systems don't fill in the type.
        if (poEntry->d_type == DT_UNKNOWN &&
            fstatat(nDirectoryHandle, poEntry->d_name, &oStat, AT_SYMLINK_NOFOLLOW) == 0)
        {
            oEntry.bDirectory = S_ISDIR(oStat.st_mode);
            oEntry.bLink = S_ISLNK(oStat.st_mode);
        }
        // bLink comes from the link itself, while bDirectory is taken from its target by a second
        // fstatat that follows the link.
        if (oEntry.bLink)
        {
            // A dangling link stays a file entry.
            oEntry.bDirectory =
                fstatat(nDirectoryHandle, poEntry->d_name, &oStat, 0) == 0 && S_ISDIR(oStat.st_mode);
        }
        vEntries.push_back(std::move(oEntry));
    }
    closedir(poDirectory);

    // Byte-wise string order, so "Zeta" sorts before "alpha". "." is added after sorting, so it is
    // always index 0.
    std::sort(vEntries.begin(), vEntries.end(),
              [](const SEntry& a, const SEntry& b) { return a.strName < b.strName; });
    m_vEntries.push_back(SEntry{".", true, false});
    for (SEntry& oEntry : vEntries)
    {
        m_vEntries.push_back(std::move(oEntry));
    }
    m_bOpen = true;
    // Position 0 is "."; the first Next returns the first real entry.
    m_strCurrentName = m_vEntries.front().strName;
}

const CLudDirectory::SEntry* CLudDirectory::GetCurrentEntry() const
{
    if (!m_bOpen || m_nCurrent >= m_vEntries.size())
    {
        return nullptr;
    }
    return &m_vEntries[m_nCurrent];
}

std::string CLudDirectory::Next()
{
    // The index stops at the size: with ".", "a", "b", successive calls give "a", "b", then empty
    // for every later call.
    if (!m_bOpen || m_nCurrent >= m_vEntries.size())
    {
        return std::string();
    }
    ++m_nCurrent;
    const SEntry* poEntry = GetCurrentEntry();
    m_strCurrentName = poEntry != nullptr ? poEntry->strName : std::string();
    return m_strCurrentName;
}

bool CLudDirectory::IsDirectory() const
{
    const SEntry* poEntry = GetCurrentEntry();
    // The "." entry is stored as a directory, so this is true right after Rewind.
    return poEntry != nullptr && poEntry->bDirectory;
}

void CLudDirectory::GetSubdirectories(std::vector<std::string>& vNames)
{
    // A fresh snapshot, so that entries made since the last Rewind are listed.
    Rewind();
    for (const SEntry& oEntry : m_vEntries)
    {
        // Links to directories are listed as subdirectories; "." is skipped. Names are appended to
        // what vNames already holds.
        if (oEntry.bDirectory && !IsDotEntry(oEntry.strName.c_str()))
        {
            vNames.push_back(oEntry.strName);
        }
    }
    Rewind();
}

void CLudDirectory::GetFiles(std::vector<std::string>& vNames, bool bRecursive)
{
    Rewind();
    std::vector<std::string> vSubdirectories;
    for (const SEntry& oEntry : m_vEntries)
    {
        // Dangling links and links to files are listed as files. Links to directories are neither
        // listed here nor descended into.
        if (!oEntry.bDirectory)
        {
            vNames.push_back(oEntry.strName);
        }
        else if (bRecursive && !oEntry.bLink && !IsDotEntry(oEntry.strName.c_str()))
        {
            vSubdirectories.push_back(oEntry.strName);
        }
    }
    Rewind();

    // Each subdirectory is listed by its own object after this directory's files. With a file "x"
    // and a subdirectory "d" holding "e/z", the result is "x", then "d", separator, "e",
    // separator, "z". A subdirectory that cannot be opened adds nothing.
    for (const std::string& strSubdirectory : vSubdirectories)
    {
        CLudDirectory oSubdirectory(JoinPath(m_strPath, strSubdirectory).c_str());
        std::vector<std::string> vSubFiles;
        oSubdirectory.GetFiles(vSubFiles, true);
        for (const std::string& strFile : vSubFiles)
        {
            vNames.push_back(strSubdirectory + LUD_PATH_SEPARATOR + strFile);
        }
    }
}
