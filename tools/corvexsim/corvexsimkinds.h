// Stand-in gateway: the device commands of the analog/digital, I2C, SPI and
// flash programmer kinds. The analog READ answers with values a test or the
// tool sets; every other command word of these kinds answers with a reply a
// test scripts (by default return code 0 and no data). What the client sent
// is in the sim's request log.
//
// Notes: the handlers share the scripted state through a shared pointer, so
// they stay valid when this object goes before the sim does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvexsimhandler.h"

class CCorvexSim;

class CCorvexSimKinds
{
public:
    static constexpr int32_t DEVICE_TYPE_I2C = 1;
    static constexpr int32_t DEVICE_TYPE_SPI = 3;
    static constexpr int32_t DEVICE_TYPE_AD = 7;
    static constexpr int32_t DEVICE_TYPE_RENESAS = 9;
    // The analog READ of an AD gateway.
    static constexpr uint16_t WORD_AD_READ = 0x730;

    // True for the four device types served here.
    static bool IsKind(int32_t nDeviceType);
    // The device command words of a kind (common commands not included);
    // empty for other types.
    static std::vector<uint16_t> GetCommandWords(int32_t nDeviceType);
    // "SEQUENCE REQ" and the like; "" for words of no kind.
    static const char* GetCommandName(uint16_t nCommand);
    // Return byte, then the data after it, in one reply.
    static CCorvexSimReply MakeReply(uint8_t nReturn, const std::string& strData = std::string());

    // Enters the handlers of oSim's device type into oSim (nothing for
    // types that are no kind of these).
    explicit CCorvexSimKinds(CCorvexSim& oSim);
    CCorvexSimKinds(const CCorvexSimKinds&) = delete;
    CCorvexSimKinds& operator=(const CCorvexSimKinds&) = delete;
    ~CCorvexSimKinds();

    int32_t GetDeviceType() const { return m_nDeviceType; }

    // The analog channels of READ 0x730, 32 bits each (none at start).
    void SetAnalogValues(const std::vector<uint32_t>& oValues);
    std::vector<uint32_t> GetAnalogValues() const;

    // Answer to every later request of nCommand, until replaced or cleared.
    void SetReply(uint16_t nCommand, const CCorvexSimReply& oReply);
    // Answer to the next request of nCommand only; queued replies go first,
    // in the order queued.
    void QueueReply(uint16_t nCommand, const CCorvexSimReply& oReply);
    // Back to the defaults (return code 0, analog values kept).
    void ClearReplies();

    class CState;

private:
    int32_t m_nDeviceType;
    std::shared_ptr<CState> m_poState;
};
