// C function pointer types through which a callback CAN client hands received
// CAN frames and CANopen events to its user (flat interface, scripts).
//
// Notes: data pointers are valid only during the call. Seconds and
// microseconds are the gateway's time stamp (seconds since 01.01.1970 UTC);
// the CANopen events carry none and always pass 0 and 0.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*CANCallback)(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags,
                            int32_t nHandle);
typedef void (*CANCallbackEx)(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags,
                              int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds);
typedef void (*CANopenPDOCallback)(uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData,
                                   int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds);
typedef void (*CANopenSYNCCallback)(uint8_t ReturnCode, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds);
typedef void (*CANopenEMCYCallback)(uint8_t NodeID, uint16_t ErrorCode, uint8_t ErrorRegister,
                                    const uint8_t* pErrorDescription, int32_t nHandle, int32_t nSeconds,
                                    int32_t nMicroseconds);
typedef void (*CANopenGUARDCallback)(uint8_t NodeID, uint8_t Status, int32_t nHandle, int32_t nSeconds,
                                     int32_t nMicroseconds);
typedef void (*CANopenUndefinedCallback)(uint32_t nIdentifier, uint8_t NodeID, uint8_t FunctionCode, uint8_t nLength,
                                         const uint8_t* pData, int32_t nHandle, int32_t nSeconds,
                                         int32_t nMicroseconds);

#ifdef __cplusplus
}
#endif
