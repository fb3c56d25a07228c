// The one process-wide sink of all trace channels: numbers the channels,
// keeps their names and level masks, queues their entries and writes them on
// its own writer thread to the derived class's Write, the console and the
// remote monitor.
//
// Notes:
// - Flags, mask, generation and reference count are atomics: channels read
//   them on every trace call without a lock.
// - The writer waits on its wake-up event and on its stop event; a stop
//   drains the queue once more, so every entry posted before Shutdown is
//   written.
// - The monitor levels are fetched before the registry lock is taken, never
//   inside it. While no remote monitor runs every monitor level reads 0.
// - The monitor is used without a lock: a user counts itself before it reads
//   the pointer, and stopping the monitor takes the pointer away and waits
//   until no user is left before it deletes it.
// - The monitor's numbers from Trace.ini are bounded when it starts
//   (ludmonitorlimits.h); one WARNING names the numbers used instead.
// - The monitor password is kept only in scrambled form. While it is still
//   the built-in default, or the user name or the password is empty, the
//   monitor listens on 127.0.0.1 alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ludmutex.h"
#include "ludtrace.h"
#include "ludtracemessage.h"
#include "ludtracesettings.h"

class CLudTraceServerThread;
class CLudTraceServerContainer;

// Waits of a trace server; tests shorten them, the system keeps the defaults.
struct SLudTraceTimings
{
    uint32_t m_nWriterWaitMs = 3000;
    uint32_t m_nShutdownPollMs = 500;
    // How long the remote monitor waits for a client's acknowledgement of a line.
    uint32_t m_nMonitorAckWaitMs = 1000;
    // Lines queued for one monitor client at most; more are dropped for it.
    uint32_t m_nMonitorMaxPending = 10000;
    // A monitor client that has not logged in this long after it connected is closed.
    uint32_t m_nMonitorLoginWaitMs = 10000;
    // Failed monitor logins of one address: its first lockout (doubling up to
    // the longest), and the least time between two WARNING lines about them.
    uint32_t m_nMonitorLockoutMs = 1000;
    uint32_t m_nMonitorLongestLockoutMs = 60000;
    uint32_t m_nMonitorFailureReportMs = 10000;
};

class CLudTraceServer
{
public:
    class CChannelEntry
    {
    public:
        std::string m_strName;
        std::string m_strClassName;
        int32_t m_nMonitorMask = 0;
        int32_t m_nApplicationMask = 0;
    };

    using STimings = SLudTraceTimings;

    static constexpr uint32_t BATCH_SIZE = 500;

    explicit CLudTraceServer(const STimings& oTimings = STimings());
    CLudTraceServer(const CLudTraceServer&) = delete;
    CLudTraceServer& operator=(const CLudTraceServer&) = delete;
    virtual ~CLudTraceServer();

    // Writer hooks: BeginOutput false keeps the batch queued for the next pass.
    virtual bool BeginOutput() { return true; }
    virtual void EndOutput() {}
    virtual bool Write(const CLudTraceMessage& oEntry, const std::string& strSource) = 0;

    void AddRef();   // with g_oTraceServerMutex held (GetTraceServer)
    void Release();  // takes g_oTraceServerMutex itself
    int32_t GetRefCount() const { return m_nRefCount.load(); }

    // Queues the entry (owned from now on); null is ignored.
    void Post(CLudTraceMessage* poEntry);
    void Register(CLudTrace& oChannel);
    void Unregister(int32_t nId);
    int32_t GetChannelMask(int32_t nId);
    int32_t GetGeneration() const { return m_nGeneration.load(); }
    void UpdateMonitorLevel(int32_t nId, bool bEnable);
    void SetApplicationLevel(int32_t nId, int32_t nMask);
    int32_t GetMask() const { return m_nMask.load(); }
    void SetMask(int32_t nMask);
    void SetConsoleOutput(bool bOn) { m_bConsoleOutput.store(bOn); }
    void SetSaveMsg(bool bOn) { m_bSaveMsg.store(bOn); }
    void SetMonitorOn(bool bOn);
    bool IsConsoleOutput() const { return m_bConsoleOutput.load(); }
    bool IsSaveMsg() const { return m_bSaveMsg.load(); }
    bool IsMonitorOn() const { return m_bMonitorOn.load(); }

    // "<instance name>/<class name>", empty when the id is not registered.
    std::string GetSourceName(int32_t nId);
    void GetChannelList(std::vector<std::pair<int32_t, std::string>>& oList);
    int32_t FindIdByClassName(const std::string& strClassName);
    static int32_t LevelToMask(uint32_t nLevel);

    // Reads Trace.ini of the program directory (or the given file) into the server.
    void LoadConfig();
    void LoadConfig(const std::string& strFileName);
    // The Trace.ini that LoadConfig reads and IsClassOptionSet asks.
    std::string GetConfigFileName();
    // True when the key in section "Trace-<class name>" of Trace.ini reads 1.
    virtual bool IsClassOptionSet(const char* pszKey, const char* pszClassName);

    // Output flags, monitor address and login (the mask is not part of it).
    void GetSettings(CLudTraceSettings& oSettings);
    void ApplySettings(const CLudTraceSettings& oSettings);
    void SetCredentials(const std::string& strUser, const std::string& strPassword);
    void GetCredentials(std::string& strUser, std::string& strPassword);

    bool Broadcast(const CLudTraceMessage& oEntry, const std::string& strSource);
    void StartMonitor();
    // Deletes the monitor (its clients are disconnected); not from one of its own threads.
    void StopMonitor();
    // The running monitor, or null; only for looking at it (tests).
    CLudTraceServerContainer* GetMonitor() const { return m_poMonitor.load(); }
    // The address the monitor listens on: 127.0.0.1 while the password is the
    // built-in one or the user name or the password is empty.
    std::string GetMonitorAddress();
    // Unpublishes, waits until every reference is given back, stops the writer.
    void Shutdown();

    // One pass of the writer: takes every queued entry and writes it.
    void WriteQueued();

    size_t GetQueueLength();
    uint32_t GetSerial() const { return m_nSerial; }
    const STimings& GetTimings() const { return m_oTimings; }
    // The server's timings, the defaults without a server.
    static STimings TimingsOf(const CLudTraceServer* poServer)
    {
        return poServer != nullptr ? poServer->GetTimings() : STimings();
    }

protected:
    void StartWriterThread();

private:
    class CMonitorUse;

    // Every change of a channel's mask goes through here: it moves the
    // generation and tells the channels' lock-free test (NoteTraceLevelsChanged).
    void AdvanceGeneration();
    // bMonitor tells whether a monitor runs.
    int32_t GetMonitorChannelLevel(int32_t nId, bool& bMonitor);
    int32_t GetMonitorClassLevel(const std::string& strClassName, bool& bMonitor);
    // With m_oSettingsMutex held: why anyone could log in to the monitor
    // (built-in password, empty user name or password), null when nothing.
    const char* GetOpenLoginReason() const;

    const STimings m_oTimings;
    const uint32_t m_nSerial;
    uint32_t m_nBatchSize = BATCH_SIZE;
    std::atomic<bool> m_bConsoleOutput;
    std::atomic<bool> m_bMonitorOn;
    std::atomic<bool> m_bSaveMsg;
    CLudTraceServerThread* m_poWriterThread = nullptr;
    std::atomic<int32_t> m_nGeneration{0};
    CLudMutex m_oQueueMutex;
    std::vector<CLudTraceMessage*> m_oQueue;
    std::atomic<int32_t> m_nMask;
    int32_t m_nNextId = 1;
    std::map<int32_t, CChannelEntry> m_oChannels;
    CLudMutex m_oChannelMutex;
    std::atomic<int32_t> m_nRefCount{0};
    CLudMutex m_oSettingsMutex;  // guards the monitor settings below and the config file name
    std::string m_strConfigFileName;
    std::string m_strIPAddress;
    int32_t m_nPort = 0;
    uint32_t m_nMaxConnections = 0;
    uint32_t m_nReserveConnections = 0;
    std::string m_strUser;
    std::string m_strPassword;
    CLudMutex m_oMonitorMutex;  // orders starting and stopping the monitor
    std::atomic<CLudTraceServerContainer*> m_poMonitor{nullptr};
    std::atomic<int32_t> m_nMonitorUsers{0};
};
