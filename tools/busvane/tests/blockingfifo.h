// Test helper: a named pipe that nobody writes. A script that opens it
// blocks inside the C library, where no hook reaches it, until Release.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

class CBlockingFifo
{
public:
    explicit CBlockingFifo(const std::string& strPath) : m_strPath(strPath) { ::mkfifo(strPath.c_str(), 0600); }
    CBlockingFifo(const CBlockingFifo&) = delete;
    CBlockingFifo& operator=(const CBlockingFifo&) = delete;
    // Releases it, then removes it: a later open fails at once.
    ~CBlockingFifo()
    {
        Release();
        ::unlink(m_strPath.c_str());
        std::lock_guard<std::mutex> oLock(m_oMutex);
        ::close(m_hWriter);
    }
    const std::string& Path() const { return m_strPath; }
    // Any thread: every open of the pipe returns from now on, also those
    // waiting already (a writer stays open, so a read still waits).
    void Release()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (m_hWriter < 0)
        {
            m_hWriter = ::open(m_strPath.c_str(), O_RDWR | O_CLOEXEC);
        }
    }

private:
    std::string m_strPath;
    std::mutex m_oMutex;
    int m_hWriter = -1;
};
