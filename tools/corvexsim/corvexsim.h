// Stand-in gateway: a Corvex gateway port that listens on a TCP address,
// answers the common commands from state it keeps, logs every request, sends
// indications on demand or at a rate, and spoils answers and the byte stream
// on purpose. Used in-process by tests and by the corvexsim tool.
//
// Notes:
// - One object is one gateway port. Device commands are served through a
//   table of handlers (command word -> handler); the common commands are
//   entered at construction, and further device kinds (CAN, CANopen) enter
//   theirs with SetHandler without changing this class.
// - Threads: the serving thread (accepts, reads, answers, writes) and, while
//   a stream runs, the indication thread. Both are stopped by their stop
//   events and joined in Stop and in the destructor.
// - A request whose check byte is wrong, a frame too short for a telegram and
//   a telegram with bit 15 set (a confirmation) are logged and not answered;
//   a command without handler is answered with return byte 0xFF.
// - A request is logged once its answer is queued (or scheduled, when
//   delayed): a test that waited for a request in the log may rely on it.
// - Every connection's queue of unwritten bytes is bounded
//   (MAX_QUEUED_BYTES unless SetQueueLimit says otherwise): a client that
//   does not read loses what does not fit,
//   counted on its connection, and never holds up what the others get.
// - Start, Stop, StartIndications, StopIndications and WaitIndicationsDone
//   belong to the owner's thread; everything else may be called from any
//   thread, handlers and observers included, while the sim runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvexsimdevice.h"
#include "corvexsimfault.h"
#include "corvexsimhandler.h"
#include "corvexsimindicationstream.h"
#include "corvexsimrequestlog.h"
#include "gatewaytelegram.h"
#include "ludevent.h"
#include "ludtrace.h"

class CCorvexSimAnswer;
class CCorvexSimConnection;
class CCorvexSimIndicationThread;
class CCorvexSimServerThread;

// One client connection as the sim sees it.
class CCorvexSimConnectionInfo
{
public:
    uint32_t m_nId = 0;
    std::string m_strPeerAddress;
    uint16_t m_nPeerPort = 0;
    uint64_t m_nBytesReceived = 0;
    uint64_t m_nBytesSent = 0;
    // Successful send calls: shows how the stream was cut into writes.
    uint64_t m_nSendCalls = 0;
    // Bytes queued and not yet written.
    uint64_t m_nQueuedBytes = 0;
    // What did not fit its full queue and was dropped for this client only
    // (telegrams as far as the producer counted them; raw bytes count none).
    uint64_t m_nDroppedTelegrams = 0;
    uint64_t m_nDroppedBytes = 0;
};

class CCorvexSim
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexSim") {}
        ~CClassTrace() override = default;
    };

    // Device type of a CAN gateway.
    static constexpr int32_t DEVICE_TYPE_CAN = 2;
    // Connection id meaning "every connected client".
    static constexpr uint32_t ALL_CONNECTIONS = 0;
    // Most unwritten bytes a connection takes from SendIndication, SendRaw
    // and the streams, unless SetQueueLimit says otherwise; what comes
    // beyond is dropped for that client and counted.
    static constexpr size_t MAX_QUEUED_BYTES = 4u << 20;

    using FConnectionObserver = std::function<void(uint32_t nConnection, bool bConnected)>;
    using FRequestObserver = std::function<void(const CCorvexSimRequest& oRequest)>;

    explicit CCorvexSim(int32_t nDeviceType = DEVICE_TYPE_CAN);
    CCorvexSim(const CCorvexSim&) = delete;
    CCorvexSim& operator=(const CCorvexSim&) = delete;
    // Stops and joins every thread and closes every connection.
    ~CCorvexSim();

    // Listens on strAddress (IPv4 text, or "localhost") and nPort (0: a free port
    // chosen by the system, see GetPort). 0 on success, else an errno value.
    int Start(const std::string& strAddress, uint16_t nPort);
    // Ends the indication stream and the serving thread and closes all
    // connections. Start may follow again.
    void Stop();
    bool IsRunning() const { return m_bRunning.load(); }
    const std::string& GetAddress() const { return m_strAddress; }
    // The bound port, 0 when not running.
    uint16_t GetPort() const { return m_nPort.load(); }

    int32_t GetDeviceType() const { return m_oDevice.GetDeviceType(); }
    // ((device type AND 0x7F) << 8) OR nBase.
    uint16_t GetCommandWord(uint8_t nBase) const { return m_oDevice.GetCommandWord(nBase); }

    // Handlers (any time, any thread). SetHandler replaces a common command's
    // handler too.
    void SetHandler(uint16_t nCommand, FCorvexSimHandler fnHandler) { m_oHandlers.Set(nCommand, std::move(fnHandler)); }
    void RemoveHandler(uint16_t nCommand) { m_oHandlers.Remove(nCommand); }
    bool HasHandler(uint16_t nCommand) const { return m_oHandlers.Has(nCommand); }
    // Called in the serving thread, outside every lock.
    void AddConnectionObserver(FConnectionObserver fnObserver);
    void SetRequestObserver(FRequestObserver fnObserver);

    // State behind the common commands.
    CCorvexSimDevice& GetDevice() { return m_oDevice; }
    void SetDeviceInfo(const CCorvexSimDeviceInfo& oInfo) { m_oDevice.SetDeviceInfo(oInfo); }
    CCorvexSimDeviceInfo GetDeviceInfo() const { return m_oDevice.GetDeviceInfo(); }
    void SetStatusText(const std::string& strText) { m_oDevice.SetStatusText(strText); }
    std::string GetStatusText() const { return m_oDevice.GetStatusText(); }
    void SetDigitalInputs(uint32_t nBits) { m_oDevice.SetDigitalInputs(nBits); }
    uint32_t GetDigitalInputs() const { return m_oDevice.GetDigitalInputs(); }
    void SetDigitalOutputs(uint32_t nBits) { m_oDevice.SetDigitalOutputs(nBits); }
    uint32_t GetDigitalOutputs() const { return m_oDevice.GetDigitalOutputs(); }

    // Faults per command word; they apply to requests that arrive afterwards.
    void SetFault(uint16_t nCommand, const CCorvexSimFault& oFault);
    void ClearFault(uint16_t nCommand);
    void ClearFaults();
    // How outgoing bytes are cut into writes, for every connection.
    void SetStreamCut(const CCorvexSimStreamCut& oCut);
    CCorvexSimStreamCut GetStreamCut() const;
    // The queue bound of every connection (at least one telegram's worth is
    // always taken while the queue is below it).
    void SetQueueLimit(size_t nBytes) { m_nQueueLimit.store(nBytes); }
    size_t GetQueueLimit() const { return m_nQueueLimit.load(); }
    // While held, nothing is written; on release everything queued goes out
    // together (several telegrams in one write, as far as the socket takes them).
    void SetOutputHold(bool bHold);

    // Sends one indication (nCommand should have bit 15 clear) to one
    // connection or ALL_CONNECTIONS; numbers count up per sim. Returns the
    // number of connections it was queued on.
    size_t SendIndication(uint32_t nConnection, uint16_t nCommand, const void* pData, size_t nLength);
    // Queues raw bytes as they are (broken frames, several telegrams in one
    // write); nTelegrams is what a connection counts as dropped when they do
    // not fit.
    size_t SendRaw(uint32_t nConnection, const void* pData, size_t nLength, uint64_t nTelegrams = 0);
    // Starts the indication thread (ends a running stream first). False when
    // the sim is not running, the payload is too long or the thread cannot start.
    bool StartIndications(const CCorvexSimIndicationStream& oStream);
    // Ends the stream promptly and joins its thread.
    void StopIndications();
    // True once a stream with a count has queued all its telegrams (or its
    // target went away); waits up to nMilliseconds.
    bool WaitIndicationsDone(uint32_t nMilliseconds);
    // Telegrams queued by streams since construction.
    uint64_t GetIndicationsSent() const { return m_nIndicationsSent.load(); }
    // Telegrams dropped for clients whose queue was full, since construction.
    uint64_t GetDroppedTelegrams() const { return m_nDroppedTelegrams.load(); }

    // Connections, in the order they were accepted.
    std::vector<CCorvexSimConnectionInfo> GetConnections() const;
    // Connected clients; a change is counted after the connection observers
    // have seen it.
    size_t GetConnectionCount() const;
    // Waits until exactly nCount clients are connected.
    bool WaitForConnectionCount(size_t nCount, uint32_t nMilliseconds) const;
    // Closes a connection at once, dropping what it has not written. False
    // when there is no such connection.
    bool CloseConnection(uint32_t nConnection);

    // The receive path without a socket (fuzz targets, benchmarks): the
    // bytes are framed as one client's stream would be, and each whole frame
    // is answered, logged and observed as it would be. The answers' bytes are
    // appended to strAnswers (delays, closes and floods are not carried out). The
    // frames go on from one call to the next. Not while the sim runs.
    void DeliverReceived(const void* pData, size_t nLength, std::string& strAnswers);

    // Every request received (thread-safe; has the wait helpers).
    CCorvexSimRequestLog& GetLog() { return m_oLog; }
    const CCorvexSimRequestLog& GetLog() const { return m_oLog; }

private:
    friend class CCorvexSimServerThread;
    friend class CCorvexSimStreamThread;
    friend class CCorvexSimIndicationThread;

    // Serving thread.
    void OnConnected(const std::shared_ptr<CCorvexSimConnection>& poConnection);
    void OnDisconnected(const std::shared_ptr<CCorvexSimConnection>& poConnection);
    // Calls the connection observers, then counts the change.
    void Report(uint32_t nConnection, bool bConnected);
    // Fills the answer and the request to log; the serving thread queues the
    // answer and then logs the request, so that a logged request's answer is
    // already queued.
    void OnFrame(CCorvexSimConnection& oConnection, const uint8_t* pFrame, size_t nLength, CCorvexSimAnswer& oAnswer,
                 CCorvexSimRequest& oRequest);
    // The confirmation of a handled request, spoiled as the fault (or null) says.
    void BuildConfirmation(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply, const CCorvexSimFault* poFault,
                           CCorvexSimAnswer& oAnswer);
    bool TakeFault(uint16_t nCommand, CCorvexSimFault& oFault);
    // Logs the request and calls the request observer.
    void Record(CCorvexSimRequest& oRequest);
    bool IsOutputHeld() const { return m_bOutputHeld.load(); }
    uint32_t GetStreamCutGeneration() const { return m_nCutGeneration.load(); }

    // Any thread.
    void CollectTargets(uint32_t nConnection, std::vector<std::shared_ptr<CCorvexSimConnection>>& oTargets) const;
    // Queues on every target; a target whose queue is full loses the bytes
    // (counted). Wakes the serving thread when needed; returns how many took them.
    size_t QueueOnTargets(const std::vector<std::shared_ptr<CCorvexSimConnection>>& oTargets, const void* pData,
                          size_t nLength, uint64_t nTelegrams);
    size_t QueueOn(uint32_t nConnection, const void* pData, size_t nLength, uint64_t nTelegrams);
    void WakeServer();

    CClassTrace m_oTrace;
    CCorvexSimDevice m_oDevice;
    CCorvexSimHandlerRegistry m_oHandlers;
    CCorvexSimRequestLog m_oLog;

    std::mutex m_oObserverMutex;
    std::vector<std::shared_ptr<const FConnectionObserver>> m_oConnectionObservers;
    std::shared_ptr<const FRequestObserver> m_poRequestObserver;

    std::mutex m_oFaultMutex;
    std::map<uint16_t, CCorvexSimFault> m_oFaults;

    mutable std::mutex m_oCutMutex;
    CCorvexSimStreamCut m_oCut;
    std::atomic<uint32_t> m_nCutGeneration{0};
    std::atomic<bool> m_bOutputHeld{false};
    std::atomic<size_t> m_nQueueLimit{MAX_QUEUED_BYTES};

    mutable std::mutex m_oConnectionMutex;
    mutable std::condition_variable m_oConnectionsChanged;
    std::map<uint32_t, std::shared_ptr<CCorvexSimConnection>> m_oConnections;
    // Connections whose arrival the observers have seen, less those whose
    // departure they have seen.
    size_t m_nReportedConnections = 0;

    // The client of DeliverReceived, made on first use.
    std::unique_ptr<CCorvexSimConnection> m_poOffline;

    // Serving thread: parse and answer buffers, reused.
    CGatewayTelegram m_oParsed;
    CGatewayTelegram m_oConfirmation;
    std::string m_strConfirmation;

    std::atomic<uint16_t> m_nIndicationNumber{0};
    std::atomic<uint64_t> m_nIndicationsSent{0};
    std::atomic<uint64_t> m_nDroppedTelegrams{0};
    // Signalled by the serving thread after writing, when a producer asked for room.
    CLudEvent m_oSpaceEvent;
    std::atomic<bool> m_bSpaceWanted{false};
    // Signalled on every accepted client (the indication thread waits for one).
    CLudEvent m_oConnectedEvent;

    // Wakes the serving thread out of poll; lives as long as the sim, so any
    // thread may use it at any time.
    const int m_nWakeFd;

    // Start, Stop and the stream are driven by one owner thread at a time.
    std::mutex m_oLifeMutex;
    std::string m_strAddress;
    std::atomic<uint16_t> m_nPort{0};
    std::atomic<bool> m_bRunning{false};
    std::unique_ptr<CCorvexSimServerThread> m_poServerThread;
    std::unique_ptr<CCorvexSimIndicationThread> m_poIndicationThread;
};
