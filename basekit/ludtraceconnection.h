// One client of the remote trace monitor: reads its requests (login, levels
// per channel and per class, channel list and names, application info,
// monitoring on and off) and sends it the trace lines it asked for.
//
// Notes:
// - The byte stream is cut into telegrams by start marker and length; a
//   frame that breaks the framing ends the client's connection.
// - Until a client has logged in, every request other than the login is
//   ignored; after three failed logins on one connection it is closed, and so
//   is a connection without a successful login some time after it came (it
//   would hold a slot the owner may need; that counts as a failed login).
//   Failed logins also count for the client's address at the container's
//   guard: a shut-out address's logins close their connection unanswered.
//   When a client leaves, its login, monitoring flag and levels go with it.
// - The guard also admits each client as it is accepted: one of a shut-out
//   address, or one whose address already has a connection waiting for its
//   login, is closed before this connection takes it. Such a client leaves
//   no line of its own (a reconnecting guesser would fill the trace files);
//   the guard's paced WARNING counts it. An admitted client holds its
//   address's waiting place until it logs in or leaves.
// - A client that has not logged in never keeps a new one out: when every
//   slot is taken, the one of them that came first gives way (the container
//   asks it, GiveWay), which counts as a failed login of its address, with
//   the guard's paced line. A client that has logged in never gives way.
//   Being sent away (for that or for the login wait) and logging in are
//   decided under one lock, so a client is never both.
// - Trace lines are queued for a sender thread of the connection, so the
//   trace writer never waits for a client. The queue is bounded; lines
//   beyond it are dropped for this client and counted in a WARNING. The
//   sender waits for the client's acknowledgement of each line, except
//   after one was missed, until the client acknowledges again.
// - One send lock orders the replies of the read thread and the lines of the
//   sender, so telegrams never interleave and no line of a client that left
//   reaches the next one. The read thread's report of a lost client takes
//   it under the container lock; a send that holds it ends once the client
//   has taken nothing for the send time-out, and drops the connection
//   without waiting for that report, so neither lock is held longer (and
//   the trace writer, the other clients and the end never wait on it).
// - Lock order: container lock, then m_oLevelMutex, then the trace server's
//   registry lock; the send lock is taken before the queue lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ludevent.h"
#include "ludmonitorloginguard.h"
#include "ludmonitortelegram.h"
#include "ludmutex.h"
#include "ludtelegramconnection.h"
#include "ludtelegramstream.h"
#include "ludtrace.h"

class CLudTraceMessage;
class CLudTraceServer;

class CLudTraceConnection : public CLudTelegramConnection
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLudTraceConnection") {}
        ~CClassTrace() override = default;
    };

    class CSendThread;

    // Failed logins after which the connection is closed.
    static constexpr uint32_t MAX_FAILED_LOGINS = 3;
    // Most channel and class levels one client may keep.
    static constexpr size_t MAX_LEVEL_ENTRIES = 4096;
    // Longest class name a class-level request may set.
    static constexpr size_t MAX_CLASS_NAME = 1024;
    // How soon a login wait that ended while the client was still being taken is looked at again.
    static constexpr uint32_t LOGIN_RECHECK_MS = 10;

    CLudTraceConnection(CLudServerContainer* poContainer, int32_t nNumber, CLudTraceServer* poServer);
    ~CLudTraceConnection() override;

    void SetName(const char* pszName) override;
    // Failed logins are counted per address there too (not owned; null: per connection only).
    void SetLoginGuard(CLudMonitorLoginGuard* poGuard) { m_poLoginGuard = poGuard; }
    // A client came: it has the login wait from now on to log in.
    void StartLoginWait();

    // Writer thread: queues the line when this client wants the entry; poFrame
    // holds the line telegram, built by the first client that wants it.
    void ForwardEntry(const CLudTraceMessage& oEntry, const std::string& strClassName,
                      std::shared_ptr<const std::string>& poFrame);
    // Whether this client wants the entry of that class.
    bool WantsEntry(const CLudTraceMessage& oEntry, const std::string& strClassName);

    int32_t GetChannelLevel(int32_t nId);
    // The level asked for the class, or that of "*" when the class has none.
    int32_t GetClassLevel(const std::string& strClassName);
    std::map<std::string, int32_t> GetClassLevels();
    bool IsMonitoring() const { return m_bMonitoring.load(); }
    bool IsLoggedIn() const { return m_bLoggedIn.load(); }
    std::string GetName() const { return m_oOwnTrace.GetName(); }

    // A client that has not logged in gives way to a new one when every slot is taken.
    bool CanGiveWay() const override;
    bool GiveWay() override;

    // The client left (or a new one came): login, monitoring, levels, queued
    // lines and the half-read telegram go. Returns the channel ids and class
    // names whose masks depended on this client (bAll: every class, from "*").
    void ResetClient(std::vector<int32_t>& oChannelIds, std::set<std::string>& oClasses, bool& bAll);
    // Recomputes the monitor masks of those channels at the trace server.
    void RefreshMonitorLevels(const std::vector<int32_t>& oChannelIds, const std::set<std::string>& oClasses,
                              bool bAll);

    // Lines waiting for this client, lines dropped since the last WARNING, and
    // how often an acknowledgement was missed.
    size_t GetPendingLines();
    uint64_t GetDroppedLines() const { return m_nDropped.load(); }
    uint64_t GetMissedAcks() const;

    // The class part of a source name: after its last "/", the whole name without one.
    static std::string ClassOfSource(const std::string& strSource);
    // The trace-line telegram of an entry, its line cut to what a client accepts.
    static std::shared_ptr<const std::string> BuildLineFrame(const CLudTraceMessage& oEntry,
                                                             const std::string& strClassName);

protected:
    void OnData(const char* pData, uint32_t nLength) override;
    void OnConnectionState(bool bConnected, int hSocket) override;
    bool AcceptClient(const std::string& strAddress, uint16_t nPort) override;

    virtual void AckReceived(int32_t nValue);
    virtual void OnLogin(const std::string& strUser, const std::string& strPassword);
    virtual void StartMonitoring();
    virtual void StopMonitoring();
    virtual void SendAppInfo();
    virtual void SetChannelLevels(const CLudMonitorTelegram::CIntPairs& oLevels);
    virtual void SendChannelList();
    virtual void SetLevelByName(const std::string& strClassName, int32_t nLevel);
    virtual void SendChannelName(int32_t nId);

private:
    friend class CSendThread;

    // Sender thread: how long until the login wait of the client ends (LUD_INFINITE: none runs).
    uint32_t GetLoginWaitLeft() const;
    // Sender thread: closes the client when its login wait is over and it has not logged in.
    void CloseIfLoginOverdue();
    // Claims the client for being sent away for not logging in: false when
    // it has logged in, is not connected or was claimed already.
    bool ClaimNotLoggedIn();
    // Counts a failed login of the address; what the caller reports.
    CLudMonitorLoginGuard::SFailure CountFailure(const std::string& strAddress);
    // One received telegram; false stops reading the block (the connection closes).
    bool HandleFrame(const char* pFrame, size_t nLength);
    void HandleRequest(CLudMonitorTelegram& oRequest);
    void SetClassLevel(const std::string& strClassName, int32_t nLevel);
    // Sends a reply under the send lock.
    void SendReply(const CLudMonitorTelegram& oReply);
    // The client gives its address's waiting place back (it logged in or goes).
    void EndWait();
    // Ends the client's connection from this side.
    void CloseClient();
    void ReportDropped();

    CClassTrace m_oOwnTrace;
    CLudEvent m_oAckReceived;
    std::map<int32_t, int32_t> m_oChannelLevels;
    CLudMutex m_oLevelMutex;
    CLudTraceServer* m_poServer;
    std::atomic<bool> m_bMonitoring{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::map<std::string, int32_t> m_oClassLevels;

    // Read thread only (and the reset, while the read thread rests).
    CLudTelegramStream m_oStream;
    uint32_t m_nFailedLogins = 0;

    CLudMonitorLoginGuard* m_poLoginGuard = nullptr;
    const uint32_t m_nLoginWaitMs;
    // Steady-clock time at which the client's login wait ends; 0 while none runs.
    std::atomic<uint64_t> m_nLoginDeadlineMs{0};
    // Guards the waiting address, and orders a login against the client
    // being sent away (m_bLoggedIn is set and m_bSentAway claimed under it).
    std::mutex m_oWaitMutex;
    // The address whose waiting place the client holds at the guard; empty when none.
    std::string m_strWaitingAddress;
    // The client is being sent away for not logging in; a later login is not answered.
    std::atomic<bool> m_bSentAway{false};

    CLudMutex m_oSendMutex;
    std::atomic<uint64_t> m_nDropped{0};
    CSendThread* m_poSendThread = nullptr;
};
