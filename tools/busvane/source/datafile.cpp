// Data file of a connection.
#include "datafile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "ludfile.h"

namespace
{
std::string ReasonOf(int nError)
{
    char acReason[256] = {};
    // The GNU form: the text may be a static one instead of the buffer.
    return strerror_r(nError, acReason, sizeof(acReason));
}
}

CDataFile::CDataFile(FFailed fnFailed) : m_fnFailed(std::move(fnFailed)) {}

CDataFile::~CDataFile()
{
    Close();
}

bool CDataFile::Open(const std::string& strName, std::string& strError)
{
    Close();
    strError.clear();
    ::signal(SIGXFSZ, SIG_IGN);
    // Opened by descriptor so that the system's reason is known for sure.
    const int hFile = ::open(strName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    FILE* pFile = hFile >= 0 ? ::fdopen(hFile, "a") : nullptr;
    if (pFile == nullptr)
    {
        const int nError = errno;
        if (hFile >= 0)
        {
            ::close(hFile);
        }
        strError = ReasonOf(nError);
        return false;
    }
    if (FileEndsWithoutLineBreak(strName.c_str()))
    {
        // Goes out with the first line; a write that fails is reported as any.
        std::fputc('\n', pFile);
    }
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_pFile = pFile;
        m_strName = strName;
    }
    m_poFlushThread = std::make_unique<CFlushThread>(*this);
    m_poFlushThread->Start();
    return true;
}

void CDataFile::WriteLine(const char* pszLine, size_t nLength)
{
    FILE* pFailed = nullptr;
    std::string strName;
    int nError = 0;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (m_pFile == nullptr)
        {
            return;
        }
        if (std::fwrite(pszLine, 1, nLength, m_pFile) == nLength && std::fputc('\n', m_pFile) != EOF)
        {
            return;
        }
        nError = errno;
        strName = DropFile(pFailed);
    }
    Fail(pFailed, strName, nError);
}

void CDataFile::Flush()
{
    FILE* pFailed = nullptr;
    std::string strName;
    int nError = 0;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (m_pFile == nullptr || std::fflush(m_pFile) == 0)
        {
            return;
        }
        nError = errno;
        strName = DropFile(pFailed);
    }
    Fail(pFailed, strName, nError);
}

void CDataFile::Close()
{
    m_poFlushThread.reset();
    FILE* pFile = nullptr;
    std::string strName;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        strName = DropFile(pFile);
    }
    if (pFile != nullptr && std::fclose(pFile) != 0)
    {
        const int nError = errno;
        m_fnFailed(strName, ReasonOf(nError));
    }
}

std::string CDataFile::DropFile(FILE*& pFile)
{
    pFile = m_pFile;
    m_pFile = nullptr;
    return m_strName;
}

void CDataFile::Fail(FILE* pFile, const std::string& strName, int nError)
{
    // The buffer's rest fails again here; the stream only has to go.
    std::fclose(pFile);
    m_fnFailed(strName, ReasonOf(nError));
}

void CDataFile::CFlushThread::Run()
{
    while (!GetStopEvent().Wait(FLUSH_PERIOD_MS))
    {
        m_oFile.Flush();
    }
}
