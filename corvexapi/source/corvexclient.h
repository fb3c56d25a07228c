// Base of every gateway client: one TCP connection to one gateway port,
// numbered requests and their confirmations, indications to a virtual, the
// result codes, and the commands every device kind understands.
//
// Notes:
// - Confirmations wait in a table keyed by telegram number; a condition
//   variable is broadcast for each one stored, so every waiter looks at the
//   table again and none sleeps on while its own answer is there.
// - A request still waiting when the link goes down fails at once with
//   "not connected" instead of sleeping on to its time-out.
// - The client's time-out also bounds each send: a gateway that reads
//   nothing more makes SendTelegram fail with 0x40000 within it, and since
//   part of the telegram may have gone, the connection is dropped, so later
//   calls fail at once with 0x30000 (CLudTCPIPBase::Send). A negative
//   time-out leaves the connection's own bound.
// - Taking a number drops a confirmation still stored under it (a late answer
//   to an earlier request), so it is never taken for the new request's answer.
// - Ages and deadlines use the steady clock; the local receive time is kept
//   for display and traces.
// - The table is bounded in entries and payload bytes, and purged of old
//   entries each time one is stored: a gateway that sends confirmations
//   nobody asked for cannot make a client that only listens grow. Beyond the
//   bound the oldest entry goes, but never one under a number handed out for
//   a request that will be waited for: the answer may come before its thread
//   starts to wait (a thread preempted after sending), so the number is kept
//   from the moment it is handed out until the request's wait ends, or,
//   when no wait comes (the send failed, the caller went away), until the
//   request's wait time has passed. Numbers for telegrams nobody waits for
//   are handed out without this, so at most one number per request under way
//   is kept, and storing stays a scan of a short list.
// - The read thread parses every frame into a spare telegram that it keeps
//   while indications are not taken over, so the receive path allocates
//   nothing per frame.
// - A request that waits for its answer is refused with 0x50000, before
//   anything is sent, when it is made in the connection's own read thread
//   (from OnIndication or a callback it makes): only that thread reads the
//   answer, so the wait could only end in a false time-out. Telegrams that
//   nobody waits for go out from there as from anywhere.
// - Calls that other threads than the owner's make on the client (script
//   functions, callers of the flat interface, through CClientCall) are
//   counted while inside. Whoever deletes the client first makes sure that
//   no new call can find it, drops the link, which ends every wait and send
//   under way, and waits for the count to reach 0; a client with a call
//   still inside after that is kept, never deleted under it. The count
//   costs the request side one uncontended lock; the receive path never
//   touches it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvexerror.h"
#include "deviceinfo.h"
#include "gatewaytelegram.h"
#include "ludlocaltime.h"
#include "ludtcpipbase.h"
#include "ludtrace.h"

class CConfirmationEntry
{
public:
    explicit CConfirmationEntry(std::unique_ptr<CGatewayTelegram> poTelegram);

    // The telegram; the entry holds null afterwards.
    std::unique_ptr<CGatewayTelegram> TakeTelegram() { return std::move(m_poTelegram); }
    const CLudLocalTime& GetReceived() const { return m_oReceived; }
    std::chrono::steady_clock::time_point GetArrival() const { return m_oArrival; }
    // What the telegram's payload held when the entry was made.
    size_t GetPayloadBytes() const { return m_nPayloadBytes; }

private:
    std::unique_ptr<CGatewayTelegram> m_poTelegram;
    size_t m_nPayloadBytes;
    CLudLocalTime m_oReceived;
    std::chrono::steady_clock::time_point m_oArrival;
};

class CCorvexClient
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexClient") {}
        ~CClassTrace() override = default;
    };

    enum EDeviceType : int32_t
    {
        DEVICE_I2C = 1,
        DEVICE_CAN = 2,
        DEVICE_SPI = 3,
        DEVICE_RS232 = 4,
        DEVICE_DIO = 5,
        DEVICE_AUDIO = 6,
        DEVICE_AD = 7,
        DEVICE_UNIVERSAL_PROGRAMMER = 8,
        DEVICE_RENESAS = 9,
    };

    // Most confirmations kept for requests that may still ask for them, in
    // number and in payload bytes; beyond either, the oldest go.
    static constexpr size_t MAX_STORED_CONFIRMATIONS = 64;
    static constexpr size_t MAX_STORED_CONFIRMATION_BYTES = 1u << 20;

    // Command bases; the device type (AND 0x7F) forms the high byte.
    enum ECommand : uint16_t
    {
        CMD_OPEN = 0x01,
        CMD_CLOSE = 0x02,
        CMD_INFO = 0x09,
        CMD_STATUS = 0x0A,
        CMD_RESTART = 0x0C,
        CMD_READ_DIGITAL = 0x40,
        CMD_WRITE_DIGITAL = 0x41,
    };

    // The gateway connection: 2-byte little-endian framing, frames to the client.
    class CTCPIPConnection : public CLudTCPIPBase
    {
    public:
        void SetOwner(CCorvexClient* poClient) { m_poClient = poClient; }

    protected:
        void OnData(const char* pData, uint32_t nLength) override;
        void OnConnectionState(bool bConnected, int hSocket) override;

    private:
        CCorvexClient* m_poClient = nullptr;
    };

    CCorvexClient(int32_t nDeviceType, int32_t nTimeout);
    CCorvexClient(const CCorvexClient&) = delete;
    CCorvexClient& operator=(const CCorvexClient&) = delete;
    virtual void SetName(const char* pszName);
    virtual ~CCorvexClient();

    // Port 0: the device type's default port (4999 + type; 5099 for type 0).
    int32_t Connect(const std::string& strAddress, uint16_t nPort,
                    CLudTCPIPBase::ESocketType nSocketType = CLudTCPIPBase::SOCKET_TCP);
    int32_t Disconnect();
    // For closing many clients within one shutdown time: BeginShutdown asks
    // the connection to end and returns at once (CLudTCPIPBase::
    // BeginShutdown); WaitShutdown tells whether the connection ended in
    // time, after which deleting the client waits no more. A client that
    // calls out to its user stops doing so first.
    virtual void BeginShutdown();
    bool WaitShutdown() { return m_oTCPIPConnection.WaitShutdown(); }
    // Stops calling out to its user (callbacks) at once; nothing else
    // changes. Empty in a client that makes no such calls.
    virtual void ClearCallbacks() {}

    // A call from a thread other than the owner's comes in and goes out
    // (CClientCall does both); EnterCall only while the client is known to
    // live (under the lock of the table that found it).
    void EnterCall();
    void LeaveCall();
    bool HasCallInside();
    // True once no call is inside, waiting until oDeadline at most. Calls
    // come out quickly once the link is asked to end (BeginShutdown,
    // Disconnect): their waits and sends end with it.
    bool WaitNoCallInside(std::chrono::steady_clock::time_point oDeadline);
    // The deadline of that wait: the connection's shutdown time from now.
    static std::chrono::steady_clock::time_point CallWaitDeadline();
    int32_t GetConnectState() const { return m_oTCPIPConnection.GetState(); }
    CTCPIPConnection& GetTCPIPConnection() { return m_oTCPIPConnection; }
    int32_t GetDeviceType() const { return m_nDeviceType; }
    int32_t GetTimeout() const { return m_nTimeout; }
    static int32_t ConvertTCPResult(int32_t nResult) { return nResult == 1 ? 0 : nResult << 16; }
    static uint16_t DefaultPort(int32_t nDeviceType);

    virtual int32_t SendTelegram(const CGatewayTelegram& oTelegram);
    // On success the caller owns *ppoConfirmation; on a bad check byte or a
    // wrong command word it holds the confirmation that came, else null.
    int32_t SendAndWait(const CGatewayTelegram& oRequest, CGatewayTelegram** ppoConfirmation,
                        const int32_t* pnWaitTime = nullptr);
    int32_t SendAndCopy(const CGatewayTelegram& oRequest, CGatewayTelegram& oConfirmation,
                        const int32_t* pnWaitTime = nullptr);
    CGatewayTelegram* TakeConfirmation(uint16_t nNumber);
    CGatewayTelegram* WaitConfirmation(uint16_t nNumber, const int32_t* pnWaitTime = nullptr);
    void PurgeConfirmations();
    size_t GetConfirmationCount();
    // Payload bytes of the stored confirmations.
    size_t GetConfirmationBytes();
    virtual int32_t CheckConfirmation(const CGatewayTelegram& oConfirmation);
    static std::string GetErrorText(int32_t nResult) { return ErrorString(nResult); }

    virtual int32_t Open();
    virtual int32_t Close();
    // CLOSE without waiting for its answer, for a caller that must not wait:
    // in a read thread, the answer may need another read thread that is
    // itself held up. The result is the send's.
    int32_t CloseNoWait();
    int32_t Restart();
    int32_t GetInfo(CDeviceInfo* poInfo);
    int32_t GetStatus(std::string& strStatus);
    int32_t ReadDigital(uint32_t& nInputBits, uint32_t& nOutputBits);
    int32_t WriteDigital(uint32_t nOutputBits);

    // The request pattern every command of every kind runs: a payload that no
    // telegram can carry, or null data with a length, is refused with
    // 0x920000 before a number is taken; then number, telegram, send, wait,
    // CheckConfirmation. poConfirmation keeps whatever confirmation came back
    // (also one with a bad check byte or a wrong command word); *pbArrived,
    // when given, tells whether a sound confirmation of this request came,
    // whatever its return byte says.
    int32_t RunRequest(uint16_t nWord, const void* pPayload, size_t nLength,
                       std::unique_ptr<CGatewayTelegram>& poConfirmation, const int32_t* pnWaitTime = nullptr,
                       bool* pbArrived = nullptr);

    // The next telegram number, for a request whose confirmation the caller
    // waits for (WaitConfirmation or SendAndWait): its confirmation is kept
    // from the table's bound until that wait ends, or else until the wait
    // time (the client's time-out when not given) has passed from now. Drops
    // a stale confirmation stored under the number.
    uint16_t TakeTelegramNumber(const int32_t* pnWaitTime = nullptr);
    // The next telegram number, for a telegram whose confirmation nobody
    // waits for (drops a stale confirmation stored under it).
    uint16_t TakeTelegramNumberNoWait();
    // For a number from TakeTelegramNumber whose request will not be waited
    // for after all (its send failed): its confirmation is no longer kept.
    void ReleaseTelegramNumber(uint16_t nNumber);
    uint16_t GetTelegramCounter() const { return m_nTelegramCounter.load(); }
    void SetTelegramCounter(uint16_t nValue) { m_nTelegramCounter.store(nValue); }
    uint16_t CommandWord(uint16_t nBase) const;

    // Tests only: called in every WaitConfirmation that waited, once the
    // wait is over, outside the client's locks, with the client and whether
    // its confirmation came, so that a test can hold a call inside the client
    // right there. Null in the program, where it costs one load.
    using FWaitSeam = void (*)(CCorvexClient* poClient, bool bArrived);
    static void SetWaitSeam(FWaitSeam fnSeam) { s_fnWaitSeam.store(fnSeam); }

protected:
    virtual void OnReceive(const char* pData, uint32_t nLength);
    virtual void OnConnectionChanged(uint8_t bConnected) { (void)bConnected; }
    // True when the telegram was taken over (the override then deletes it).
    virtual bool OnIndication(CGatewayTelegram* poTelegram)
    {
        (void)poTelegram;
        return false;
    }

    // RunRequest with the command base of this client's device type.
    int32_t Request(uint16_t nBase, const void* pPayload, size_t nLength,
                    std::unique_ptr<CGatewayTelegram>& poConfirmation, const int32_t* pnWaitTime = nullptr)
    {
        return RunRequest(CommandWord(nBase), pPayload, nLength, poConfirmation, pnWaitTime);
    }
    std::string GetAddressText() const { return m_oTCPIPConnection.GetIPAddress(); }
    // 0x50000 (traced) when called in this client's read thread, where a
    // request must not wait for its answer; else 0.
    int32_t CheckMayWait();
    // For a client that serves more than one device type; called in the
    // requesting thread between requests, never while one is under way.
    void ChangeDeviceType(int32_t nDeviceType) { m_nDeviceType = nDeviceType; }

    CClassTrace m_oTrace;

private:
    using CConfirmationTable = std::map<uint16_t, CConfirmationEntry>;

    void StoreConfirmation(std::unique_ptr<CGatewayTelegram> poTelegram);
    // Under m_oConfirmationMutex from here on.
    CConfirmationTable::iterator EraseConfirmation(CConfirmationTable::iterator it);
    // Drops the entries that arrived ten time-outs or more before tNow.
    void PurgeBefore(std::chrono::steady_clock::time_point tNow);
    // Drops the oldest entries that no request waits or may still wait for
    // until the table is within its bound again.
    void KeepWithinBound(std::chrono::steady_clock::time_point tNow);
    bool IsAwaited(uint16_t nNumber, std::chrono::steady_clock::time_point tNow) const;
    // Hands out the next number, kept for nKeepMs from now when bKeep.
    uint16_t HandOutNumber(bool bKeep, int32_t nKeepMs);
    // Ends the keeping that the number got when it was handed out.
    void EndHandOut(uint16_t nNumber);
    // Wakes every waiter: with the link gone no answer can come any more.
    void OnLinkDown();

    CTCPIPConnection m_oTCPIPConnection;
    int32_t m_nTimeout;
    CConfirmationTable m_oConfirmations;
    // Payload bytes of the table's entries.
    size_t m_nConfirmationBytes = 0;
    // A number whose confirmation is kept from the bound: handed out for a
    // request and kept until m_tUntil, or waited for right now (m_tUntil is
    // then the far future, one entry per waiter).
    struct CAwaitedNumber
    {
        uint16_t m_nNumber;
        std::chrono::steady_clock::time_point m_tUntil;
    };
    std::vector<CAwaitedNumber> m_oAwaited;
    std::mutex m_oConfirmationMutex;
    std::condition_variable m_oConfirmationEvent;
    std::atomic<uint16_t> m_nTelegramCounter{0};
    int32_t m_nDeviceType;
    std::unique_ptr<CGatewayTelegram> m_poSpareTelegram;
    // Calls inside (EnterCall), guarded by m_oCallMutex; m_oCallsOut is
    // signalled when the last one leaves.
    uint32_t m_nCallsInside = 0;
    std::mutex m_oCallMutex;
    std::condition_variable m_oCallsOut;
    static inline std::atomic<FWaitSeam> s_fnWaitSeam{nullptr};
};
