// Trace-site pattern: the text is formatted only when the channel's level
// passes; the server reference taken by the test is handed back by Trace.
//
//   LUD_TRACE(m_oTrace, CLudTrace::ERROR, "Connect failed: rc=" << nRc << LUD_FILE_LINE);
//
// LUD_FILE_LINE is the common tail of error texts: "\tFile <base name> Line <n>".
#pragma once

#include <ios>
#include <sstream>

#include "ludtrace.h"

// Base name of a source path, at compile time where the compiler can.
constexpr const char* LudBaseName(const char* pszPath)
{
    const char* pszBase = pszPath;
    for (const char* p = pszPath; *p != '\0'; ++p)
    {
        if (*p == '/' || *p == '\\')
        {
            pszBase = p + 1;
        }
    }
    return pszBase;
}

#define LUD_FILE_LINE "\tFile " << LudBaseName(__FILE__) << " Line " << std::dec << __LINE__

#define LUD_TRACE(oTraceChannel, nTraceLevel, streamText)                                   \
    do                                                                                      \
    {                                                                                       \
        CLudTraceServer* pLudTraceServer_ = (oTraceChannel).GetServerForLevel(nTraceLevel); \
        if (pLudTraceServer_ != nullptr)                                                    \
        {                                                                                   \
            std::ostringstream oLudTraceText_;                                              \
            oLudTraceText_ << streamText;                                                   \
            (oTraceChannel).Trace((nTraceLevel), oLudTraceText_, pLudTraceServer_);         \
        }                                                                                   \
    } while (false)
