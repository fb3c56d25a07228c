// File object over a system file descriptor (open modes, 64-bit positions, a
// kept error code) and the free functions that rename, remove and test files.
//
// Notes: operations never throw; they report through their results and
// GetLastError (an errno value, EBADF when the operation needs an open file
// and there is none). Linux has no mandatory sharing: the share bits of the
// open flags are checked but not enforced. The path helpers, the directory
// lister and GetFileInfo come with this header, so that one include serves
// file work.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "luddirectory.h"
#include "ludfileinfo.h"
#include "ludpath.h"

class CLudFile
{
public:
    // Open flags: one access value, one sharing value, and option bits.
    enum EOpenFlags : uint32_t
    {
        MODE_READ = 0x0000,
        MODE_WRITE = 0x0001,
        MODE_READ_WRITE = 0x0002,
        MODE_ACCESS_MASK = 0x0003,

        SHARE_EXCLUSIVE = 0x0010,
        SHARE_DENY_WRITE = 0x0020,
        SHARE_DENY_READ = 0x0030,
        SHARE_DENY_NONE = 0x0040,
        SHARE_MASK = 0x0070,

        MODE_NO_INHERIT = 0x0080,
        MODE_CREATE = 0x1000,
        MODE_NO_TRUNCATE = 0x2000,
    };

    // Origins of Seek.
    enum ESeekOrigin : uint32_t
    {
        ORIGIN_BEGIN = 0,
        ORIGIN_CURRENT = 1,
        ORIGIN_END = 2,
    };

    static constexpr int INVALID_HANDLE = -1;
    // Last error of an operation that needs an open file when there is none.
    static const uint32_t ERROR_NO_HANDLE;

    CLudFile();
    // Wraps a descriptor without owning it: the destructor leaves it open.
    explicit CLudFile(int nHandle);
    CLudFile(const char* pszFileName, uint32_t nFlags);
    virtual ~CLudFile();

    CLudFile(const CLudFile&) = delete;
    CLudFile& operator=(const CLudFile&) = delete;

    virtual int64_t GetPosition();
    virtual std::string GetFileName() const;
    virtual void SetFileName(const std::string& strFileName);
    virtual bool Open(const char* pszFileName, uint32_t nFlags);
    // Any origin other than current and end counts as begin.
    virtual int64_t Seek(int64_t nDistance, uint32_t nOrigin);
    virtual bool SetLength(int64_t nLength);
    virtual int64_t GetLength();
    virtual size_t Read(void* pBuffer, size_t nCount);
    // True only when every byte was written.
    virtual bool Write(const void* pBuffer, size_t nCount);
    virtual bool Flush();
    // True when a file was open and has been closed.
    virtual bool Close();
    virtual std::string GetName() const;
    virtual std::string GetDirectory() const;

    int64_t SeekToBegin() { return Seek(0, ORIGIN_BEGIN); }
    int64_t SeekToEnd() { return Seek(0, ORIGIN_END); }

    int GetHandle() const { return m_nHandle; }
    bool IsOpen() const { return m_nHandle != INVALID_HANDLE; }
    uint32_t GetLastError() const { return m_nLastError; }

private:
    void TakeLastError();

    int m_nHandle = INVALID_HANDLE;
    bool m_bOpened = false;
    std::string m_strFileName;
    uint32_t m_nLastError = 0;
};

// Moves a file or directory; never replaces an existing target.
bool RenameFile(const char* pszOldName, const char* pszNewName);
// Deletes a file (not a directory).
bool RemoveFile(const char* pszName);
bool FileExists(const char* pszPath);
// True when the path names a regular file that is not empty and whose last
// byte is not a line break: its last line was torn off (a full disk, a size
// limit, a crash), and a line appended now would be glued to it. False when
// the file cannot be read.
bool FileEndsWithoutLineBreak(const char* pszPath);
// Writes the parts to a file opened for appending (O_APPEND) in one system
// call, as long as the file takes them all: what other writers append to the
// same file falls before or after them, never among them. A write cut short
// (a full disk, a size limit) goes on with the rest, which then meets the
// failure, so the file keeps what fit. 0, or the system's error number. The
// parts are used up on the way.
int AppendWhole(int hFile, iovec* pParts, int nParts);
