// Gateway client of the digital input/output panel: the analog/digital
// client that can also speak for another device type, and the names of the
// device types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvexclientad.h"

class CCorvexClientDIOCheck : public CCorvexClientAD
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexClientDIOCheck") {}
        ~CClassTrace() override = default;
    };

    // Device types the client takes and the name table knows.
    static constexpr int32_t FIRST_DEVICE_TYPE = 1;
    static constexpr int32_t LAST_DEVICE_TYPE = 11;
    // Result of an analog read for a type without analog inputs ("Corvex command failed").
    static constexpr int32_t RESULT_NO_ANALOG = 0xFF;

    // An analog/digital client (device type 7) with the time-out in ms.
    explicit CCorvexClientDIOCheck(int32_t nTimeout);
    ~CCorvexClientDIOCheck() override;
    void SetName(const char* pszName) override;

    // Takes the type only when it is 1 to 11; others leave it unchanged.
    void SetDeviceType(int32_t nDeviceType);
    // The name of the client's type; "unknown device" (translated) when the
    // table lacks it.
    std::string GetDeviceTypeName() const;
    // The analog READ for device type 7; for any other type 255 without a
    // request (and no values).
    int32_t ReadAnalog(std::vector<uint32_t>& oValues);

    // The table's name of a type, null for a type it lacks. The table is
    // filled on first use with the gateway API's names of the types 1 to 11.
    static const char* FindDeviceTypeName(int32_t nDeviceType);

private:
    CClassTrace m_oTrace;
};
