// Trace.ini sections [Trace] and [Monitor].
//
// Notes: a missing key resets its setting to the process defaults, not to
// the server's current value. The monitor login is read from [Monitor] User
// and Password (defaults as g_oTraceDefaults) instead of being built in.
#include "ludtraceconfig.h"

#include "ludtraceserver.h"
#include "ludtracesettings.h"

CLudTraceConfig::CLudTraceConfig(CLudTraceServer* poServer, const std::string& strFileName)
    : CLudOptionExchange(strFileName.c_str(), LOCATION_AS_GIVEN), m_poServer(poServer)
{
}

void CLudTraceConfig::ExchangeLevels(CLudIniDocument& oDocument)
{
    const int32_t nMask = m_poServer->GetMask();
    int32_t nDebug = 0;
    if ((nMask & CLudTrace::DEBUG3) != 0)
    {
        nDebug = 3;
    }
    else if ((nMask & CLudTrace::DEBUG2) != 0)
    {
        nDebug = 2;
    }
    else if ((nMask & CLudTrace::DEBUG) != 0)
    {
        nDebug = 1;
    }
    bool bError = (nMask & CLudTrace::ERROR) != 0;
    bool bInfo = (nMask & CLudTrace::INFO) != 0;
    bool bWarning = (nMask & CLudTrace::WARNING) != 0;
    ExchangeValue(oDocument, "Trace", "Debug", nDebug, 0);
    ExchangeValue(oDocument, "Trace", "Error", bError, false);
    ExchangeValue(oDocument, "Trace", "Info", bInfo, false);
    ExchangeValue(oDocument, "Trace", "Warning", bWarning, false);
    if (!oDocument.IsWriteMode())
    {
        int32_t nNewMask = 0;
        switch (nDebug)
        {
        case 1: nNewMask |= CLudTrace::DEBUG; break;
        case 2: nNewMask |= CLudTrace::DEBUG2; break;
        case 3: nNewMask |= CLudTrace::DEBUG3; break;
        default: break;
        }
        nNewMask |= bError ? CLudTrace::ERROR : 0;
        nNewMask |= bInfo ? CLudTrace::INFO : 0;
        nNewMask |= bWarning ? CLudTrace::WARNING : 0;
        m_poServer->SetMask(nNewMask != 0 ? nNewMask : g_oTraceDefaults.m_nMask);
    }
}

void CLudTraceConfig::DoExchange(CLudIniDocument& oDocument)
{
    ExchangeLevels(oDocument);

    CLudTraceSettings oSettings;
    m_poServer->GetSettings(oSettings);
    const CLudTraceSettings& oDefaults = g_oTraceDefaults;
    ExchangeValue(oDocument, "Trace", "ConsoleOutput", oSettings.m_bConsoleOutput, oDefaults.m_bConsoleOutput);
    ExchangeValue(oDocument, "Trace", "MonitorOn", oSettings.m_bMonitorOn, oDefaults.m_bMonitorOn);
    ExchangeValue(oDocument, "Trace", "SaveMsg", oSettings.m_bSaveMsg, oDefaults.m_bSaveMsg);
    ExchangeValue(oDocument, "Monitor", "IPAddress", oSettings.m_strIPAddress, oDefaults.m_strIPAddress);
    ExchangeValue(oDocument, "Monitor", "Port", oSettings.m_nPort, oDefaults.m_nPort);
    ExchangeValue(oDocument, "Monitor", "MaxConnections", oSettings.m_nMaxConnections, oDefaults.m_nMaxConnections);
    ExchangeValue(oDocument, "Monitor", "ReserveConnections", oSettings.m_nReserveConnections,
                  oDefaults.m_nReserveConnections);
    ExchangeValue(oDocument, "Monitor", "User", oSettings.m_strUser, oDefaults.m_strUser);
    if (!oDocument.IsWriteMode())
    {
        // The password is read but never written back: it does not belong in a file written by the program.
        ExchangeValue(oDocument, "Monitor", "Password", oSettings.m_strPassword, oDefaults.m_strPassword);
        m_poServer->ApplySettings(oSettings);
    }
}
