// Daily trace files.
//
// Notes: the file follows the date of each entry, not the time it is written;
// a failed open or write loses the line and the next line tries again (a
// failed write closes the file, so the next line opens it anew). The first
// failure to open and the first failure to write are each reported once on
// standard error (a trace file that cannot be written would otherwise lose
// everything without a word); the report cannot go through the trace itself.
// A file whose last line was torn off (a full disk, a size limit) gets a line
// break before the first new line. Only the writer thread calls Write, so the
// file needs no lock.
#include "ludfiletraceserver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "ludfile.h"

namespace
{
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
    if (m_oFile.is_open())
    {
        m_oFile.close();
    }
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
        if (m_oFile.is_open())
        {
            m_oFile.close();
        }
    }
    if (!m_oFile.is_open())
    {
        m_oFile.clear();
        const std::string strFileName = GetFileName(m_oDay);
        const bool bTorn = FileEndsWithoutLineBreak(strFileName.c_str());
        errno = 0;
        m_oFile.open(strFileName, std::ios::out | std::ios::app);
        if (!m_oFile.is_open())
        {
            ReportFailure(m_bOpenFailureReported, "opened", strFileName, errno);
            return true;
        }
        if (bTorn)
        {
            m_oFile << '\n';
        }
    }
    errno = 0;
    m_oFile << oEntry.Format(pszSource != nullptr ? pszSource : "Unknown ", '\t') << '\n';
    m_oFile.flush();
    if (m_oFile.fail())
    {
        ReportFailure(m_bWriteFailureReported, "written", GetFileName(m_oDay), errno);
        m_oFile.close();  // reopened by the next line
    }
    return true;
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
