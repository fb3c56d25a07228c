// Gateway client of a CAN gateway port: sending frames, the port's
// configuration, bus settings, filters, clock, power supply status and
// relays, the periodic-interval commands, the keep-alive thread, and the
// gateway's CANopen master (corvexclientcancanopen.cpp).
//
// Notes:
// - Commands use the fixed command words 0x2nn; each follows the request
//   pattern of the base (number, INFO trace, wait, CheckConfirmation) and
//   reads reply data only when the result is 0 and the reply holds them.
// - Counts from the gateway (GET_POWERSTATUS) never index past the reply or
//   past the caller's arrays.
// - The keep-alive thread sends SET_ALIVE on this client about every half
//   alive time; it waits on its stop event, so deleting it returns at once
//   (unless a SET_ALIVE is waiting for its answer right then).
// - The confirm-data flag is read by Write in the caller's thread and set by
//   SET_CONFIG and GET_CONFIG in others, so it is atomic.
// - A derived class that overrides OnIndication or OnConnectionChanged
//   shuts the connection down in its own destructor (the read thread must
//   not call into a part that is gone); this class does so for its own.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "canfilterentry.h"
#include "canframe.h"
#include "corvexclient.h"
#include "ludthread.h"
#include "ludtime.h"
#include "ludtrace.h"

class CCorvexClientCAN : public CCorvexClient
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexClientCAN") {}
        ~CClassTrace() override = default;
    };

    // Command words of the CAN device kind (requests and indications).
    enum ECommandWord : uint16_t
    {
        CAN_WRITE = 0x203,
        CAN_SET_CONFIG = 0x205,
        CAN_GET_CONFIG = 0x206,
        CAN_SET_GLOBALS = 0x207,
        CAN_GET_GLOBALS = 0x208,
        CAN_SET_TIME = 0x20B,
        CAN_SET_ALIVE = 0x20D,
        CAN_GET_TIME = 0x20E,
        CAN_SET_FILTER = 0x220,
        CAN_GET_FILTER = 0x221,
        CAN_GET_POWERSTATUS = 0x222,
        CAN_SET_POWERRELAIS = 0x223,
        CAN_SET_POWERACTIVESUPPLIES = 0x224,
        CAN_SET_TARPA_PI = 0x251,
        CAN_GET_TARPA_PI = 0x252,
        CANOPEN_SET_CONFIG = 0x260,
        CANOPEN_GET_CONFIG = 0x261,
        CANOPEN_SYNC_MODE = 0x262,
        CANOPEN_NMT = 0x263,
        CANOPEN_SYNC = 0x264,
        CANOPEN_TIME = 0x265,
        CANOPEN_EMCY = 0x266,
        CANOPEN_PDO = 0x267,
        CANOPEN_SDO_READ = 0x268,
        CANOPEN_SDO_WRITE = 0x269,
        CANOPEN_SDO_READ_BLOCK = 0x26A,
        CANOPEN_SDO_WRITE_BLOCK = 0x26B,
        CANOPEN_GUARD = 0x26C,
        CANOPEN_UNDEFINED = 0x26D,
    };

    // Data indication 0x203: identifier (4), flags (1), data, time stamp.
    static constexpr size_t DATA_HEADER_SIZE = 5;

    // Sends SET_ALIVE on its client about every half alive time.
    class CAliveThread : public CLudThread
    {
    public:
        class CClassTrace : public CLudTrace
        {
        public:
            CClassTrace() : CLudTrace("CCorvexClientCAN::CAliveThread") {}
            ~CClassTrace() override = default;
        };

        // How often the thread looks whether a SET_ALIVE is due.
        static constexpr uint32_t CHECK_PERIOD_MS = 500;

        CAliveThread(CCorvexClientCAN* poClient, int32_t nAliveTime);
        // Ends the thread (also while it waits) and joins it.
        ~CAliveThread() override;
        virtual void SetName(const char* pszName);

        // Read by the running thread at its next pass.
        void SetAliveTime(int32_t nAliveTime) { m_nAliveTime.store(nAliveTime); }
        int32_t GetAliveTime() const { return m_nAliveTime.load(); }
        // True once the thread ended by itself (the gateway refused SET_ALIVE).
        bool IsEnded() const { return m_bStop.load() != 0; }

    protected:
        void Run() override;

    private:
        CClassTrace m_oTrace;
        CCorvexClientCAN* m_poClient;
        std::atomic<int32_t> m_nAliveTime;
        std::atomic<uint8_t> m_bStop{0};
        // Only the thread reads and writes it after construction.
        CLudTime m_oLastAlive;
    };

    explicit CCorvexClientCAN(int32_t nTimeout);
    void SetName(const char* pszName) override;
    ~CCorvexClientCAN() override;

    // OPEN, then (when OPEN returned 0) SET_CONFIG; the result is OPEN's.
    int32_t OpenAndConfigure(uint8_t bConfirmData, uint8_t bMonitor);
    // The confirm-data setting, without telling the gateway.
    uint8_t GetConfirmData() const { return m_bConfirmData.load(); }
    void SetConfirmData(uint8_t bConfirmData) { m_bConfirmData.store(bConfirmData != 0 ? 1 : 0); }

    // WRITE of one frame. With confirm-data it waits for the confirmation and
    // gives its time stamp; without, the outputs get the computer's UTC time.
    int32_t Write(uint32_t nIdentifier, const void* pData, uint32_t nLength, int32_t nFlags,
                  int32_t* pnSeconds = nullptr, int32_t* pnMicroseconds = nullptr);
    // Write of the frame; with confirm-data the gateway's time stamp becomes
    // the frame's time.
    int32_t WriteMessage(CCANFrame& oFrame);
    // Write of the frame that never waits for a confirmation, whatever the
    // confirm-data setting says; the setting itself is left alone, so another
    // thread may change it meanwhile. A confirmation the gateway still sends
    // is dropped with the stale ones.
    int32_t WriteMessageNoWait(const CCANFrame& oFrame);
    // 0 stops (and tells the gateway 0); otherwise starts the keep-alive or
    // changes its time. Always 0.
    int32_t StartAlive(int32_t nAliveTime);
    // The keep-alive thread while one exists (tests and diagnostics).
    const CAliveThread* GetAliveThread() const { return m_poAliveThread.get(); }

    int32_t SetConfig(uint8_t bConfirmData, uint8_t bMonitor);
    int32_t GetConfig(uint8_t& bConfirmData, uint8_t& bMonitor);
    // CCANFilterEntry::COUNT pairs; null gives 0x920000.
    int32_t SetFilter(const CCANFilterEntry* paFilter);
    int32_t GetFilter(CCANFilterEntry* paFilter);
    int32_t SetGlobals(uint32_t nBaudrate, uint8_t nMode, uint8_t bTerminated, uint8_t bHighSpeed,
                       uint8_t bTimestampOn);
    int32_t GetGlobals(uint32_t& nBaudrate, uint8_t& nMode, uint8_t& bTerminated, uint8_t& bHighSpeed,
                       uint8_t& bTimestampOn);
    int32_t SetTime(const timeval& oTime);
    int32_t GetTime(uint8_t& bFlag, timeval& oTime);
    int32_t SetAlive(uint32_t nAliveTime);
    // Counts are those received, also beyond the capacities; array element i
    // is written only below its capacity, when the array is not null and the
    // element lies within the reply.
    int32_t GetPowerStatus(uint8_t nSupplyCapacity, uint8_t& nSupplyCount, uint8_t nRelayCapacity,
                           uint8_t& nRelayCount, uint8_t nFanCapacity, uint8_t& nFanCount, int16_t& nTemperature,
                           int16_t& nOutputVoltage, int16_t& nOutputCurrent, uint8_t& bPortRelay,
                           uint16_t* paSupplies, uint8_t* paRelays, uint16_t* paFans1, uint16_t* paFans2);
    int32_t SetPowerRelay(uint8_t nValue);
    int32_t SetPowerActiveSupplies(uint32_t nBitmask);
    int32_t SetTarpaPI(uint8_t nInterval, uint16_t nIDStart, uint16_t nIDEnd);
    int32_t GetTarpaPI(uint8_t& nInterval, uint16_t& nIDStart, uint16_t& nIDEnd);

    // CANopen master of the gateway (corvexclientcancanopen.cpp). The SDO
    // commands wait twice the SDO time-out for the gateway's answer.
    int32_t SetCANopenConfig(uint8_t nMode);
    int32_t GetCANopenConfig(uint8_t& nMode);
    int32_t SetSYNCMode(uint16_t nPeriodTime);
    int32_t SendNMT(uint8_t NodeID, uint8_t nNMTTyp);
    int32_t SendSYNC();
    int32_t SendTIME(uint16_t nDay, uint32_t nMs);
    int32_t SendPDO(uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData);
    int32_t SDORead(uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout, uint8_t& SDOReadType,
                    uint32_t& SDOReadData);
    int32_t SDOWrite(uint8_t NodeID, uint8_t nSDOWriteTyp, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout,
                     uint32_t nSDOWriteData, uint8_t& SDOReadType, uint32_t& SDOReadData);
    // A null buffer counts as one of size 0.
    int32_t SDOReadBlock(uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout, uint16_t nBufferSize,
                         uint8_t& SDOReadType, uint16_t& nLength, uint8_t* pBuffer);
    int32_t SDOWriteBlock(uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout, uint16_t nLength,
                          const uint8_t* pData, uint8_t& SDOReadType, uint32_t& SDOReadData);

protected:
    // Indications are decoded by derived classes.
    bool OnIndication(CGatewayTelegram* poTelegram) override
    {
        (void)poTelegram;
        return false;
    }

    CClassTrace m_oTrace;

private:
    // WRITE, waiting for its confirmation (and giving its time stamp) when bWait.
    int32_t WriteRequest(bool bWait, uint32_t nIdentifier, const void* pData, uint32_t nLength, int32_t nFlags,
                         int32_t* pnSeconds, int32_t* pnMicroseconds);
    // Type and value of an SDO reply, as far as present.
    static void ReadSDOValue(const std::string& strPayload, uint8_t& SDOReadType, uint32_t& SDOReadData);

    std::atomic<uint8_t> m_bConfirmData{0};
    std::unique_ptr<CAliveThread> m_poAliveThread;
};
