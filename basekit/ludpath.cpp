// Path helpers: splitting, resolving and the process's directories.
#include "ludpath.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace
{
// Both separators are searched for, matching IsSeparator.
const char* const SEPARATORS = "/\\";

// Takes a copy; an empty path gets a separator too, so "" becomes "/".
std::string WithTrailingSeparator(std::string strPath)
{
    if (strPath.empty() || !IsSeparator(strPath.back()))
    {
        strPath += LUD_PATH_SEPARATOR;
    }
    return strPath;
}

// Needs a separator after the dots, so a bare ".." at the end of a path is not matched.
bool StartsWithDotDot(const std::string& strPath)
{
    return strPath.size() >= 3 && strPath[0] == '.' && strPath[1] == '.' && IsSeparator(strPath[2]);
}

bool StartsWithDot(const std::string& strPath)
{
    return strPath.size() >= 2 && strPath[0] == '.' && IsSeparator(strPath[1]);
}

// Full path of the running executable, empty when the link can't be read.
std::string ReadExecutablePath()
{
    // Starts at 256 bytes and doubles until the path fits.
    std::vector<char> vBuffer(256);
    for (;;)
    {
        // readlink writes no terminator, so the string is built from the returned length.
        const ssize_t nLength = readlink("/proc/self/exe", vBuffer.data(), vBuffer.size());
        if (nLength <= 0)
        {
            return std::string();
        }
        if (static_cast<size_t>(nLength) < vBuffer.size())
        {
            return std::string(vBuffer.data(), static_cast<size_t>(nLength));
        }
        // A result that fills the buffer may have been cut: grow and read again.
        vBuffer.resize(vBuffer.size() * 2);
    }
}
}  // namespace

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

void SplitPath(const std::string& strPath, std::string* pstrDrive, std::string* pstrDirectory,
               std::string* pstrName, std::string* pstrExtension)
{
    std::string strDirectory;
    std::string strName;
    std::string strExtension;

    if (!strPath.empty())
    {
        // A path ending in a separator is all directory: "a/b/" gives directory "a/b/" and an
        // empty name.
        if (IsSeparator(strPath.back()))
        {
            strDirectory = strPath;
        }
        else
        {
            // "dir/file.tar.gz" gives directory "dir/", name "file.tar" and extension ".gz"; only
            // the last dot splits.
            const size_t nLast = strPath.find_last_of(SEPARATORS);
            if (nLast == std::string::npos)
            {
                strName = strPath;
            }
            else
            {
                strDirectory = strPath.substr(0, nLast + 1);
                strName = strPath.substr(nLast + 1);
            }
        }

        // A leading dot marks a hidden name, not an extension.
        const size_t nDot = strName.rfind('.');
        // ".profile" keeps its whole name; "a." gives name "a" and extension ".".
        if (nDot != std::string::npos && nDot > 0)
        {
            strExtension = strName.substr(nDot);
            strName.erase(nDot);
        }
    }

    if (pstrDrive != nullptr)
    {
        pstrDrive->clear();
    }
    if (pstrDirectory != nullptr)
    {
        *pstrDirectory = strDirectory;
    }
    if (pstrName != nullptr)
    {
        *pstrName = strName;
    }
    if (pstrExtension != nullptr)
    {
        *pstrExtension = strExtension;
    }
}

std::string GetDirectoryPart(const std::string& strPath)
{
    std::string strDrive;
    std::string strDirectory;
    SplitPath(strPath, &strDrive, &strDirectory, nullptr, nullptr);
    return strDrive + strDirectory;
}

std::string GetFileNamePart(const std::string& strPath)
{
    std::string strName;
    std::string strExtension;
    SplitPath(strPath, nullptr, nullptr, &strName, &strExtension);
    return strName + strExtension;
}

std::string StripTrailingSeparator(const std::string& strPath)
{
    // Only one separator goes: "a//" becomes "a/".
    if (!strPath.empty() && IsSeparator(strPath.back()))
    {
        return strPath.substr(0, strPath.size() - 1);
    }
    return strPath;
}

std::string CombinePath(const std::string& strRelative, const std::string& strBase)
{
    // Only a leading '/' counts as absolute; a path led by a backslash is resolved against the
    // base.
    if (!strRelative.empty() && strRelative[0] == '/')
    {
        return strRelative;
    }

    std::string strDrive;
    std::string strDirectory;
    if (!strBase.empty())
    {
        // The separator is added first so that SplitPath treats the whole base as directory:
        // "/opt/app" stays "/opt/app" instead of losing "app" as a file name.
        SplitPath(WithTrailingSeparator(strBase), &strDrive, &strDirectory, nullptr, nullptr);
        strDirectory = StripTrailingSeparator(strDirectory);
    }

    std::string strRest = strRelative;
    while (!strRest.empty())
    {
        // One leading separator is dropped before each test, so "/../x" is resolved like "../x".
        if (IsSeparator(strRest[0]))
        {
            strRest.erase(0, 1);
        }
        bool bConsumed = false;
        if (StartsWithDotDot(strRest))
        {
            strRest.erase(0, 3);
            // Each "../" cuts the last directory: "/opt/app" becomes "/opt", and "/opt" becomes
            // empty, so going above the root stays at the root.
            const size_t nLast = strDirectory.find_last_of(SEPARATORS);
            strDirectory.erase(nLast == std::string::npos ? 0 : nLast);
            bConsumed = true;
        }
        if (StartsWithDot(strRest))
        {
            strRest.erase(0, 2);
            bConsumed = true;
        }
        // Stops at the first part that is neither "./" nor "../", so dots later in the path are
        // kept as written.
        if (!bConsumed)
        {
            break;
        }
    }

    // A separator always joins directory and rest, and every backslash, even inside a name,
    // becomes '/'.
    std::string strResult = strDrive + strDirectory + LUD_PATH_SEPARATOR + strRest;
    for (char& c : strResult)
    {
        if (c == '\\')
        {
            c = LUD_PATH_SEPARATOR;
        }
    }
    return strResult;
}

std::string GetWorkingDirectory()
{
    std::string strDirectory;
    // glibc sizes the buffer itself when given none.
    char* pszDirectory = getcwd(nullptr, 0);
    if (pszDirectory != nullptr)
    {
        strDirectory = pszDirectory;
        // The buffer from getcwd was allocated with malloc, so it goes back with free.
        free(pszDirectory);
    }
    if (strDirectory.empty())
    {
        strDirectory = ".";
    }
    return WithTrailingSeparator(strDirectory);
}

std::string GetModuleDirectory()
{
    const std::string strExecutable = ReadExecutablePath();
    if (strExecutable.empty())
    {
        return GetWorkingDirectory();
    }
    return WithTrailingSeparator(GetDirectoryPart(strExecutable));
}

std::string GetBaseDirectory(int32_t nLocation)
{
    if (nLocation == LUD_LOCATION_MODULE_DIRECTORY)
    {
        return GetModuleDirectory();
    }
    return GetWorkingDirectory();
}
