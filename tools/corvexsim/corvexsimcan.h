// Stand-in gateway: the CAN port of a gateway. Answers the CAN commands from
// state it keeps (configuration, globals, filter table, clock, alive time,
// power status, interval settings), takes written frames, passes frames put
// "on the bus" to the clients as data indications while monitoring is on,
// and owns the CANopen master (corvexsimcanopen.h) and the bus traffic
// generator (corvexsimcantraffic.h).
//
// Notes:
// - It enters its handlers into a CCorvexSim with SetHandler. The handlers
//   run in the sim's serving thread and use this object, so the destructor
//   stops the sim before the handlers go; declare it after its sim.
// - The state is per gateway port (shared by all its clients), read and
//   changed by the serving thread and by tests or the tool: every access
//   takes the lock. Indications are queued outside the lock.
// - The gateway's clock is the computer's clock plus the offset that
//   SET_TIME set; time stamps (of confirmed writes and of data indications
//   while TimestampOn is on) come from it.
// - Requests too short for their command are answered with 0xFF by the
//   handler table (corvexsimmemberhandlers.h) before a handler runs.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvexsim.h"
#include "corvexsimcanopen.h"
#include "corvexsimcantraffic.h"
#include "corvexsimmemberhandlers.h"
#include "ludtrace.h"

// One CAN frame on the bus, or one written by a client.
class CCorvexSimCANFrame
{
public:
    uint32_t m_nIdentifier = 0;
    // Bit 0 extended, bit 1 remote, bit 3 TCP; bit 2 (time stamp) is the
    // gateway's to set.
    uint8_t m_nFlags = 0;
    // At most 8 bytes.
    std::string m_strData;
    // Client connection a written frame came on.
    uint32_t m_nConnection = 0;
};

// The bus settings of SET_GLOBALS.
class CCorvexSimCANGlobals
{
public:
    uint32_t m_nBaudrate = 250000;
    // 0 normal, 1 loop back (written frames come back from the bus), 2 listen, 3 configuration.
    uint8_t m_nMode = 0;
    bool m_bTerminated = false;
    bool m_bHighSpeed = false;
    bool m_bTimestampOn = false;
};

// Power supply status of gateways that have one (GET_POWERSTATUS).
class CCorvexSimCANPower
{
public:
    int16_t m_nTemperature = 35;
    int16_t m_nOutputVoltage = 24000;
    int16_t m_nOutputCurrent = 1200;
    bool m_bPortRelay = false;
    // One value per supply, one state per relay, two values per fan.
    std::vector<uint16_t> m_oSupplies{23900, 24100};
    std::vector<uint8_t> m_oRelays{1};
    std::vector<std::array<uint16_t, 2>> m_oFans{{{2400, 2500}}};
    // Set by SET_POWERACTIVESUPPLIES.
    uint32_t m_nActiveSupplies = 0;
};

// One SET_ALIVE as it arrived.
class CCorvexSimAlive
{
public:
    std::chrono::steady_clock::time_point m_tArrival;
    uint32_t m_nAliveTime = 0;
};

class CCorvexSimCAN
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexSimCAN") {}
        ~CClassTrace() override = default;
    };

    enum ECommandWord : uint16_t
    {
        WRITE = 0x203,
        SET_CONFIG = 0x205,
        GET_CONFIG = 0x206,
        SET_GLOBALS = 0x207,
        GET_GLOBALS = 0x208,
        SET_TIME = 0x20B,
        SET_ALIVE = 0x20D,
        GET_TIME = 0x20E,
        SET_FILTER = 0x220,
        GET_FILTER = 0x221,
        GET_POWERSTATUS = 0x222,
        SET_POWERRELAIS = 0x223,
        SET_POWERACTIVESUPPLIES = 0x224,
        SET_TARPA_PI = 0x251,
        GET_TARPA_PI = 0x252,
        UNDEFINED_INDICATION = 0x26D,
    };

    static constexpr size_t FILTER_COUNT = 8;
    // Return byte of SET_GLOBALS with a baud rate the gateway refuses ("CAN no valid baudrate").
    static constexpr uint8_t RETURN_INVALID_BAUDRATE = 0x24;
    // Written frames kept for inspection (the oldest go first).
    static constexpr size_t WRITTEN_CAPACITY = 100000;

    using CFilterTable = std::array<std::array<uint32_t, 2>, FILTER_COUNT>;

    explicit CCorvexSimCAN(CCorvexSim& oSim);
    CCorvexSimCAN(const CCorvexSimCAN&) = delete;
    CCorvexSimCAN& operator=(const CCorvexSimCAN&) = delete;
    // Stops the traffic and the sim, then removes the handlers.
    ~CCorvexSimCAN();

    // "WRITE", "SET_CONFIG", ..., the CANopen ones too; "" for other words.
    static const char* CommandName(uint16_t nWord);

    CCorvexSim& GetSim() { return m_roSim; }
    CCorvexSimCANopen& GetCANopen() { return m_oCANopen; }

    bool GetConfirmData() const;
    void SetConfirmData(bool bOn);
    bool GetMonitor() const;
    void SetMonitor(bool bOn);
    CCorvexSimCANGlobals GetGlobals() const;
    void SetGlobals(const CCorvexSimCANGlobals& oGlobals);
    CFilterTable GetFilters() const;
    // SET_GLOBALS with one of these baud rates is answered with
    // RETURN_INVALID_BAUDRATE and changes nothing.
    void SetRefusedBaudrates(const std::vector<uint32_t>& oBaudrates);
    CCorvexSimCANPower GetPower() const;
    void SetPower(const CCorvexSimCANPower& oPower);
    void GetTarpa(uint8_t& nInterval, uint16_t& nIDStart, uint16_t& nIDEnd) const;
    // The gateway's clock: seconds since 01.01.1970 UTC and microseconds.
    void GetClock(int32_t& nSeconds, int32_t& nMicroseconds) const;
    void SetClock(int32_t nSeconds, int32_t nMicroseconds);
    bool IsClockSet() const;

    uint32_t GetAliveTime() const;
    std::vector<CCorvexSimAlive> GetAliveArrivals() const;
    // Waits until at least nCount SET_ALIVE arrived in all.
    bool WaitForAliveCount(size_t nCount, uint32_t nMilliseconds) const;

    std::vector<CCorvexSimCANFrame> GetWrittenFrames() const;
    uint64_t GetWrittenCount() const;
    bool WaitForWrittenCount(uint64_t nCount, uint32_t nMilliseconds) const;

    // Puts frames on the bus: while monitoring is on they go to the clients
    // (one connection or CCorvexSim::ALL_CONNECTIONS) as data indications,
    // with the gateway's time stamp while TimestampOn is on. Returns the
    // number of connections they were queued on (0 while monitoring is off).
    size_t PutOnBus(const CCorvexSimCANFrame& oFrame, uint32_t nConnection = CCorvexSim::ALL_CONNECTIONS);
    size_t PutOnBus(const std::vector<CCorvexSimCANFrame>& oFrames,
                    uint32_t nConnection = CCorvexSim::ALL_CONNECTIONS);
    // An undefined CANopen indication (laid out like a data indication);
    // sent whatever the monitor setting.
    size_t SendUndefinedIndication(const CCorvexSimCANFrame& oFrame,
                                   uint32_t nConnection = CCorvexSim::ALL_CONNECTIONS);
    // Appends the wire form of one data-like indication to strOut.
    void AppendIndication(std::string& strOut, uint16_t nCommand, const CCorvexSimCANFrame& oFrame, bool bTimestamp);
    // Numbers of indications sent by this port (wraps at 16 bits).
    uint16_t NextIndicationNumber() { return m_nIndicationNumber.fetch_add(1); }

    // Bus traffic generator: one at a time; a new start ends the running one.
    bool StartTraffic(const CCorvexSimCANTraffic& oTraffic);
    void StopTraffic();
    // Frames the generator put on the bus / passed to clients so far.
    uint64_t GetTrafficGenerated() const { return m_nTrafficGenerated.load(); }
    uint64_t GetTrafficPassed() const { return m_nTrafficPassed.load(); }

private:
    friend class CCorvexSimCANTrafficThread;
    using CHandler = CCorvexSimMemberHandler<CCorvexSimCAN>;

    static const std::vector<CHandler>& Handlers();
    void InstallHandlers();
    void OnWrite(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSetConfig(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnGetConfig(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSetGlobals(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnGetGlobals(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSetTime(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnGetTime(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSetAlive(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSetFilter(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnGetFilter(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnGetPowerStatus(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSetPowerRelay(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSetPowerActiveSupplies(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSetTarpa(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnGetTarpa(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);

    // Monitor and time stamp settings in one look.
    void GetBusSettings(bool& bMonitor, bool& bTimestamp) const;
    // The clock with the lock held.
    void ReadClock(int32_t& nSeconds, int32_t& nMicroseconds) const;

    CClassTrace m_oTrace;
    CCorvexSim& m_roSim;
    CCorvexSimCANopen m_oCANopen;

    mutable std::mutex m_oMutex;
    mutable std::condition_variable m_oChanged;
    bool m_bConfirmData = false;
    bool m_bMonitor = false;
    CCorvexSimCANGlobals m_oGlobals;
    CFilterTable m_oFilters{};
    std::vector<uint32_t> m_oRefusedBaudrates;
    CCorvexSimCANPower m_oPower;
    uint8_t m_nTarpaInterval = 0;
    uint16_t m_nTarpaIDStart = 0;
    uint16_t m_nTarpaIDEnd = 0;
    // Gateway clock minus the computer's clock, in microseconds.
    int64_t m_nClockOffsetUs = 0;
    bool m_bClockSet = false;
    uint32_t m_nAliveTime = 0;
    std::vector<CCorvexSimAlive> m_oAliveArrivals;
    std::deque<CCorvexSimCANFrame> m_oWritten;
    uint64_t m_nWrittenCount = 0;

    std::atomic<uint16_t> m_nIndicationNumber{0};
    std::atomic<uint64_t> m_nTrafficGenerated{0};
    std::atomic<uint64_t> m_nTrafficPassed{0};
    // Start and stop of the generator belong to the owner's thread.
    std::mutex m_oTrafficMutex;
    std::unique_ptr<CCorvexSimCANTrafficThread> m_poTraffic;
};
