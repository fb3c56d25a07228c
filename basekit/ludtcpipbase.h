// One TCP or UDP connection, as client (active) or as server side (passive,
// on a listening socket shared by all objects on the same address and port),
// with its read thread, its connect thread and its connection states.
//
// Notes:
// - Socket ownership. Exactly one thread closes a data socket, through
//   CloseSocket: the connect thread while connecting (a failed or cancelled
//   attempt), the read thread once connected (peer closed, error, Disconnect,
//   shutdown), and the destructor after both threads have ended. Other
//   threads (Send, Disconnect, the address queries) borrow the descriptor
//   through CSocketUse; CloseSocket takes the handle away, shuts the socket
//   down (which wakes a blocked send) and waits until no borrower is left
//   before it closes, so a descriptor number is never used after it was
//   closed and possibly reused. A passive UDP object reads from the shared
//   server socket; that one only the server-socket table closes.
// - Nothing blocks without a way out: connect is non-blocking and waits in
//   poll together with the connect thread's wake-up descriptor, the read
//   thread polls the socket together with its own, and Disconnect, a cancel
//   and a terminate request write those descriptors.
// - A new Connect waits until both threads have finished the previous
//   connection (bounded by STimings::m_nIdleWaitMs), so the threads never
//   work on two connections at once. The callbacks may call Connect (from
//   the report of a lost or failed connection) and Disconnect (from OnData,
//   which then returns at once and leaves state 4 until the read thread has
//   ended the connection); a synchronous Connect from the connect thread's
//   own report can only time out, since that thread is the one to connect.
// - Framing: frames that lie whole in a received block are handed to OnData
//   as views into the read buffer, without the lock and without a copy; only
//   the unfinished tail of a block waits in the receive buffer. A frame above
//   MAX_FRAME_LENGTH ends the connection, and the unframed receive buffer
//   drops its oldest bytes before it grows past MAX_RECEIVE_BUFFER: a peer
//   cannot make either grow without bound.
// - A derived class whose OnData or OnConnectionState uses its own members
//   calls Shutdown in its own destructor: the worker threads must not call
//   into a derived part that is already gone.
// - Sending never waits without bound for a peer that reads nothing more: a
//   send waits for room in the socket only until the send time-out
//   (SLudTCPIPTimings::m_nSendTimeoutMs, SetSendTimeout), and no longer
//   than until the peer has taken nothing for that time, counted across
//   sends; then it fails. (A passive UDP object's answer, a sendto that
//   only this host's buffer can hold up, is sent as before.)
//   Part of the buffer may have gone by then, so the connection is dropped
//   (as by Disconnect: the read thread ends it) rather than left to carry a
//   torn frame; the send does not wait for the read thread to end it.
//   Sends on one connection take turns under a send lock, so a buffer goes
//   out whole before the next one starts; the receive path never takes that
//   lock, and the wait for it ends at the same time-out.
// - There is no socket library to start on this platform. State 5 (class not
//   initialized) stands for an object that could not set up its wake-up
//   descriptors or start its threads; such an object stays unusable.
// - Error codes after "WSA-RC=0x" are errno values.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ludevent.h"
#include "ludinfinite.h"
#include "ludmutex.h"
#include "ludsendstall.h"
#include "ludtrace.h"

// Waits and sizes of a connection; tests shorten them, the system keeps the defaults.
struct SLudTCPIPTimings
{
    // Period of the read thread's wait for data (it also wakes at once on a request).
    uint32_t m_nSelectPeriodMs = 1000;
    // Period of a passive connect thread's wait for a client.
    uint32_t m_nAcceptPollMs = 100;
    // Pause of the connect thread after a failed connect.
    uint32_t m_nConnectFailPauseMs = 5;
    // How long Connect waits for the threads to finish a previous connection.
    uint32_t m_nIdleWaitMs = 2000;
    // Disconnect time-out used when an object is shut down while connected.
    uint32_t m_nShutdownDisconnectMs = 2000;
    // How long a Send waits for a peer to take its bytes (the wait for
    // the send lock included). Long enough for a live peer that is merely
    // slow, short enough that one that reads nothing more frees the sender.
    // Owners with a time-out of their own set theirs (SetSendTimeout).
    uint32_t m_nSendTimeoutMs = 30000;
    // Receive sizes of one read. A framed TCP connection reads more at once:
    // the frames are put together whatever the blocks, and a busy gateway
    // sends tens of thousands of telegrams a second, so fewer system calls
    // per telegram keep the read thread ahead. An unframed one keeps its
    // blocks of at most 1024 bytes, which its users take one by one.
    uint32_t m_nTCPReadSize = 1024;
    uint32_t m_nFramedTCPReadSize = 65536;
    uint32_t m_nUDPReadSize = 65536;
};

class CLudTCPIPBase
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLudTCPIPBase") {}
        ~CClassTrace() override = default;
    };

    class CReadThread;
    class CConnectThread;

    enum EState : int32_t
    {
        STATE_DISCONNECTED = 1,
        STATE_CONNECTING = 2,
        STATE_CONNECTED = 3,
        STATE_DISCONNECTING = 4,
        STATE_NOT_INITIALIZED = 5,
    };

    enum EResult : int32_t
    {
        RESULT_OK = 1,
        RESULT_FAILURE = 2,
        RESULT_NOT_CONNECTED = 3,
        RESULT_TIMEOUT = 4,
        RESULT_NOT_ALLOWED = 5,
        RESULT_NOT_INITIALIZED = 6,
    };

    enum ESocketType : int32_t
    {
        SOCKET_TCP = 1,
        SOCKET_UDP = 2,
    };

    enum EMatchMode : int32_t
    {
        MATCH_NONE = 1,
        MATCH_COUNT = 2,
        MATCH_TERMINATOR = 3,
        MATCH_ANY = 4,
    };

    enum EByteOrder : int32_t
    {
        BYTE_ORDER_NATIVE = 1,  // little-endian
        BYTE_ORDER_BIG_ENDIAN = 2,
    };

    // Connect time-outs besides a count of milliseconds.
    static constexpr int32_t TIMEOUT_ASYNC = -2;
    static constexpr int32_t TIMEOUT_INFINITE = -1;

    // Largest frame (length field included) a framed connection accepts.
    static constexpr uint32_t MAX_FRAME_LENGTH = 16u * 1024u * 1024u;
    // Largest unframed receive buffer; beyond it the oldest bytes are dropped.
    static constexpr size_t MAX_RECEIVE_BUFFER = 16u * 1024u * 1024u;

    using STimings = SLudTCPIPTimings;

    explicit CLudTCPIPBase(const STimings& oTimings = STimings());
    CLudTCPIPBase(const CLudTCPIPBase&) = delete;
    CLudTCPIPBase& operator=(const CLudTCPIPBase&) = delete;
    virtual ~CLudTCPIPBase();

    virtual void SetName(const char* pszName);

    // nTimeout in ms; TIMEOUT_ASYNC returns once the attempt is started,
    // any other negative value waits without limit.
    EResult Connect(const std::string& strAddress, uint16_t nPort, bool bActive, int32_t nTimeout,
                    ESocketType nSocketType = SOCKET_TCP);
    EResult ConnectActive(const std::string& strAddress, uint16_t nPort, int32_t nTimeout,
                          ESocketType nSocketType = SOCKET_TCP);
    EResult ConnectPassive(const std::string& strAddress, uint16_t nPort, int32_t nTimeout,
                           ESocketType nSocketType = SOCKET_TCP);
    EResult Disconnect(uint32_t nTimeout);
    // Ends a passive object's wait for a client (state 2) without a report:
    // the object is disconnected again and may listen anew. False when it
    // was not waiting for a client; one that came first stays connected.
    bool StopListening();
    // Sends every byte or fails. A send whose bytes cannot all go out
    // within the send time-out, or while the peer takes nothing for that
    // time, gives RESULT_TIMEOUT and drops the connection. It returns at
    // once: the read thread ends the connection meanwhile (state 4, then
    // 1), and later sends find it gone (RESULT_NOT_CONNECTED) from the
    // start; a Connect waits for the end (bounded by the idle wait).
    EResult Send(const void* pData, uint32_t nLength);
    // In milliseconds; LUD_INFINITE waits without limit. For sends from now on.
    void SetSendTimeout(uint32_t nMilliseconds) { m_nSendTimeoutMs.store(nMilliseconds); }
    uint32_t GetSendTimeout() const { return m_nSendTimeoutMs.load(); }

    // RESULT_OK with the matched front of the buffer, or RESULT_TIMEOUT with
    // the whole buffer (which is then empty).
    EResult ReceiveCount(uint32_t nCount, std::string& strResult, uint32_t nTimeout);
    EResult ReceiveTerminated(const std::string& strTerminator, std::string& strResult, uint32_t nTimeout);
    EResult ReceiveAny(const std::vector<std::string>& vecTerminators, std::string& strResult, uint32_t nTimeout);
    void ClearReceiveBuffer();

    // False (and nothing changed) for a size other than 0, 1, 2 or 4 or an unknown order.
    bool SetFraming(uint32_t nLengthFieldSize, EByteOrder nByteOrder);
    uint32_t GetLengthFieldSize() const { return static_cast<uint32_t>(m_nLengthFieldSize.load()); }
    EByteOrder GetByteOrder() const { return static_cast<EByteOrder>(m_nByteOrder.load()); }

    EState GetState() const { return static_cast<EState>(m_nState.load()); }
    const char* GetStateText() const { return GetStateText(m_nState.load()); }
    static const char* GetStateText(int32_t nState);
    static const char* GetSocketTypeText(int32_t nSocketType);
    std::string GetIPAddress() const { return m_strIPAddress; }
    uint16_t GetPort() const { return m_nPort; }
    ESocketType GetSocketType() const { return static_cast<ESocketType>(m_nSocketType.load()); }

    // The remote or local end of the current socket: RESULT_OK or RESULT_FAILURE.
    EResult GetPeerAddress(std::string& strAddress, uint16_t& nPort);
    EResult GetLocalAddress(std::string& strAddress, uint16_t& nPort);

    // Ends any connect attempt and connection and stops both threads; the
    // destructor calls it. Idempotent; the object is unusable afterwards.
    void Shutdown();
    // Shutdown's first half, for ending many objects within one shutdown
    // time: ends a connect attempt and asks the read thread to end the
    // connection, and returns without waiting for that. Idempotent.
    void BeginShutdown();
    // Waits until the read thread has ended the connection, at most until
    // the shutdown time after BeginShutdown (which it calls when nobody
    // did); true when it did. Shutdown then waits no more for it. False
    // means the read thread is held up, in practice by a callback that does
    // not come back: Shutdown would wait for it without end.
    bool WaitShutdown();
    // True, without waiting, once the read thread holds no connection any
    // more (after BeginShutdown: it has come back from ending it). Always
    // true in the read thread itself, which must not take this as leave to
    // delete the object.
    bool IsReadThreadIdle();

    // True in this connection's read thread: in OnData and in the reports
    // of a lost connection, and so in every callback they make. A wait there
    // for something only this read thread would receive can never end.
    bool IsReadThread() const { return s_poReadingConnection == this; }
    // The connection whose read thread the caller is, or null.
    static const CLudTCPIPBase* GetReadingConnection() { return s_poReadingConnection; }

    // Runs bytes through the receive path (framing, receive buffer, OnData) as
    // if the read thread had received them; for fuzz targets and benchmarks.
    // Only while no read thread receives on this object. False when the bytes
    // announced a frame above the limit (the read thread would disconnect).
    bool DeliverReceived(const char* pData, uint32_t nLength) { return OnReceive(pData, nLength); }

    // Objects that set up their threads and are not yet shut down.
    static int32_t GetInstanceCount() { return g_nTCPIPInstances.load(); }

protected:
    // One received block (unframed) or one whole frame with its length field
    // (framed), in the read thread; the receive lock is not held.
    virtual void OnData(const char* pData, uint32_t nLength);
    // Derived classes call the base first.
    virtual void OnConnectionState(bool bConnected, int hSocket);
    // A passive TCP object asks this in its connect thread for each client it
    // accepted, before it takes it: false closes the client's socket at once,
    // without a report or a line, and the object goes on listening.
    virtual bool AcceptClient(const std::string& strAddress, uint16_t nPort);

    CClassTrace m_oTrace;

private:
    // Borrows the data socket for one call; -1 when there is none.
    class CSocketUse
    {
    public:
        explicit CSocketUse(CLudTCPIPBase& oOwner);
        ~CSocketUse();
        CSocketUse(const CSocketUse&) = delete;
        CSocketUse& operator=(const CSocketUse&) = delete;
        int Get() const { return m_hSocket; }

    private:
        CLudTCPIPBase& m_oOwner;
        int m_hSocket;
    };

    // The receive path: false when the peer announced a frame above MAX_FRAME_LENGTH.
    bool OnReceive(const char* pData, uint32_t nLength);
    bool OnReceiveFramed(const char* pData, uint32_t nLength, uint32_t nFieldSize);
    void AppendUnframed(const char* pData, uint32_t nLength);
    // Length of the frame whose length field starts at pField (field included).
    uint64_t FrameLength(const char* pField, uint32_t nFieldSize) const;
    // With the receive lock held; searches from nFrom on for a terminator.
    void CheckMatching(size_t nFrom);
    EResult Receive(EMatchMode nMode, uint32_t nCount, const std::string& strTerminator,
                    const std::vector<std::string>& vecTerminators, std::string& strResult, uint32_t nTimeout);
    void CloseSocket();
    // Disconnect's halves: claims the connection and wakes the read thread
    // (false when not connected), then waits until the read thread has
    // ended it or the deadline has passed.
    bool BeginDisconnect();
    void WaitDisconnected(std::chrono::steady_clock::time_point oDeadline);
    EResult GetAddress(bool bPeer, std::string& strAddress, uint16_t& nPort);
    // Send's results outside state 3 (RESULT_OK in state 3).
    EResult SendStateResult(int32_t nState) const;
    // send() under the send lock, bounded by the send time-out.
    EResult SendStream(const char* pBytes, uint32_t nLength);
    // Under the send lock: writes while the socket takes bytes, waits for
    // room until oDeadline or until the peer has taken nothing for the send
    // time-out; nDone counts what went out.
    EResult SendUntil(int hSocket, const char* pBytes, uint32_t nLength, uint32_t& nDone,
                      std::chrono::steady_clock::time_point oDeadline);
    // After a send that timed out: claims the connection and has the read
    // thread end it, unless it is being ended already.
    void DropAfterSendTimeout(int hSocket, uint32_t nDone, uint32_t nLength);
    // Until both threads are done with an earlier connection.
    bool WaitThreadsIdle(uint32_t nMilliseconds);
    void SetPeerAddress(const sockaddr_in& oAddress, int32_t nLength);

    static std::atomic<int32_t> g_nTCPIPInstances;
    // Set by each read thread to its owner when it starts.
    static thread_local const CLudTCPIPBase* s_poReadingConnection;

    const STimings m_oTimings;
    CReadThread* m_poReadThread = nullptr;
    CConnectThread* m_poConnectThread = nullptr;
    std::atomic<int32_t> m_nState{STATE_DISCONNECTED};
    std::atomic<int> m_hSocket{-1};
    // True while m_hSocket is the shared server socket (passive UDP).
    std::atomic<bool> m_bSharedSocket{false};
    std::atomic<int32_t> m_nSocketUsers{0};
    // Taken by each send() for its whole buffer; never by the receive path.
    CLudMutex m_oSendMutex;
    std::atomic<uint32_t> m_nSendTimeoutMs;
    // Under the send lock: how long the peer has taken nothing.
    CLudSendStall m_oSendStall;
    // Connections made so far; tells the send stall a new one.
    std::atomic<uint64_t> m_nConnections{0};
    // The connection in state 4 was dropped by a send that timed out.
    std::atomic<bool> m_bSendDropped{false};
    std::string m_strReceiveBuffer;
    CLudMutex m_oReceiveMutex;
    CLudEvent m_oDisconnected;
    CLudEvent m_oConnected;
    CLudEvent m_oMatching;
    uint32_t m_nWantedCount = 0;
    std::string m_strTerminator;
    std::vector<std::string> m_vecTerminators;
    std::atomic<int32_t> m_nByteOrder{BYTE_ORDER_NATIVE};
    std::atomic<int32_t> m_nLengthFieldSize{0};
    int32_t m_nMatchMode = MATCH_NONE;
    uint16_t m_nPort = 0;
    std::string m_strIPAddress;
    std::atomic<int32_t> m_nSocketType{SOCKET_TCP};
    CLudMutex m_oPeerMutex;
    sockaddr_in m_oPeerAddress{};
    int32_t m_nPeerAddressLength = sizeof(sockaddr_in);
    std::atomic<bool> m_bActive{false};
    // A frame taken out of the receive buffer, reused by the read thread.
    std::string m_strFrame;
    bool m_bCounted = false;
    bool m_bShutDown = false;
    // Set by BeginShutdown, in the shutting-down thread only.
    bool m_bShutdownBegun = false;
    bool m_bShutdownDisconnecting = false;
    std::chrono::steady_clock::time_point m_oShutdownDeadline;
};
