// One connection of the program to one CAN port of a gateway: its gateway
// client, every setting of the connection, the lines it hands to its message
// window, sending, the counters and the data file.
//
// Notes:
// - Threads. The client's read thread calls OnIndication and
//   OnConnectionChanged and through them AddMessage; the GUI thread calls
//   everything else. Every setting the read thread looks at (every n-th,
//   time difference, logging, interpreter) and the four counters are
//   atomics, so the settings panels may change them while frames arrive.
// - Window lifetime. The window pointer is guarded by the window lock; a
//   line reaches the window only under it. ClearWindow takes the lock, so
//   once it has returned no line can reach the window any more; the window
//   then signs off and stops the read thread (Disconnect) and may go. The
//   lock is held only around the window's AddLine, never across I/O or a
//   gateway request.
// - Data file (CDataFile). A line is formatted before the file's lock is
//   taken and written under it. A data file that cannot be opened leaves
//   logging off: SetWindowSettings returns false, and GetDataFileErrorText
//   gives the text of the "Error" box (file name and the system's reason)
//   for the caller to show. A data file that fails later (a full disk, a
//   size limit, a failed close) switches logging off on the thread that
//   met the failure, with a WARNING, and its window shows the reason once.
// - One lock guards the sent counter and the last sent time, so that the
//   GUI thread and a script's sending lose no count.
// - Receive path. A telegram that every n-th skips costs a counter update
//   and a clock read: no frame, no text, no allocation. A shown one is
//   formatted into a buffer on the stack and copied once, by the window.
// - The rate interval is measured on the steady clock, so a clock set back
//   or forward does not stall or skew the per-second value.
// - Interpreter script. While it is on, every frame the window would show
//   goes to the script's interpret instead (CLuaInterpreter); CANopen lines
//   and the data file are not affected. The script handle names this
//   object in the table of live connections from construction until the
//   destructor removes it under the interpreter lock. The receive path
//   looks at the interpreter flag once per shown frame and nothing more.
//   A sent frame's script call runs beside the GUI thread, which waits for
//   it only as long as the script comes back in time.
// - Going. The sign-off retires the object before it deletes it (Retire):
//   each wait for the script, the lock and the read thread is bounded, and
//   an object that one of them may still use is never deleted but left to
//   the end of the process. So is one whose client a send script's call is
//   still inside (a script its dialog left, waiting for an answer): the
//   handles leave the device table first, so no new call finds the client,
//   and the calls under way come out once the link is dropped, which the
//   retiring waits for within the shutdown time.
#pragma once

#include <fx.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "canfilterentry.h"
#include "canframe.h"
#include "datafile.h"
#include "corvexclientcan.h"
#include "devicemanager.h"
#include "ludlocaltime.h"
#include "ludtcpipbase.h"
#include "ludtrace.h"
#include "luainterpreter.h"

class CMessageLineSink;

class CCANDevice
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCANDevice") {}
        ~CClassTrace() override = default;
    };

    // The gateway CAN client of a connection: hands the read thread's
    // indications and the connection changes to its owner.
    class CCANDeviceClient : public CCorvexClientCAN
    {
    public:
        CCANDeviceClient(CCANDevice& oOwner, int32_t nTimeoutMs);
        // Shuts the connection down first: the read thread must not call
        // into this part once it goes.
        ~CCANDeviceClient() override;

    protected:
        void OnConnectionChanged(uint8_t bConnected) override;
        bool OnIndication(CGatewayTelegram* poTelegram) override;

    private:
        CCANDevice& m_oOwner;
    };

    // Result of ApplyFilterAndConfig: high speed is on in the gateway while
    // a filter is set (the filter would be ignored).
    static constexpr int32_t RESULT_HIGHSPEED_FILTER = 0x100000;
    // The gateway's "CAN no valid baudrate" answer.
    static constexpr int32_t RESULT_INVALID_BAUDRATE = 0x224;
    static constexpr int32_t CLIENT_TIMEOUT_MS = 5000;
    static constexpr uint32_t DEFAULT_BAUDRATE = 250000;
    // View modes.
    static constexpr uint16_t VIEW_CONTINUOUS = 0;
    static constexpr uint16_t VIEW_GROUPED = 1;

    // The client waits this long for each confirmation, CLOSE's included.
    explicit CCANDevice(int32_t nClientTimeoutMs = CLIENT_TIMEOUT_MS);
    CCANDevice(const CCANDevice&) = delete;
    CCANDevice& operator=(const CCANDevice&) = delete;
    // Names the trace channel ("CMessageWindow:m_pCANDevice" from the main window).
    virtual void SetName(const char* pszName);
    // Removes its device handles, sends CLOSE while connected, closes the
    // data file; the client disconnects and joins its threads. Unless
    // retired, it waits for the interpreter lock without limit, and for the
    // calls of other threads still inside its client (with the link down they
    // come out at once; each has its own time-out besides).
    virtual ~CCANDevice();

    // Host name or dotted address, TCP port, socket type (1 TCP, 2 UDP).
    void Init(const std::string& strHost, uint16_t nPort, int32_t nSocketType);

    // --- Gateway operations: API result codes, 0 for success -------------
    // Connects (unless connected to the same host, port and socket type;
    // a link to another one is signed off and dropped first), OPEN and
    // SET_CONFIG(false, false), then enters the client in the device table
    // under a new handle.
    int32_t Connect();
    // Signs off (CLOSE while connected, StartSignOff), waits for the answer
    // at most until the client's time-out after CLOSE went out, then drops
    // the link; the read thread has ended when it returns.
    int32_t Disconnect();
    // Sends CLOSE while connected without waiting for its answer; Disconnect
    // then waits for that answer instead of sending its own. So a closed
    // window's connection signs off in the background (CConnectionSignOff),
    // and quitting waits for all answers together.
    void StartSignOff();
    // The sign-off, once no window uses the object: removes its device
    // handles, stops the interpreter, waits for the answer to CLOSE (as
    // Disconnect), closes the script state, drops the link and waits for the
    // calls of scripts still inside the client, each wait bounded. True when
    // the object may be deleted now; false when a script, a script's call or
    // the read thread may still use it: the link is then dropped or asked to
    // drop, and the object must be left to the end of the process, never
    // deleted.
    bool Retire();
    // With apply globals on: SET_TIME, then SET_GLOBALS (also after SET_TIME
    // answered 0x2FF). Otherwise 0 and nothing is sent.
    int32_t ApplyGlobals();
    // GET_GLOBALS; RESULT_HIGHSPEED_FILTER when the gateway has high speed on
    // and a filter entry is off its default; else SET_FILTER, then SET_CONFIG
    // with confirm data and monitor.
    int32_t ApplyFilterAndConfig();
    // CANOPEN_SET_CONFIG now; marks the mode as set through this connection.
    int32_t SetCANopenMode(bool bOn);
    // CANOPEN_GET_CONFIG: bOn when the gateway's mode is 1; bSet tells
    // whether SetCANopenMode ran on this connection.
    int32_t GetCANopenMode(bool& bSet, bool& bOn);
    // The CANopen choice of the settings dialog, kept until the connection
    // is open: the global panel records it, the dialog sends it with
    // ApplyCANopenMode after connecting.
    void SetPendingCANopenMode(bool bOn);
    bool HasPendingCANopenMode() const { return m_bCANopenPending; }
    // Sends a recorded choice (SetCANopenMode) and forgets it; 0 when none.
    int32_t ApplyCANopenMode();

    // WRITE of one frame (GUI thread, send dialogs). With flag bit 2 the last
    // 8 of the nLength bytes are the time stamp. Shown and logged on success
    // as every n-th says; counted always.
    int32_t SendTelegram(int32_t nIdentifier, const uint8_t* pData, uint32_t nLength, int32_t nFlags);
    // Eight data bytes.
    int32_t SendTelegram(int32_t nIdentifier, const uint8_t* pData, int32_t nFlags);

    // The common sink of received frames, sent frames and connection texts:
    // the frame's printed line followed by the text, in the window, grouped
    // by the identifier (-1 without a frame). Either may be null. With the
    // interpreter on, a frame goes to the script and a text nowhere.
    void AddMessage(const CCANFrame* poFrame, FX::FXColor nColor, const char* pszText);

    // --- Interpreter script ----------------------------------------------------
    // GUI thread: loads the script afresh when a state exists (else nothing).
    void ReloadInterpreter();
    // Any thread, without waiting: a running interpreter script ends and no
    // telegram reaches the interpreter any more (the connection is going).
    void StopInterpreter();
    // Any thread, regularly while a window shows the connection: the window
    // hears once when the interpreter script did not come back in time.
    void WatchInterpreter();
    // The number that names this connection to interpreter scripts.
    int32_t GetScriptHandle() const { return m_nScriptHandle; }
    const CLuaInterpreter& GetInterpreter() const { return m_oInterpreter; }
    // LS_SendTelegram: WRITE without waiting for a confirmation; the frame is
    // counted and its time becomes the last sent time, but it is not shown,
    // logged or interpreted. The result is the write's.
    int32_t SendScriptTelegram(int32_t nIdentifier, const uint8_t* pData, uint32_t nLength, int32_t nFlags);

    // The text of a result code, RESULT_HIGHSPEED_FILTER included (translated).
    std::string GetErrorText(int32_t nResult) const;

    // --- Window ------------------------------------------------------------
    void SetWindow(CMessageLineSink* poWindow);
    // Detaches the window under the window lock: no line reaches it afterwards.
    void ClearWindow();
    bool HasWindow() const;
    // Any thread: a script error for the window's "Lua error" box; false
    // (nothing shown) without a window.
    bool PostScriptError(const char* pszText);
    // Any thread: one line into the window, under the window lock (received
    // and sent frames, CANopen lines, the lines of interpreter scripts).
    void ShowLine(const char* pszLine, size_t nLength, FX::FXColor nColor, int32_t nGroup);

    // --- Address -------------------------------------------------------------
    CCorvexClientCAN* GetClient() { return &m_oClient; }
    const std::string& GetHost() const { return m_strHost; }
    uint16_t GetPort() const { return m_nPort; }
    int32_t GetSocketType() const { return m_nSocketType; }
    // The newest device handle (DEVICE_HANDLE_NONE before the first Connect).
    int32_t GetHandle() const { return m_nDeviceHandle; }

    // --- Capture and filters --------------------------------------------------
    // The eight entries: 0-3 mask filters {mask, value}, 4-7 range filters
    // {from, till}; the filter panels write them in place.
    CCANFilterEntry* GetFilters() { return m_aoFilters; }
    const CCANFilterEntry* GetFilters() const { return m_aoFilters; }
    bool GetConfirmData() const { return m_bConfirmData; }
    void SetConfirmData(bool bConfirmData) { m_bConfirmData = bConfirmData; }
    // Monitor of SET_CONFIG: the gateway sends data indications (capturing).
    bool GetMonitor() const { return m_bMonitor; }
    void SetMonitor(bool bMonitor) { m_bMonitor = bMonitor; }

    // --- CAN globals (stored only; the gateway sees them at ApplyGlobals) ---
    void SetGlobals(uint32_t nBaudrate, uint8_t nMode, bool bTermination, bool bHighSpeed, bool bTimestamp,
                    bool bApplyGlobals);
    void GetGlobals(uint32_t& nBaudrate, uint8_t& nMode, bool& bTermination, bool& bHighSpeed, bool& bTimestamp,
                    bool& bApplyGlobals) const;
    bool IsTimestampOn() const { return m_bTimestamp; }

    // --- Window, logging and script settings ---------------------------------
    uint16_t GetViewMode() const { return m_nViewMode; }
    void SetViewMode(uint16_t nViewMode) { m_nViewMode = nViewMode; }
    // An every n-th of 0 is taken as 1. Opens the data file (appending) when
    // logging is switched on, closes it when switched off; a changed name
    // takes effect only then. False when the file could not be opened:
    // logging then stays off, a WARNING is traced, and GetDataFileErrorText
    // gives the text for the "Error" box.
    bool SetWindowSettings(uint16_t nMaxLines, uint16_t nShowEveryNth, bool bLog, bool bLogSent, bool bLogReceived,
                           const std::string& strLogFileName, bool bShowTimeDiff, bool bCANopenSendWindow);
    uint16_t GetMaxLines() const { return m_nMaxLines.load(std::memory_order_relaxed); }
    uint16_t GetShowEveryNth() const { return m_nShowEveryNth.load(std::memory_order_relaxed); }
    // True while the data file is open and written; false again after the
    // file failed (the window has shown why).
    bool IsLogOn() const { return m_bLog.load(std::memory_order_relaxed); }
    bool IsLogSent() const { return m_bLogSent.load(std::memory_order_relaxed); }
    bool IsLogReceived() const { return m_bLogReceived.load(std::memory_order_relaxed); }
    const std::string& GetLogFileName() const { return m_strLogFileName; }
    bool IsShowTimeDiff() const { return m_bShowTimeDiff.load(std::memory_order_relaxed); }
    bool GetCANopenSendWindow() const { return m_bCANopenSendWindow; }
    // The system's reason why the data file could not be opened by the last
    // SetWindowSettings that tried (empty when it could), and the box text
    // naming the file and the reason (translated).
    const std::string& GetDataFileError() const { return m_strDataFileError; }
    std::string GetDataFileErrorText() const;

    void SetLuaSettings(bool bInterpreterOn, const std::string& strInterpreterScript, bool bSendScriptOn,
                        const std::string& strSendScript);
    bool IsLuaInterpreterOn() const { return m_bInterpreterOn.load(std::memory_order_relaxed); }
    const std::string& GetLuaInterpreterScript() const { return m_strInterpreterScript; }
    bool IsLuaSendOn() const { return m_bSendScriptOn; }
    const std::string& GetLuaSendScript() const { return m_strSendScript; }

    // --- Counters (any thread) ----------------------------------------------
    uint32_t GetReceivedCount() const { return m_nReceived.load(std::memory_order_relaxed); }
    uint32_t GetSentCount() const { return m_nSent.load(std::memory_order_relaxed); }
    uint32_t GetRatePerSecond() const { return m_nPerSecond.load(std::memory_order_relaxed); }
    // The rate a title shows: the per-second value while data telegrams
    // arrive, 0 once none arrived during the last second.
    uint32_t GetCurrentRate() const;

private:
    using CSteadyClock = std::chrono::steady_clock;

    // The read thread's work (CCANDeviceClient).
    void OnIndication(const CGatewayTelegram& oTelegram);
    void OnDisconnected();
    void UpdateRate(CSteadyClock::time_point oNow);
    // Waits for the answer to the CLOSE that StartSignOff sent, until its deadline.
    void WaitSignOff();
    // Takes every handle Connect obtained out of the device table.
    void RemoveHandles();
    // A received frame on this thread, a sent one beside the GUI thread.
    void Interpret(const CCANFrame& oFrame);
    // A received or sent frame that every n-th lets through: its printed
    // line followed by pszText (may be null) into the window, or the frame
    // to the interpreter script while that is on; the printed line alone to
    // the data file when bLog.
    void ShowFrame(const CCANFrame& oFrame, FX::FXColor nColor, const char* pszText, bool bLog);
    bool OpenDataFile();
    // Any thread, at the data file's first failure: logging goes off, a
    // WARNING, and the window's "Error" box.
    void OnDataFileFailed(const std::string& strName, const std::string& strReason);

    CClassTrace m_oTrace;
    const int32_t m_nScriptHandle;
    // Guarded by m_oWindowMutex.
    CMessageLineSink* m_poWindow = nullptr;
    // A data file failure met while no window was set, for the next one.
    std::string m_strUnshownDataFileError;
    mutable std::mutex m_oWindowMutex;
    CCANDeviceClient m_oClient;

    std::string m_strHost;
    uint16_t m_nPort = 0;
    int32_t m_nSocketType = CLudTCPIPBase::SOCKET_TCP;

    uint16_t m_nViewMode = VIEW_CONTINUOUS;
    std::atomic<uint16_t> m_nMaxLines{10000};
    std::atomic<uint16_t> m_nShowEveryNth{1};
    std::atomic<bool> m_bLog{false};
    std::atomic<bool> m_bLogReceived{false};
    std::atomic<bool> m_bLogSent{false};
    std::string m_strLogFileName;
    std::string m_strDataFileError;
    CDataFile m_oDataFile;
    // Guards m_nSent's updates and m_oLastSentTime.
    std::mutex m_oLogMutex;
    std::atomic<bool> m_bShowTimeDiff{false};
    std::atomic<bool> m_bInterpreterOn{false};
    std::string m_strInterpreterScript;
    CLuaInterpreter m_oInterpreter;
    bool m_bSendScriptOn = false;
    std::string m_strSendScript;
    bool m_bCANopenSendWindow = false;

    bool m_bConfirmData = false;
    bool m_bMonitor = true;
    CCANFilterEntry m_aoFilters[CCANFilterEntry::COUNT];

    bool m_bApplyGlobals = false;
    uint32_t m_nBaudrate = DEFAULT_BAUDRATE;
    uint8_t m_nOperatingMode = 0;
    bool m_bTermination = false;
    bool m_bHighSpeed = false;
    bool m_bTimestamp = false;
    bool m_bCANopenSet = false;
    bool m_bCANopenPending = false;
    bool m_bCANopenPendingOn = false;
    // Telegram number of the CLOSE StartSignOff sent (-1: none under way),
    // and when its answer is given up.
    int32_t m_nSignOffNumber = -1;
    CSteadyClock::time_point m_oSignOffDeadline;
    // Retire succeeded: no script and no read thread uses the object.
    bool m_bRetired = false;

    std::atomic<uint32_t> m_nSent{0};
    std::atomic<uint32_t> m_nReceived{0};
    std::atomic<uint32_t> m_nPerSecond{0};
    // Steady-clock ticks of the newest data telegram.
    std::atomic<CSteadyClock::rep> m_nLastDataTicks;
    // Only the read thread uses these three.
    uint32_t m_nLastCount = 0;
    CSteadyClock::time_point m_oRateTime;
    CLudLocalTime m_oLastReceivedTime;
    // Guarded by m_oLogMutex.
    CLudLocalTime m_oLastSentTime;

    // Every handle Connect obtained; the newest is m_nDeviceHandle.
    std::vector<int32_t> m_oDeviceHandles;
    int32_t m_nDeviceHandle = DEVICE_HANDLE_NONE;
    CDeviceEntry m_oDeviceEntry;
};
