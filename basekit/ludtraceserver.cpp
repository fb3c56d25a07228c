// Trace server: channel registry, entry queue and writer.
#include "ludtraceserver.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "ludmonitorlimits.h"
#include "ludnew.h"
#include "ludpath.h"
#include "ludscrambler.h"
#include "ludstring.h"
#include "ludtraceconfig.h"
#include "ludtraceserveraccess.h"
#include "ludtraceservercontainer.h"
#include "ludtraceserverthread.h"
#include "ludtracesettings.h"
#include "ludtracesite.h"

namespace
{
// Each server draws its serial from this counter, starting at 1. The atomic fetch_add gives
// servers built at the same time different numbers.
std::atomic<uint32_t> g_nNextServerSerial{1};
}

// Borrows the monitor for one call; null when none runs.
class CLudTraceServer::CMonitorUse
{
public:
    explicit CMonitorUse(CLudTraceServer& oServer) : m_oServer(oServer)
    {
        // Counted before the pointer is read: StopMonitor takes the pointer
        // away first and then waits for the count, so a user either sees null
        // or is waited for.
        m_oServer.m_nMonitorUsers.fetch_add(1);
        m_poMonitor = m_oServer.m_poMonitor.load();
    }
    // The count falls when the borrowing call ends, which lets StopMonitor's wait finish. The
    // pointer from Get must not be kept past this object's lifetime.
    ~CMonitorUse() { m_oServer.m_nMonitorUsers.fetch_sub(1); }
    CMonitorUse(const CMonitorUse&) = delete;
    CMonitorUse& operator=(const CMonitorUse&) = delete;
    // Null when no monitor was running at construction. Callers test it before each use.
    CLudTraceServerContainer* Get() const { return m_poMonitor; }

private:
    CLudTraceServer& m_oServer;
    CLudTraceServerContainer* m_poMonitor;
};

// Flags and mask start from g_oTraceDefaults. LoadConfig or ApplySettings can change them later.
CLudTraceServer::CLudTraceServer(const STimings& oTimings)
    : m_oTimings(oTimings),
      m_nSerial(g_nNextServerSerial.fetch_add(1)),
      m_bConsoleOutput(g_oTraceDefaults.m_bConsoleOutput),
      m_bMonitorOn(g_oTraceDefaults.m_bMonitorOn),
      m_bSaveMsg(g_oTraceDefaults.m_bSaveMsg),
      m_nMask(g_oTraceDefaults.m_nMask)
{
    // Reserving the batch size lets Post push up to m_nBatchSize entries before the vector grows.
    m_oQueue.reserve(m_nBatchSize);
    // At most one writer thread exists per server. StartWriterThread checks the pointer under
    // m_oQueueMutex.
    StartWriterThread();
}

CLudTraceServer::~CLudTraceServer()
{
    // Shutdown comes first: it unpublishes the server, waits for every reference and removes the
    // writer. After it returns no thread posts or writes.
    Shutdown();
    StopMonitor();
    // Entries still queued at this point are owned by the server and are freed unwritten.
    for (CLudTraceMessage* poEntry : m_oQueue)
    {
        delete poEntry;
    }
}

void CLudTraceServer::AddRef()
{
    // No lock is taken here. GetTraceServer calls this with g_oTraceServerMutex held, and Shutdown
    // reads the count under that same mutex.
    m_nRefCount.fetch_add(1);
}

void CLudTraceServer::Release()
{
    // The lock makes each decrement fall between two of Shutdown's locked reads of the count.
    CLudLock oLock(g_oTraceServerMutex);
    m_nRefCount.fetch_sub(1);
}

void CLudTraceServer::Post(CLudTraceMessage* poEntry)
{
    // Ownership passes to the queue. WriteQueued deletes each entry after writing it.
    if (poEntry == nullptr)
    {
        return;
    }
    size_t nLength;
    {
        CLudLock oLock(m_oQueueMutex);
        m_oQueue.push_back(poEntry);
        nLength = m_oQueue.size();
    }
    // The writer is woken early once the queue holds more than half a batch (251 entries with the
    // default 500). Otherwise it wakes after m_nWriterWaitMs (3000 ms by default).
    if (nLength > m_nBatchSize / 2)
    {
        CLudLock oLock(m_oQueueMutex);  // the writer pointer changes only under this lock
        if (m_poWriterThread != nullptr)
        {
            m_poWriterThread->WakeUp();
        }
    }
}

size_t CLudTraceServer::GetQueueLength()
{
    CLudLock oLock(m_oQueueMutex);
    return m_oQueue.size();
}

void CLudTraceServer::Register(CLudTrace& oChannel)
{
    const int32_t nId = oChannel.GetId();
    const std::string strName = oChannel.GetName();
    const std::string strClassName = oChannel.GetClassName();
    // An id of -1 means the channel has none yet. A known id is only refreshed; an id missing from
    // the map falls through and gets a new one.
    if (nId != -1)
    {
        bool bMonitor = false;
        // The monitor level is fetched before m_oChannelMutex is taken, because it locks the
        // monitor's own mutex.
        const int32_t nMonitorMask = LevelToMask(static_cast<uint32_t>(GetMonitorChannelLevel(nId, bMonitor)));
        CLudLock oLock(m_oChannelMutex);
        auto it = m_oChannels.find(nId);
        if (it != m_oChannels.end())
        {
            it->second.m_strName = strName;
            it->second.m_strClassName = strClassName;
            // Without a running monitor the stored monitor mask is kept as it was.
            if (bMonitor)
            {
                it->second.m_nMonitorMask = nMonitorMask;
            }
            return;
        }
    }
    // A new channel starts with the server's mask as its application mask.
    CChannelEntry oEntry;
    oEntry.m_strName = strName;
    oEntry.m_strClassName = strClassName;
    oEntry.m_nApplicationMask = m_nMask.load();
    bool bMonitor = false;
    // A fresh id cannot be known to any monitor client yet, so only the level asked for its class
    // applies.
    oEntry.m_nMonitorMask = LevelToMask(static_cast<uint32_t>(GetMonitorClassLevel(strClassName, bMonitor)));
    {
        CLudLock oLock(m_oChannelMutex);
        // Ids are taken from m_nNextId under the registry lock and never handed out twice.
        m_oChannels[m_nNextId] = oEntry;
        oChannel.SetId(m_nNextId);
        ++m_nNextId;
    }
    // Example: application mask 3 and monitor mask 4 give 3|4 = 7, and LevelToMask(7) = 1+2+4 = 7.
    oChannel.SetMask(LevelToMask(static_cast<uint32_t>(oEntry.m_nApplicationMask | oEntry.m_nMonitorMask)));
}

void CLudTraceServer::Unregister(int32_t nId)
{
    CLudLock oLock(m_oChannelMutex);
    // Erasing an unknown id does nothing.
    m_oChannels.erase(nId);
}

int32_t CLudTraceServer::GetChannelMask(int32_t nId)
{
    CLudLock oLock(m_oChannelMutex);
    auto it = m_oChannels.find(nId);
    if (it == m_oChannels.end())
    {
        // For an unregistered id the server mask is returned as it is, without LevelToMask.
        return m_nMask.load();
    }
    return LevelToMask(static_cast<uint32_t>(it->second.m_nMonitorMask | it->second.m_nApplicationMask));
}

void CLudTraceServer::UpdateMonitorLevel(int32_t nId, bool bEnable)
{
    bool bMonitor = false;
    // Disabling sets the monitor level to 0. The level is fetched before the registry lock, as in
    // Register.
    const int32_t nMonitorMask = bEnable ? GetMonitorChannelLevel(nId, bMonitor) : 0;
    CLudLock oLock(m_oChannelMutex);
    auto it = m_oChannels.find(nId);
    // The generation moves only on a real change, so channels refetch only when something differs.
    if (it != m_oChannels.end() && it->second.m_nMonitorMask != nMonitorMask)
    {
        it->second.m_nMonitorMask = nMonitorMask;
        AdvanceGeneration();
    }
}

void CLudTraceServer::SetApplicationLevel(int32_t nId, int32_t nMask)
{
    CLudLock oLock(m_oChannelMutex);
    auto it = m_oChannels.find(nId);
    if (it != m_oChannels.end() && it->second.m_nApplicationMask != nMask)
    {
        it->second.m_nApplicationMask = nMask;
        AdvanceGeneration();
    }
}

void CLudTraceServer::SetMask(int32_t nMask)
{
    // The generation always moves here, even for an unchanged mask. Registered channels keep their
    // own application masks.
    m_nMask.store(nMask);
    AdvanceGeneration();
}

void CLudTraceServer::AdvanceGeneration()
{
    // The generation first: a channel that sees the new stamp sees it too.
    m_nGeneration.fetch_add(1);
    NoteTraceLevelsChanged();
}

void CLudTraceServer::SetMonitorOn(bool bOn)
{
    // The flag is stored first because StartMonitor returns at once while it is off.
    m_bMonitorOn.store(bOn);
    if (bOn)
    {
        StartMonitor();
    }
    else
    {
        StopMonitor();
    }
}

std::string CLudTraceServer::GetSourceName(int32_t nId)
{
    CLudLock oLock(m_oChannelMutex);
    auto it = m_oChannels.find(nId);
    if (it == m_oChannels.end())
    {
        return std::string();
    }
    return it->second.m_strName + "/" + it->second.m_strClassName;
}

// The list is emptied first and filled in id order, since std::map is sorted.
void CLudTraceServer::GetChannelList(std::vector<std::pair<int32_t, std::string>>& oList)
{
    oList.clear();
    CLudLock oLock(m_oChannelMutex);
    for (const auto& oItem : m_oChannels)
    {
        oList.emplace_back(oItem.first, oItem.second.m_strName + "/" + oItem.second.m_strClassName);
    }
}

int32_t CLudTraceServer::FindIdByClassName(const std::string& strClassName)
{
    CLudLock oLock(m_oChannelMutex);
    // The first match in id order wins. -1, the same value Register treats as "no id", means none.
    for (const auto& oItem : m_oChannels)
    {
        if (oItem.second.m_strClassName == strClassName)
        {
            return oItem.first;
        }
    }
    return -1;
}

// Sets every bit from 1 up to the highest power of two not above nLevel, with the bit value capped
// at 32.
int32_t CLudTraceServer::LevelToMask(uint32_t nLevel)
{
    int32_t nResult = 0;
    // Example: 5 gives 1+2+4 = 7, 0 gives 0, and 100 gives 1+2+4+8+16+32 = 63. The loop stops at
    // bit 64, so the int32_t cannot overflow.
    for (uint32_t nBit = 1; nBit <= 32 && nBit <= nLevel; nBit <<= 1)
    {
        nResult += static_cast<int32_t>(nBit);
    }
    return nResult;
}

void CLudTraceServer::LoadConfig()
{
    LoadConfig(GetModuleDirectory() + "Trace.ini");
}

void CLudTraceServer::LoadConfig(const std::string& strFileName)
{
    {
        CLudLock oLock(m_oSettingsMutex);
        // The file name is stored before reading, so GetConfigFileName and IsClassOptionSet then
        // ask the same file.
        m_strConfigFileName = strFileName;
    }
    CLudTraceConfig oConfig(this, strFileName);
    oConfig.Exchange(CLudOptionExchange::MODE_READ);
}

std::string CLudTraceServer::GetConfigFileName()
{
    CLudLock oLock(m_oSettingsMutex);
    // With no name set yet, the default Trace.ini of the module directory is filled in on the
    // first call.
    if (m_strConfigFileName.empty())
    {
        m_strConfigFileName = GetModuleDirectory() + "Trace.ini";
    }
    return m_strConfigFileName;
}

bool CLudTraceServer::IsClassOptionSet(const char* pszKey, const char* pszClassName)
{
    if (pszKey == nullptr || pszClassName == nullptr)
    {
        return false;
    }
    // The file is opened on every call, so an edit to Trace.ini counts at the next call.
    CLudOptionExchange oConfig(GetConfigFileName().c_str(), CLudOptionExchange::LOCATION_AS_GIVEN);
    const std::string strSection = std::string("Trace-") + pszClassName;
    int32_t nValue = 0;
    // A missing key reads as "0". The text is trimmed, and only a value that parses to exactly 1
    // gives true.
    return FromString(nValue, Trim(oConfig.GetValue(strSection.c_str(), pszKey, "0"))) && nValue == 1;
}

void CLudTraceServer::GetSettings(CLudTraceSettings& oSettings)
{
    // The atomics are read without the lock and the rest under it, so the two groups may come from
    // different moments.
    oSettings.m_nMask = m_nMask.load();
    oSettings.m_bConsoleOutput = m_bConsoleOutput.load();
    oSettings.m_bMonitorOn = m_bMonitorOn.load();
    oSettings.m_bSaveMsg = m_bSaveMsg.load();
    CLudLock oLock(m_oSettingsMutex);
    oSettings.m_strIPAddress = m_strIPAddress;
    oSettings.m_nPort = m_nPort;
    oSettings.m_nMaxConnections = m_nMaxConnections;
    oSettings.m_nReserveConnections = m_nReserveConnections;
    oSettings.m_strUser = m_strUser;
    // The password is kept only scrambled: it is not handed out as a (plain) setting.
}

// The mask is not applied, and the monitor is neither started nor stopped here; only its flag is
// stored.
void CLudTraceServer::ApplySettings(const CLudTraceSettings& oSettings)
{
    m_bConsoleOutput.store(oSettings.m_bConsoleOutput);
    m_bMonitorOn.store(oSettings.m_bMonitorOn);
    m_bSaveMsg.store(oSettings.m_bSaveMsg);
    {
        CLudLock oLock(m_oSettingsMutex);
        m_strIPAddress = oSettings.m_strIPAddress;
        m_nPort = oSettings.m_nPort;
        m_nMaxConnections = oSettings.m_nMaxConnections;
        m_nReserveConnections = oSettings.m_nReserveConnections;
    }
    // The password goes through SetCredentials, so it is stored only in scrambled form.
    SetCredentials(oSettings.m_strUser, oSettings.m_strPassword);
}

void CLudTraceServer::SetCredentials(const std::string& strUser, const std::string& strPassword)
{
    // Scrambling happens before m_oSettingsMutex is taken, keeping the lock short.
    CLudScrambler oScrambler(CLudScrambler::MODE_SCRAMBLE);
    oScrambler.Set(strPassword);
    CLudLock oLock(m_oSettingsMutex);
    m_strUser = strUser;
    m_strPassword = oScrambler.Get();
}

void CLudTraceServer::GetCredentials(std::string& strUser, std::string& strPassword)
{
    CLudLock oLock(m_oSettingsMutex);
    strUser = m_strUser;
    // The password comes back in its scrambled form.
    strPassword = m_strPassword;
}

bool CLudTraceServer::Broadcast(const CLudTraceMessage& oEntry, const std::string& strSource)
{
    // CMonitorUse keeps the container alive for this call. The result is true whether or not a
    // monitor runs.
    CMonitorUse oMonitor(*this);
    if (oMonitor.Get() != nullptr)
    {
        oMonitor.Get()->Broadcast(oEntry, strSource);
    }
    return true;
}

const char* CLudTraceServer::GetOpenLoginReason() const
{
    // An empty login is as easy to give as a password everyone knows.
    if (m_strUser.empty() || m_strPassword.empty())
    {
        return "Benutzer oder Passwort ist leer";
    }
    // The stored password is scrambled, so the default is scrambled too before the two are
    // compared.
    if (CLudScrambler::SameText(m_strPassword, CLudScrambler::Scramble(g_oTraceDefaults.m_strPassword)))
    {
        return "das Passwort ist noch der Standardwert";
    }
    return nullptr;
}

std::string CLudTraceServer::GetMonitorAddress()
{
    CLudLock oLock(m_oSettingsMutex);
    // Makes the same choice StartMonitor makes, read under the settings lock that
    // GetOpenLoginReason requires.
    return GetOpenLoginReason() != nullptr ? std::string("127.0.0.1") : m_strIPAddress;
}

void CLudTraceServer::StartMonitor()
{
    // m_oMonitorMutex keeps StartMonitor and StopMonitor from overlapping. A second start while
    // one runs does nothing.
    CLudLock oMonitorLock(m_oMonitorMutex);
    if (m_poMonitor.load() != nullptr || !m_bMonitorOn.load())
    {
        return;
    }
    std::string strAddress;
    std::string strConfigured;
    SLudMonitorNumbers oNumbers;
    const char* pszOpenLogin;
    {
        // Settings are copied under the lock. The logging and the construction of the container
        // happen after it is released.
        CLudLock oLock(m_oSettingsMutex);
        strConfigured = m_strIPAddress;
        oNumbers = BoundMonitorNumbers(m_nMaxConnections, m_nReserveConnections, m_nPort);
        pszOpenLogin = GetOpenLoginReason();
    }
    if (!oNumbers.m_strCorrections.empty())
    {
        LUD_TRACE(g_oGlobalTrace, CLudTrace::WARNING,
                  "Trace-Monitor: Werte aus Trace.ini [Monitor] außerhalb der Grenzen (höchstens "
                      << MAX_MONITOR_CONNECTIONS << " Verbindungen, Port mit 16 Bit): " << oNumbers.m_strCorrections);
    }
    // A login everyone knows opens the program's traces to this machine only.
    strAddress = pszOpenLogin != nullptr ? std::string("127.0.0.1") : strConfigured;
    if (pszOpenLogin != nullptr)
    {
        LUD_TRACE(g_oGlobalTrace, CLudTrace::WARNING,
                  "Trace-Monitor: " << pszOpenLogin << ", der Monitor hört daher nur auf 127.0.0.1 statt auf "
                                    << strConfigured << " (Benutzer und Passwort in Trace.ini [Monitor] setzen)");
    }
    // From this store on, CMonitorUse users see the new container.
    m_poMonitor.store(LUD_NEW CLudTraceServerContainer(oNumbers.m_nMaxConnections, oNumbers.m_nReserveConnections,
                                                       strAddress, oNumbers.m_nPort, this));
    LUD_TRACE(g_oGlobalTrace, CLudTrace::INFO,
              "Trace-Monitor gestartet: TCP/IP-Address=" << strAddress << ", Port=" << oNumbers.m_nPort
                                                         << ", MaxConnections=" << oNumbers.m_nMaxConnections
                                                         << ", ReserveConnections="
                                                         << oNumbers.m_nReserveConnections);
}

void CLudTraceServer::StopMonitor()
{
    CLudLock oMonitorLock(m_oMonitorMutex);
    // The pointer is removed before the wait. A CMonitorUse made later reads null, and one made
    // earlier is counted.
    CLudTraceServerContainer* poMonitor = m_poMonitor.exchange(nullptr);
    if (poMonitor == nullptr)
    {
        return;
    }
    // Users hold no lock that the wait could need; each finishes one call.
    while (m_nMonitorUsers.load() != 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Deleting the container disconnects its clients, so no client level remains.
    delete poMonitor;
    // No client asks for any level any more.
    CLudLock oLock(m_oChannelMutex);
    bool bChanged = false;
    for (auto& oChannel : m_oChannels)
    {
        // A channel whose monitor mask was already 0 does not count as a change.
        bChanged = bChanged || oChannel.second.m_nMonitorMask != 0;
        oChannel.second.m_nMonitorMask = 0;
    }
    // The generation moves only when some channel's mask actually fell.
    if (bChanged)
    {
        AdvanceGeneration();
    }
}

int32_t CLudTraceServer::GetMonitorChannelLevel(int32_t nId, bool& bMonitor)
{
    CMonitorUse oMonitor(*this);
    // bMonitor reports whether a container was running. Without one the level is 0.
    bMonitor = oMonitor.Get() != nullptr;
    return bMonitor ? oMonitor.Get()->GetChannelLevel(nId) : 0;
}

int32_t CLudTraceServer::GetMonitorClassLevel(const std::string& strClassName, bool& bMonitor)
{
    CMonitorUse oMonitor(*this);
    bMonitor = oMonitor.Get() != nullptr;
    return bMonitor ? oMonitor.Get()->GetClassLevel(strClassName) : 0;
}

void CLudTraceServer::StartWriterThread()
{
    CLudLock oLock(m_oQueueMutex);
    if (m_poWriterThread == nullptr)
    {
        // The writer gets m_nWriterWaitMs as its wait between passes.
        m_poWriterThread = LUD_NEW CLudTraceServerThread(this, m_oTimings.m_nWriterWaitMs);
        m_poWriterThread->Start();
    }
}

void CLudTraceServer::Shutdown()
{
    // Unpublishing first stops GetTraceServer from handing out new references to this server.
    UnpublishTraceServer(this);
    for (;;)
    {
        // The sleep comes before the first check, so Shutdown waits at least one m_nShutdownPollMs
        // (500 ms by default).
        CLudThread::Sleep(0, m_oTimings.m_nShutdownPollMs);
        // The count is read under the mutex that AddRef's callers and Release hold.
        CLudLock oLock(g_oTraceServerMutex);
        if (m_nRefCount.load() <= 0)
        {
            break;
        }
    }
    // Clearing the pointer under m_oQueueMutex stops Post from waking the writer. The object is
    // deleted after that lock is released, because WriteQueued, the writer's pass, takes the same
    // mutex.
    CLudTraceServerThread* poThread;
    {
        CLudLock oLock(m_oQueueMutex);
        poThread = m_poWriterThread;
        m_poWriterThread = nullptr;
    }
    delete poThread;
}

void CLudTraceServer::WriteQueued()
{
    {
        CLudLock oLock(m_oQueueMutex);
        // An empty queue returns before BeginOutput, so the hooks run only when there is something
        // to write.
        if (m_oQueue.empty())
        {
            return;
        }
    }
    if (!BeginOutput())
    {
        return;
    }
    // Swapping in this freshly reserved vector empties the queue in one step and leaves it with
    // room for m_nBatchSize entries.
    std::vector<CLudTraceMessage*> oBatch;
    oBatch.reserve(m_nBatchSize);
    {
        CLudLock oLock(m_oQueueMutex);
        oBatch.swap(m_oQueue);
    }
    for (CLudTraceMessage* poEntry : oBatch)
    {
        // A delete request unregisters its channel in queue order, so entries the channel posted
        // before it still find their source name.
        if (poEntry->GetText() == CLudTrace::SPECIAL_DELETE_REQ)
        {
            Unregister(poEntry->GetSourceId());
        }
        else
        {
            // The flags are read per entry, so a change takes effect within the batch.
            const bool bSave = m_bSaveMsg.load();
            const bool bConsole = m_bConsoleOutput.load();
            const bool bMonitor = m_bMonitorOn.load();
            std::string strSource;
            // The registry lookup runs only when some output needs the source name.
            if (bSave || bConsole || bMonitor)
            {
                strSource = GetSourceName(poEntry->GetSourceId());
            }
            if (bSave)
            {
                // Write's result is not checked; the entry is freed either way.
                Write(*poEntry, strSource);
            }
            if (bConsole)
            {
                std::cerr << poEntry->Format(strSource, ' ') << std::endl;
            }
            if (bMonitor)
            {
                Broadcast(*poEntry, strSource);
            }
        }
        // Each entry, delete requests included, is freed after it is handled.
        delete poEntry;
    }
    // EndOutput runs only after BeginOutput returned true.
    EndOutput();
}
