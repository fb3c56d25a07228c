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
const char kLineEnd[] = "\n";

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
    // Closing first flushes and closes any earlier file and ends its flush thread before a new
    // descriptor is put in place; a failure there goes to m_fnFailed under the earlier name.
    Close();
    strError.clear();
    ::signal(SIGXFSZ, SIG_IGN);
    // Every write lands at the end, whoever else appends to the file.
    const int hFile = ::open(strName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (hFile < 0)
    {
        strError = ReasonOf(errno);
        return false;
    }
    // The check runs outside the lock; its result only decides whether a line break goes first
    // into the buffer.
    const bool bTorn = FileEndsWithoutLineBreak(strName.c_str());
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        // The buffer is made at the first Open only and kept across later Opens and Closes.
        if (m_pBuffer == nullptr)
        {
            m_pBuffer = std::make_unique<char[]>(BUFFER_SIZE);
        }
        m_hFile = hFile;
        m_strName = strName;
        // Starting at zero keeps anything of an earlier file from being written into this one.
        m_nBuffered = 0;
        if (bTorn)
        {
            // Goes out with the first line; a write that fails is reported as any.
            m_pBuffer[m_nBuffered++] = '\n';
        }
    }
    // The thread starts only after the descriptor is set under the lock, so its first Flush finds
    // the file.
    m_poFlushThread = std::make_unique<CFlushThread>(*this);
    m_poFlushThread->Start();
    return true;
}

void CDataFile::WriteLine(const char* pszLine, size_t nLength)
{
    int hFailed = -1;
    std::string strName;
    int nError = 0;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (m_hFile < 0)
        {
            return;
        }
        // Example: a 10-byte line needs 11 bytes with its line end; with 65530 bytes buffered,
        // 65541 > 65536, so the buffer is written out first.
        const size_t nNeeded = nLength + 1;
        if (m_nBuffered + nNeeded > BUFFER_SIZE)
        {
            nError = WriteBuffer();
        }
        // A line needing more than BUFFER_SIZE has always emptied the buffer just above, so it
        // goes out right after the earlier lines and nothing is reordered.
        if (nError == 0 && nNeeded > BUFFER_SIZE)
        {
            // Longer than the buffer: the line and its end alone, in one call.
            iovec aoParts[2] = {{const_cast<char*>(pszLine), nLength}, {const_cast<char*>(kLineEnd), 1}};
            nError = AppendWhole(m_hFile, aoParts, 2);
        }
        else if (nError == 0)
        {
            std::memcpy(m_pBuffer.get() + m_nBuffered, pszLine, nLength);
            m_pBuffer[m_nBuffered + nLength] = '\n';
            m_nBuffered += nNeeded;
        }
        if (nError == 0)
        {
            return;
        }
        // Taking the descriptor out under the lock makes every later call return at the m_hFile
        // check; closing and reporting happen outside the lock.
        strName = DropFile(hFailed);
    }
    // m_oMutex is not recursive, so the handler, called here without the lock, may call back into
    // this object.
    Fail(hFailed, strName, nError);
}

void CDataFile::Flush()
{
    int hFailed = -1;
    std::string strName;
    int nError = 0;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (m_hFile < 0)
        {
            return;
        }
        nError = WriteBuffer();
        if (nError == 0)
        {
            return;
        }
        strName = DropFile(hFailed);
    }
    Fail(hFailed, strName, nError);
}

void CDataFile::Close()
{
    // The thread is ended before the lock is taken, so no periodic Flush runs while the object is
    // being closed or destroyed.
    m_poFlushThread.reset();
    int hFile = -1;
    std::string strName;
    int nError = 0;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (m_hFile >= 0)
        {
            nError = WriteBuffer();
        }
        // DropFile also runs with no file open; hFile then stays -1 and nothing is reported.
        strName = DropFile(hFile);
    }
    if (hFile < 0)
    {
        return;
    }
    // A write error goes before a close error: the handler gets one reason only.
    if (::close(hFile) != 0 && nError == 0)
    {
        nError = errno;
    }
    if (nError != 0)
    {
        m_fnFailed(strName, ReasonOf(nError));
    }
}

int CDataFile::WriteBuffer()
{
    if (m_nBuffered == 0)
    {
        return 0;
    }
    iovec oPart = {m_pBuffer.get(), m_nBuffered};
    // The count is reset before the write, so a failed write leaves nothing to be sent again.
    m_nBuffered = 0;
    return AppendWhole(m_hFile, &oPart, 1);
}

std::string CDataFile::DropFile(int& hFile)
{
    hFile = m_hFile;
    m_hFile = -1;
    m_nBuffered = 0;
    return m_strName;
}

void CDataFile::Fail(int hFile, const std::string& strName, int nError)
{
    // What the buffer held is lost with the file.
    ::close(hFile);
    m_fnFailed(strName, ReasonOf(nError));
}

void CDataFile::CFlushThread::Run()
{
    // Wait returns true once stop is signalled; until then a Flush runs every FLUSH_PERIOD_MS (500
    // ms).
    while (!GetStopEvent().Wait(FLUSH_PERIOD_MS))
    {
        m_oFile.Flush();
    }
}
