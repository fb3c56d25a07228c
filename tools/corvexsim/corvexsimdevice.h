// Stand-in gateway: the state behind the commands every device kind knows
// (OPEN, CLOSE, restart, INFO, STATUS, READ DIGITAL, WRITE DIGITAL) and their
// handlers.
//
// Notes: the state is read and changed both by the serving thread (through
// the handlers) and by tests or the tool, so every access takes the lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "corvexsimhandler.h"

class CCorvexSimRequest;

// The 20-byte INFO record, field by field; Encode writes the wire layout.
class CCorvexSimDeviceInfo
{
public:
    static constexpr size_t WIRE_SIZE = 20;

    uint32_t m_nSWVersion = 0x00010000;
    uint32_t m_nHWVersion = 0x00010000;
    uint8_t m_acSerial[4] = {0x01, 0x00, 0x00, 0x00};
    uint8_t m_acMAC[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    uint8_t m_nDeviceID = 0;
    uint8_t m_nSWDerivateID = 0;

    // Appends the 20 bytes: SW version, HW version (32-bit little-endian),
    // serial (4), MAC (6), device id, firmware variant.
    void Encode(std::string& strOut) const;
};

class CCorvexSimDevice
{
public:
    // Base numbers of the common commands; the word is
    // ((device type AND 0x7F) << 8) OR base.
    enum ECommandBase : uint8_t
    {
        BASE_OPEN = 0x01,
        BASE_CLOSE = 0x02,
        BASE_INFO = 0x09,
        BASE_STATUS = 0x0A,
        BASE_RESTART = 0x0C,
        BASE_READ_DIGITAL = 0x40,
        BASE_WRITE_DIGITAL = 0x41,
    };
    // Return byte of a command the gateway cannot carry out ("Corvex command failed").
    static constexpr uint8_t RETURN_FAILED = 0xFF;
    // Return byte of a refused OPEN ("Open failed, maximum number of connections reached").
    static constexpr uint8_t RETURN_OPEN_REFUSED = 0x01;

    explicit CCorvexSimDevice(int32_t nDeviceType);
    CCorvexSimDevice(const CCorvexSimDevice&) = delete;
    CCorvexSimDevice& operator=(const CCorvexSimDevice&) = delete;

    int32_t GetDeviceType() const { return m_nDeviceType; }
    uint16_t GetCommandWord(uint8_t nBase) const;
    static uint16_t CommandWord(int32_t nDeviceType, uint8_t nBase);

    // Enters the handlers of the common commands for this device type.
    void InstallHandlers(CCorvexSimHandlerRegistry& oRegistry);

    void SetDeviceInfo(const CCorvexSimDeviceInfo& oInfo);
    CCorvexSimDeviceInfo GetDeviceInfo() const;
    // Cut to what one reply can carry.
    void SetStatusText(const std::string& strText);
    std::string GetStatusText() const;
    void SetDigitalInputs(uint32_t nBits);
    uint32_t GetDigitalInputs() const;
    void SetDigitalOutputs(uint32_t nBits);
    uint32_t GetDigitalOutputs() const;
    // While set, OPEN is answered with RETURN_OPEN_REFUSED, as by a gateway
    // whose connections are all taken.
    void SetOpenRefused(bool bRefused);
    bool IsOpenRefused() const;
    // Counts of OPEN, CLOSE and restart requests served.
    uint32_t GetOpenCount() const;
    uint32_t GetCloseCount() const;
    uint32_t GetRestartCount() const;

    // The handlers, callable directly.
    void OnOpen(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnClose(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnRestart(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnInfo(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnStatus(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnReadDigital(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnWriteDigital(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);

private:
    const int32_t m_nDeviceType;
    mutable std::mutex m_oMutex;
    CCorvexSimDeviceInfo m_oInfo;
    std::string m_strStatus = "OK";
    uint32_t m_nInputs = 0;
    uint32_t m_nOutputs = 0;
    bool m_bOpenRefused = false;
    uint32_t m_nOpens = 0;
    uint32_t m_nCloses = 0;
    uint32_t m_nRestarts = 0;
};
