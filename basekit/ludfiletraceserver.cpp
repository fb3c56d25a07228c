// Daily trace files.
//
// Notes: the file follows the date of each entry, not the time it is written;
// a failed open or write loses the line and the next line tries again (a
// failed write closes the file, so the next line opens it anew). The first
// failure to open and the first failure to write are each reported once on
// standard error (a trace file that cannot be written would otherwise lose
// everything without a word); the report cannot go through the trace itself.
// A file whose last line was torn off (a full disk, a size limit) gets a line
// break before the first new line. Programs started from one directory share
// the day's file: each line goes out whole in one write to the file opened for
// appending, so their lines never tear each other (a stream writes a long
// line and its line end in two). Only the writer thread calls Write, so the
// file needs no lock.
#include "ludfiletraceserver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "ludfile.h"

namespace
{
const char kLineEnd[] = "\n";

CLudLocalTime DayOf(const CLudTime& oTime)
{
    return CLudLocalTime(oTime.GetDay(), oTime.GetMonth(), oTime.GetYear(), 0, 0, 0, 0, 0);
}
}

CLudFileTraceServer::CLudFileTraceServer(const char* pszDirectory, const char* pszExtension,
                                         const STimings& oTimings)
    : CLudTraceServer(oTimings),
      m_oDay(DayOf(CLudLocalTime::Now())),
      m_strDirectory(pszDirectory != nullptr ? pszDirectory : ""),
      m_strExtension(pszExtension != nullptr ? pszExtension : ".log")
{
}

CLudFileTraceServer::~CLudFileTraceServer()
{
    // The last batch still goes through this class's Write.
    Shutdown();
    CloseFile();
}

std::string CLudFileTraceServer::GetFileName(const CLudTime& oDay) const
{
    std::ostringstream oName;
    oName << m_strDirectory << "Trace" << std::setfill('0') << std::setw(4) << oDay.GetYear() << std::setw(2)
          << oDay.GetMonth() << std::setw(2) << oDay.GetDay() << m_strExtension;
    return oName.str();
}

bool CLudFileTraceServer::Write(const CLudTraceMessage& oEntry, const std::string& strSource)
{
    return Write(oEntry, strSource.c_str());
}

bool CLudFileTraceServer::Write(const CLudTraceMessage& oEntry, const char* pszSource)
{
    const CLudLocalTime oDay = DayOf(oEntry.GetTime());
    if (oDay.GetTicks() != m_oDay.GetTicks())
    {
        m_oDay = oDay;
        CloseFile();
    }
    iovec aoParts[3];
    int nParts = 0;
    if (m_hFile < 0)
    {
        const std::string strFileName = GetFileName(m_oDay);
        const bool bTorn = FileEndsWithoutLineBreak(strFileName.c_str());
        m_hFile = ::open(strFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (m_hFile < 0)
        {
            ReportFailure(m_bOpenFailureReported, "opened", strFileName, errno);
            return true;
        }
        if (bTorn)
        {
            aoParts[nParts++] = {const_cast<char*>(kLineEnd), 1};
        }
    }
    std::string strLine = oEntry.Format(pszSource != nullptr ? pszSource : "Unknown ", '\t');
    aoParts[nParts++] = {&strLine[0], strLine.size()};
    aoParts[nParts++] = {const_cast<char*>(kLineEnd), 1};
    const int nError = AppendWhole(m_hFile, aoParts, nParts);
    if (nError != 0)
    {
        ReportFailure(m_bWriteFailureReported, "written", GetFileName(m_oDay), nError);
        CloseFile();  // reopened by the next line
    }
    return true;
}

void CLudFileTraceServer::CloseFile()
{
    if (m_hFile >= 0)
    {
        ::close(m_hFile);
        m_hFile = -1;
    }
}

void CLudFileTraceServer::ReportFailure(bool& bReported, const char* pszWhat, const std::string& strFileName,
                                        int nError)
{
    if (bReported)
    {
        return;
    }
    bReported = true;
    std::fprintf(stderr, "Trace file %s cannot be %s: %s; trace lines are lost until it can be.\n",
                 strFileName.c_str(), pszWhat, nError != 0 ? std::strerror(nError) : "unknown error");
    std::fflush(stderr);
}
