// File object over a system file descriptor, and the free file functions.
#include "ludfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>

// Notes:
// - Access value 3 and share values above SHARE_DENY_NONE are caller errors:
//   a debug build stops on the assertion; a release build opens the file with
//   no access (O_PATH, which also skips creating it) or with no sharing.
// - Read and Write loop over short transfers and EINTR so that a caller sees
//   one request as one result, as it would on a regular file anywhere.

const uint32_t CLudFile::ERROR_NO_HANDLE = EBADF;

namespace
{
// Largest transfer Linux does in one call; larger requests loop.
constexpr size_t MAX_TRANSFER = 0x7FFFF000;
}  // namespace

CLudFile::CLudFile() = default;

CLudFile::CLudFile(int nHandle) : m_nHandle(nHandle)
{
}

CLudFile::CLudFile(const char* pszFileName, uint32_t nFlags)
{
    Open(pszFileName, nFlags);
}

CLudFile::~CLudFile()
{
    if (m_nHandle != INVALID_HANDLE && m_bOpened)
    {
        Close();
    }
}

void CLudFile::TakeLastError()
{
    m_nLastError = static_cast<uint32_t>(errno);
}

int64_t CLudFile::GetPosition()
{
    return Seek(0, ORIGIN_CURRENT);
}

std::string CLudFile::GetFileName() const
{
    return m_strFileName;
}

void CLudFile::SetFileName(const std::string& strFileName)
{
    m_strFileName = strFileName;
}

bool CLudFile::Open(const char* pszFileName, uint32_t nFlags)
{
    // A descriptor this object opened would leak if it were just dropped.
    if (m_nHandle != INVALID_HANDLE && m_bOpened)
    {
        close(m_nHandle);
    }
    m_nHandle = INVALID_HANDLE;
    m_bOpened = false;

    int nOpenFlags = 0;
    bool bNoAccess = false;
    switch (nFlags & MODE_ACCESS_MASK)
    {
    case MODE_READ:
        nOpenFlags = O_RDONLY;
        break;
    case MODE_WRITE:
        nOpenFlags = O_WRONLY;
        break;
    case MODE_READ_WRITE:
        nOpenFlags = O_RDWR;
        break;
    default:
        assert(false);
        bNoAccess = true;
        break;
    }
    if ((nFlags & SHARE_MASK) > SHARE_DENY_NONE)
    {
        assert(false);
    }

    if ((nFlags & MODE_CREATE) != 0)
    {
        nOpenFlags |= O_CREAT;
        if ((nFlags & MODE_NO_TRUNCATE) == 0)
        {
            nOpenFlags |= O_TRUNC;
        }
    }
    if (bNoAccess)
    {
        nOpenFlags = O_PATH;
    }
    if ((nFlags & MODE_NO_INHERIT) != 0)
    {
        nOpenFlags |= O_CLOEXEC;
    }

    if (pszFileName == nullptr)
    {
        m_nLastError = EFAULT;
        return false;
    }

    int nHandle;
    do
    {
        nHandle = open(pszFileName, nOpenFlags, 0666);
    } while (nHandle < 0 && errno == EINTR);
    if (nHandle < 0)
    {
        TakeLastError();
        return false;
    }
    m_nHandle = nHandle;
    m_bOpened = true;
    return true;
}

int64_t CLudFile::Seek(int64_t nDistance, uint32_t nOrigin)
{
    if (m_nHandle == INVALID_HANDLE)
    {
        m_nLastError = ERROR_NO_HANDLE;
        return 0;
    }
    int nWhence = SEEK_SET;
    if (nOrigin == ORIGIN_CURRENT)
    {
        nWhence = SEEK_CUR;
    }
    else if (nOrigin == ORIGIN_END)
    {
        nWhence = SEEK_END;
    }
    const off_t nPosition = lseek(m_nHandle, static_cast<off_t>(nDistance), nWhence);
    if (nPosition < 0)
    {
        TakeLastError();
        return -1;
    }
    return static_cast<int64_t>(nPosition);
}

bool CLudFile::SetLength(int64_t nLength)
{
    if (m_nHandle == INVALID_HANDLE)
    {
        m_nLastError = ERROR_NO_HANDLE;
        return false;
    }
    if (Seek(nLength, ORIGIN_BEGIN) < 0)
    {
        return false;
    }
    int nResult;
    do
    {
        nResult = ftruncate(m_nHandle, static_cast<off_t>(nLength));
    } while (nResult != 0 && errno == EINTR);
    if (nResult != 0)
    {
        TakeLastError();
        return false;
    }
    return true;
}

int64_t CLudFile::GetLength()
{
    const int64_t nPosition = GetPosition();
    const int64_t nLength = Seek(0, ORIGIN_END);
    Seek(nPosition, ORIGIN_BEGIN);
    return nLength;
}

size_t CLudFile::Read(void* pBuffer, size_t nCount)
{
    if (m_nHandle == INVALID_HANDLE)
    {
        m_nLastError = ERROR_NO_HANDLE;
        return 0;
    }
    if (nCount == 0 || pBuffer == nullptr)
    {
        return 0;
    }
    char* pBytes = static_cast<char*>(pBuffer);
    size_t nDone = 0;
    while (nDone < nCount)
    {
        const size_t nWant = std::min(nCount - nDone, MAX_TRANSFER);
        const ssize_t nRead = read(m_nHandle, pBytes + nDone, nWant);
        if (nRead < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            TakeLastError();
            break;
        }
        nDone += static_cast<size_t>(nRead);
        // A short read is the end of the file (or all a pipe had): don't block for more.
        if (static_cast<size_t>(nRead) < nWant)
        {
            break;
        }
    }
    return nDone;
}

bool CLudFile::Write(const void* pBuffer, size_t nCount)
{
    if (m_nHandle == INVALID_HANDLE)
    {
        m_nLastError = ERROR_NO_HANDLE;
        return false;
    }
    if (nCount == 0 || pBuffer == nullptr)
    {
        return false;
    }
    const char* pBytes = static_cast<const char*>(pBuffer);
    size_t nDone = 0;
    while (nDone < nCount)
    {
        const ssize_t nWritten = write(m_nHandle, pBytes + nDone, std::min(nCount - nDone, MAX_TRANSFER));
        if (nWritten < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            TakeLastError();
            return false;
        }
        if (nWritten == 0)
        {
            m_nLastError = EIO;
            return false;
        }
        nDone += static_cast<size_t>(nWritten);
    }
    return true;
}

bool CLudFile::Flush()
{
    if (m_nHandle == INVALID_HANDLE)
    {
        m_nLastError = ERROR_NO_HANDLE;
        return false;
    }
    if (fsync(m_nHandle) != 0)
    {
        TakeLastError();
        return false;
    }
    return true;
}

bool CLudFile::Close()
{
    if (m_nHandle == INVALID_HANDLE)
    {
        return false;
    }
    // Linux releases the descriptor even when close reports an error, so it
    // must not be closed a second time.
    const int nResult = close(m_nHandle);
    m_nHandle = INVALID_HANDLE;
    m_bOpened = false;
    if (nResult != 0)
    {
        TakeLastError();
        return false;
    }
    return true;
}

std::string CLudFile::GetName() const
{
    return GetFileNamePart(m_strFileName);
}

std::string CLudFile::GetDirectory() const
{
    return GetDirectoryPart(m_strFileName);
}

bool RenameFile(const char* pszOldName, const char* pszNewName)
{
    if (pszOldName == nullptr || pszNewName == nullptr)
    {
        return false;
    }
    if (renameat2(AT_FDCWD, pszOldName, AT_FDCWD, pszNewName, RENAME_NOREPLACE) == 0)
    {
        return true;
    }
    // Any other error is the rename's own answer; these two mean the kernel
    // or the file system can't rename without replacing.
    if (errno != EINVAL && errno != ENOSYS)
    {
        return false;
    }
    // A hard link refuses an existing target, atomically.
    if (link(pszOldName, pszNewName) == 0)
    {
        if (unlink(pszOldName) == 0)
        {
            return true;
        }
        const int nError = errno;
        unlink(pszNewName);
        errno = nError;
        return false;
    }
    // Directories and file systems without hard links: test, then rename.
    if (errno != EPERM && errno != EOPNOTSUPP)
    {
        return false;
    }
    struct stat oStat;
    if (lstat(pszNewName, &oStat) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return rename(pszOldName, pszNewName) == 0;
}

bool RemoveFile(const char* pszName)
{
    return pszName != nullptr && unlink(pszName) == 0;
}

bool FileExists(const char* pszPath)
{
    return pszPath != nullptr && access(pszPath, F_OK) == 0;
}

bool FileEndsWithoutLineBreak(const char* pszPath)
{
    struct stat oInfo;
    if (pszPath == nullptr || stat(pszPath, &oInfo) != 0 || !S_ISREG(oInfo.st_mode) || oInfo.st_size == 0)
    {
        return false;
    }
    // Not blocking, should the name have become a pipe since.
    const int hFile = open(pszPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (hFile < 0)
    {
        return false;
    }
    char cLast = '\n';
    const bool bTorn = fstat(hFile, &oInfo) == 0 && S_ISREG(oInfo.st_mode) && oInfo.st_size > 0 &&
                       pread(hFile, &cLast, 1, oInfo.st_size - 1) == 1 && cLast != '\n';
    close(hFile);
    return bTorn;
}

int AppendWhole(int hFile, iovec* pParts, int nParts)
{
    while (nParts > 0)
    {
        const ssize_t nWritten = writev(hFile, pParts, nParts);
        if (nWritten < 0 && errno == EINTR)
        {
            continue;
        }
        if (nWritten <= 0)
        {
            return nWritten < 0 ? errno : EIO;
        }
        size_t nLeft = static_cast<size_t>(nWritten);
        for (; nParts > 0 && nLeft >= pParts->iov_len; ++pParts, --nParts)
        {
            nLeft -= pParts->iov_len;
        }
        if (nParts > 0)
        {
            pParts->iov_base = static_cast<char*>(pParts->iov_base) + nLeft;
            pParts->iov_len -= nLeft;
        }
    }
    return 0;
}
