// Application frame.
#include "ludapplication.h"

#include <signal.h>

#include <atomic>

#include "ludfiletraceserver.h"
#include "ludnew.h"
#include "ludpath.h"
#include "ludsignalthread.h"
#include "ludtraceserver.h"
#include "ludtraceserveraccess.h"
#include "ludtracesite.h"

namespace
{
// Holds the first application constructed. The constructor sets it by compare-and-swap; the
// destructor and TerminateOnSignal clear it.
std::atomic<CLudBaseApplication*> g_poApplication{nullptr};

// A write past the file-size limit (ulimit -f) would end the whole process
// with SIGXFSZ. Ignored, such a write fails with EFBIG, which every writer
// handles: the trace file reports it once, a data file switches logging off.
// It is set before the trace server starts, whose writer may write at any
// time from then on, and it stays for the process's life: the last trace
// lines are written after the signal handlers have been removed.
void IgnoreFileSizeSignal()
{
    signal(SIGXFSZ, SIG_IGN);
}
}

CLudBaseApplication* GetApplication()
{
    return g_poApplication.load();
}

CLudBaseApplication::CLudBaseApplication(const char*, const char* pszName, const char* pszLogExtension)
    : m_oVersionInfo(pszName, 0, 0, 0),
      m_strLogExtension(pszLogExtension != nullptr ? pszLogExtension : ".log")
{
    IgnoreFileSizeSignal();
    StartTraceServer();
    SetStartTime(CLudLocalTime::Now());
    CLudBaseApplication* poNone = nullptr;
    // Registration comes last, after the trace server and start time are set. It succeeds only
    // while the pointer is null, so a second application constructed alongside leaves
    // GetApplication returning the first.
    g_poApplication.compare_exchange_strong(poNone, this);
}

CLudBaseApplication::~CLudBaseApplication()
{
    // Traced before StopTraceServer, while this object's trace server still exists to write the
    // message.
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "Anwendung " << GetName() << " wird beendet.");
    StopTraceServer();
    g_poApplication.store(nullptr);
}

void CLudBaseApplication::SetName(const char* pszName)
{
    // Renames only the trace channel; the name GetName returns is set by SetApplicationName.
    m_oTrace.SetName(pszName);
}

std::string CLudBaseApplication::GetName() const
{
    std::lock_guard<std::mutex> oLock(m_oInfoMutex);
    return m_oVersionInfo.GetName();
}

void CLudBaseApplication::SetApplicationName(const char* pszName)
{
    std::lock_guard<std::mutex> oLock(m_oInfoMutex);
    m_oVersionInfo.SetName(pszName);
}

CLudLocalTime CLudBaseApplication::GetStartTime() const
{
    std::lock_guard<std::mutex> oLock(m_oInfoMutex);
    return m_oStartTime;
}

void CLudBaseApplication::SetStartTime(const CLudLocalTime& oTime)
{
    std::lock_guard<std::mutex> oLock(m_oInfoMutex);
    m_oStartTime = oTime;
}

void CLudBaseApplication::StartTraceServer()
{
    // Any server this object started earlier is deleted first, so a repeated call replaces it.
    // When GetTraceServer already returns a server, no own server is created and the obtained
    // pointer is given back with Release.
    StopTraceServer();
    CLudTraceServer* poExisting = GetTraceServer();
    if (poExisting != nullptr)
    {
        poExisting->Release();
        return;
    }
    CLudFileTraceServer* poServer;
    {
        CLudLock oLock(m_oTraceServerMutex);
        m_poTraceServer = LUD_NEW CLudFileTraceServer(GetModuleDirectory().c_str(), m_strLogExtension.c_str());
        m_poTraceServer->LoadConfig();
        poServer = m_poTraceServer;
    }
    // Registered from the local copy after the lock is left, so SetTraceServer never runs under
    // m_oTraceServerMutex.
    SetTraceServer(poServer);
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Trace-Server wurde gestartet");
}

void CLudBaseApplication::StopTraceServer()
{
    // Checked and nulled under the lock, so concurrent calls delete the server once. With no
    // server this does nothing, so Start, the signal path and the destructor may each call it.
    CLudLock oLock(m_oTraceServerMutex);
    if (m_poTraceServer != nullptr)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "Trace-Server wird beendet");
        delete m_poTraceServer;
        m_poTraceServer = nullptr;
    }
}

void CLudBaseApplication::SetCommandLine(int nArgc, const char* const* ppszArgv)
{
    m_strCommandLineText.clear();
    // Joins the words from index 1 on, each followed by a space, and stops at the first null
    // entry: {"prog", "-v", "x"} gives "-v x " with a trailing space.
    for (int i = 1; ppszArgv != nullptr && i < nArgc && ppszArgv[i] != nullptr; ++i)
    {
        m_strCommandLineText += ppszArgv[i];
        m_strCommandLineText += " ";
    }
    m_oCommandLine.SetArguments(nArgc, ppszArgv);
    if (ppszArgv != nullptr && nArgc > 0 && ppszArgv[0] != nullptr)
    {
        std::string strDrive, strDirectory, strFileName;
        SplitPath(ppszArgv[0], &strDrive, &strDirectory, &strFileName, nullptr);
        // The file-name part of argv[0] becomes the application name only while GetName is still
        // empty; a name given to the constructor is kept.
        if (GetName().empty())
        {
            SetApplicationName(strFileName.c_str());
        }
    }
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              GetName() << " Kommandozeilenargumente: " << m_strCommandLineText << LUD_FILE_LINE);
}

void CLudBaseApplication::ProcessCommandLine()
{
    // Building the parser runs the declare pass, which calls EvaluateOptions with read mode off.
    // The call below is the second, read-mode pass, so EvaluateOptions must declare the same
    // options both times.
    CLudApplicationOptionParser oParser(this, &m_oCommandLine);
    EvaluateOptions(oParser);
}

bool CLudBaseApplication::Run(int nArgc, const char* const* ppszArgv)
{
    SetCommandLine(nArgc, ppszArgv);
    ProcessCommandLine();
    // InitInstance only decides whether Main runs. The start message is traced and ExitInstance
    // runs either way, and Run returns ExitInstance's result.
    const bool bInit = InitInstance();
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "Anwendung " << GetName() << " wird gestartet.");
    if (bInit)
    {
        Main();
    }
    return ExitInstance();
}

bool CLudBaseApplication::TerminateOnSignal()
{
    // Same exit step as the end of Run. The trace server is then stopped and the pointer cleared,
    // so GetApplication returns null afterwards; the result is always true.
    ExitInstance();
    StopTraceServer();
    g_poApplication.store(nullptr);
    return true;
}

CLudApplication::CLudApplication(const char* pszIniFile, const char* pszName, const char* pszLogExtension)
    : CLudBaseApplication(pszIniFile, pszName, pszLogExtension)
{
    // Called from the constructor, so this class's version runs even where a further derived class
    // overrides it. The same holds for RemoveSignalHandlers in the destructor, which runs before
    // the base destructor traces the end and stops the trace server.
    InstallSignalHandlers();
}

CLudApplication::~CLudApplication()
{
    RemoveSignalHandlers();
}

void CLudApplication::InstallSignalHandlers()
{
    // A second call keeps the existing thread.
    if (m_poSignalThread == nullptr)
    {
        m_poSignalThread = LUD_NEW CLudSignalThread;
        m_poSignalThread->Install();
    }
}

void CLudApplication::RemoveSignalHandlers()
{
    if (m_poSignalThread != nullptr)
    {
        m_poSignalThread->Remove();
        delete m_poSignalThread;
        m_poSignalThread = nullptr;
    }
}

CLudApplicationOptionParser::CLudApplicationOptionParser(CLudBaseApplication* poApplication,
                                                         CLudCommandLine* poCommandLine)
    : CLudOptionParser(poCommandLine), m_poApplication(poApplication)
{
    // Runs while this object is being constructed, so both the declare pass and the switch to read
    // mode are done before the constructor returns.
    CLudApplicationOptionParser::Init();
}

void CLudApplicationOptionParser::Init()
{
    // Declare pass; the base Init has already run the command line's own.
    SetReadMode(false);
    // With no application nothing is declared, but the arguments are still refreshed and read mode
    // is switched on.
    if (m_poApplication != nullptr)
    {
        m_poApplication->EvaluateOptions(*this);
    }
    RefreshArguments();
    SetReadMode(true);
}
