// Default trace settings: what a server starts with and what a key missing
// from Trace.ini falls back to.
#pragma once

#include <cstdint>
#include <string>

class CLudTraceSettings
{
public:
    int32_t m_nMask = 1;
    bool m_bConsoleOutput = false;
    std::string m_strIPAddress = "0.0.0.0";
    int32_t m_nPort = 15000;
    uint32_t m_nMaxConnections = 0;
    uint32_t m_nReserveConnections = 0;
    std::string m_strUser = "qorvidemt";
    std::string m_strPassword = "qorvidemt";  // plain; a server keeps it scrambled
    bool m_bMonitorOn = false;
    bool m_bSaveMsg = false;
};

extern const CLudTraceSettings g_oTraceDefaults;
