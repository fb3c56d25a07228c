// Texts of the client API's result codes and device types.
#pragma once

#include <cstdint>
#include <string>

// Result codes beyond the device's return byte and the TCP layer's results.
constexpr int32_t CORVEX_ERROR_NO_CONFIRMATION = 0x40000;
// The TCP layer's "not allowed in this state" (5 << 16); also a request that
// would wait for an answer, or a close of a handle, in the handle's own read
// thread (its callbacks), which alone could receive that answer.
constexpr int32_t CORVEX_ERROR_NOT_ALLOWED_NOW = 0x50000;
constexpr int32_t CORVEX_ERROR_BAD_CHECK = 0xA0000;
constexpr int32_t CORVEX_ERROR_WRONG_CONFIRMATION = 0xB0000;
constexpr int32_t CORVEX_ERROR_EMPTY_CONFIRMATION = 0xC0000;
constexpr int32_t CORVEX_ERROR_INVALID_HANDLE = 0x900000;
constexpr int32_t CORVEX_ERROR_WRONG_DEVICE_TYPE = 0x910000;
constexpr int32_t CORVEX_ERROR_INVALID_PARAMETER = 0x920000;

// The text of a result code; "Unknown error code: <n>" when none fits.
std::string ErrorString(int32_t nResult);
// "Corvex CAN" and its kin; "Corvex ???" for an unknown type.
std::string DeviceTypeString(int32_t nDeviceType);
