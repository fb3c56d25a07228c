// Application frame: every program of the library has one application
// object that names it, starts the trace server, reads the command line and
// its options, traces start and end, and ends the process on signals. From
// its construction on, a write past the file-size limit fails (EFBIG)
// instead of ending the process (SIGXFSZ is ignored).
#pragma once

#include <mutex>
#include <string>

#include "ludcommandline.h"
#include "ludlocaltime.h"
#include "ludmutex.h"
#include "ludoptionparser.h"
#include "ludtrace.h"
#include "ludversioninfo.h"

class CLudFileTraceServer;
class CLudSignalThread;

class CLudBaseApplication
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLudBaseApplication") {}
        ~CClassTrace() override = default;
    };

    // All three may be null: the name then comes from the program file, the
    // extension is ".log". The ini file name is not used.
    CLudBaseApplication(const char* pszIniFile, const char* pszName, const char* pszLogExtension);
    CLudBaseApplication(const CLudBaseApplication&) = delete;
    CLudBaseApplication& operator=(const CLudBaseApplication&) = delete;
    virtual void SetName(const char* pszName);
    virtual ~CLudBaseApplication();

    virtual bool InitInstance() { return true; }
    virtual bool ExitInstance() { return true; }
    virtual void EvaluateOptions(CLudOptionParser&) {}
    virtual void ProcessCommandLine();
    virtual void Main() = 0;

    // Command line, options, InitInstance, start message, Main, ExitInstance.
    bool Run(int nArgc, const char* const* ppszArgv);
    void SetCommandLine(int nArgc, const char* const* ppszArgv);
    void StartTraceServer();
    void StopTraceServer();
    // The signal path: ExitInstance, trace server down, global pointer cleared.
    bool TerminateOnSignal();

    // Name and start time are read by other threads too (the trace monitor's
    // application info), so they are taken and changed under a lock.
    std::string GetName() const;
    CLudVersionInfo& GetVersionInfo() { return m_oVersionInfo; }
    CLudLocalTime GetStartTime() const;
    void SetStartTime(const CLudLocalTime& oTime);
    std::string GetCommandLineText() const { return m_strCommandLineText; }
    CLudCommandLine& GetCommandLine() { return m_oCommandLine; }
    void SetApplicationName(const char* pszName);
    const std::string& GetLogExtension() const { return m_strLogExtension; }

protected:
    CClassTrace m_oTrace;

private:
    mutable std::mutex m_oInfoMutex;
    CLudVersionInfo m_oVersionInfo;
    CLudLocalTime m_oStartTime;
    CLudCommandLine m_oCommandLine;
    std::string m_strCommandLineText;
    CLudMutex m_oTraceServerMutex;
    CLudFileTraceServer* m_poTraceServer = nullptr;
    std::string m_strLogExtension;
};

// The frame with signal handling: SIGINT and SIGTERM end the process through
// the exit steps (exit code 0), SIGABRT with exit code 3.
class CLudApplication : public CLudBaseApplication
{
public:
    CLudApplication(const char* pszIniFile, const char* pszName, const char* pszLogExtension);
    ~CLudApplication() override;

    bool InitInstance() override { return CLudBaseApplication::InitInstance(); }
    bool ExitInstance() override { return CLudBaseApplication::ExitInstance(); }
    virtual void InstallSignalHandlers();
    virtual void RemoveSignalHandlers();

private:
    CLudSignalThread* m_poSignalThread = nullptr;
};

// The option parser of an application: its EvaluateOptions declares the options.
class CLudApplicationOptionParser : public CLudOptionParser
{
public:
    CLudApplicationOptionParser(CLudBaseApplication* poApplication, CLudCommandLine* poCommandLine);
    ~CLudApplicationOptionParser() override = default;
    void Init() override;

private:
    CLudBaseApplication* m_poApplication;
};

// The first application constructed; null before and after.
CLudBaseApplication* GetApplication();
