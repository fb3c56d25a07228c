// The trace server that writes every entry as one line to one file per day:
// <directory>Trace<YYYYMMDD><extension>.
#pragma once

#include <string>

#include "ludlocaltime.h"
#include "ludtraceserver.h"

class CLudFileTraceServer : public CLudTraceServer
{
public:
    // A null directory is empty (the working directory); a null extension is ".log".
    CLudFileTraceServer(const char* pszDirectory, const char* pszExtension,
                        const STimings& oTimings = STimings());
    ~CLudFileTraceServer() override;

    bool Write(const CLudTraceMessage& oEntry, const std::string& strSource) override;
    // As Write; a null source name prints "Unknown ".
    bool Write(const CLudTraceMessage& oEntry, const char* pszSource);

    // File name of the trace file of the given day.
    std::string GetFileName(const CLudTime& oDay) const;

private:
    // Once per server and kind (pszWhat: "opened" or "written"): the file
    // name and the system's reason on standard error.
    static void ReportFailure(bool& bReported, const char* pszWhat, const std::string& strFileName, int nError);
    void CloseFile();

    CLudLocalTime m_oDay;
    std::string m_strDirectory;
    std::string m_strExtension;
    // Opened for appending; -1 while closed.
    int m_hFile = -1;
    bool m_bOpenFailureReported = false;
    bool m_bWriteFailureReported = false;
};
