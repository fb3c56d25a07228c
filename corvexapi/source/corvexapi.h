/* Flat C interface of the gateway client API: CAN gateway ports addressed by
 * device handle, for programs in any language. The same functions are built
 * into the static API library and into libcorvexapi.so, which exports these
 * functions and nothing else. Compiles as C and as C++.
 *
 * Notes:
 * - Every function taking a handle answers 0x900000 for an unknown handle and
 *   0x910000 when the handle's client is not of the kind it needs (the
 *   callback setters need a handle opened here; the other CAN and CANopen
 *   functions any CAN client).
 * - Flags given as numbers are on only when they equal 1.
 * - Out pointers may be null where the text says so; a null input array, or a
 *   length beyond what a CAN frame or the gateway carries, gives 0x920000.
 * - Callbacks run in the connection's receiving thread; a callback must not
 *   close its own handle.
 */
#ifndef CORVEXAPI_H
#define CORVEXAPI_H

#include <stdint.h>

#include "cancallbacks.h"

#ifdef __cplusplus
#include "canfilterentry.h"
#include "deviceinfo.h"
extern "C" {
#else
/* One pair of the gateway's acceptance filter table (8 pairs: 4 mask
 * filters (mask, value), then 4 range filters (from, till)). */
typedef struct CCANFilterEntry
{
    uint32_t m_nFirst;
    uint32_t m_nSecond;
} CCANFilterEntry;

/* The 20-byte answer to INFO. */
typedef struct CDeviceInfo
{
    uint32_t SWVersion; /* major << 16 | minor << 8 | build */
    uint32_t HWVersion;
    uint8_t Serial[4];
    uint8_t MAC[6];
    uint8_t DeviceID;
    uint8_t SWDerivateID;
} CDeviceInfo;
#endif

/* Opens a TCP connection to CAN port nPortIndex (0..3: port 5001 + 100 x
 * index) of the gateway at pszAddress under a new handle, then OPEN and
 * SET_CONFIG(ConfirmData, Monitor). nTimeout (ms) bounds the connect, each
 * confirmation and each send: a telegram the gateway does not take within it
 * gives 0x40000 and closes the connection, so that later calls give 0x30000.
 * *pnHandle is -1 when no connection could be made; a failing OPEN leaves the
 * handle open. */
int32_t CANOpenDevice(int32_t* pnHandle, int32_t ConfirmData, int32_t Monitor, int32_t nPortIndex,
                      const char* pszAddress, int32_t nTimeout);
/* As CANOpenDevice; nSocketType 1 TCP, 2 UDP. */
int32_t CANOpenDeviceEx(int32_t* pnHandle, int32_t ConfirmData, int32_t Monitor, int32_t nPortIndex,
                        const char* pszAddress, int32_t nTimeout, int32_t nSocketType);
/* Clears the handle's callbacks (none starts any more; one already under way
 * runs to its end; frames still waiting for them are passed over), then
 * CLOSE (its result is not reported), then the handle is removed. In a
 * callback of the same handle: 0x50000, and nothing changes. */
int32_t CANCloseDevice(int32_t nHandle);
/* Restarts the gateway at pszAddress over a connection of its own to port 5001. */
int32_t CANRestartDevice(const char* pszAddress, int32_t nTimeout);

int32_t CANGetFilter(int32_t nHandle, CCANFilterEntry* paFilter /* 8 pairs */);
int32_t CANSetFilter(int32_t nHandle, const CCANFilterEntry* paFilter /* 8 pairs */);
int32_t CANSetGlobals(int32_t nHandle, uint32_t Baudrate, uint8_t Mode, int32_t Terminated, int32_t HighSpeed,
                      int32_t TimestampOn);
/* Every output is written whatever the result (0 and 0/1 flags on failure);
 * null outputs are skipped. */
int32_t CANGetGlobals(int32_t nHandle, uint32_t* pBaudrate, uint8_t* pMode, int32_t* pTerminated,
                      int32_t* pHighSpeed, int32_t* pTimestampOn);
int32_t CANSetTime(int32_t nHandle, uint32_t nSeconds, uint32_t nMicroseconds);
/* Seconds and microseconds are written only with result 0. */
int32_t CANGetTime(int32_t nHandle, uint8_t* pFlag, uint32_t* pnSeconds, uint32_t* pnMicroseconds);
/* The scalar outputs are written only with result 0; array element i only
 * below its capacity and within the reply. */
int32_t CANGetPowerSupply(int32_t nHandle, uint8_t nSupplyCapacity, uint8_t* pnSupplyCount, uint8_t nRelayCapacity,
                          uint8_t* pnRelayCount, uint8_t nFanCapacity, uint8_t* pnFanCount, int16_t* pnTemperature,
                          int16_t* pnOutputVoltage, int16_t* pnOutputCurrent, uint8_t* pbPortRelay,
                          uint16_t* paSupplies, uint8_t* paRelays, uint16_t* paFans1, uint16_t* paFans2);
int32_t CANSetPowerRelay(int32_t nHandle, uint8_t nValue);
int32_t CANSetPowerActiveSupplies(int32_t nHandle, uint32_t nBitmask);
/* 1 disconnected, 2 connecting, 3 connected, 4 disconnecting, 5 not initialised. */
int32_t CANGetConnectState(int32_t nHandle);
/* Keep-alive every half nAliveTime seconds; 0 stops it. */
int32_t CANStartAlive(int32_t nHandle, uint32_t nAliveTime);
/* nLength 0..8; flags: 1 extended identifier, 2 remote frame. */
int32_t CANWrite(int32_t nHandle, uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags);
/* As CANWrite; the outputs (may be null) get the frame's time stamp. */
int32_t CANWriteEx(int32_t nHandle, uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags,
                   int32_t* pnSeconds, int32_t* pnMicroseconds);
/* Installs the data callback without time (null removes it) and removes the timed one. */
int32_t CANSetCallback(int32_t nHandle, CANCallback pfnCallback);
/* Installs the data callback with time (null removes it) and removes the other one. */
int32_t CANSetCallbackEx(int32_t nHandle, CANCallbackEx pfnCallback);
int32_t CANReadDigital(int32_t nHandle, uint32_t* pnInputBits, uint32_t* pnOutputBits);
int32_t CANWriteDigital(int32_t nHandle, uint32_t nOutputBits);
/* The text of a result code, cut to nLength - 1 characters and terminated;
 * returns the characters copied plus 1, or 0 for a null buffer or a length
 * of 0 or less. */
int32_t CANErrorMessage(int32_t nCode, char* pszBuffer, int32_t nLength);
/* Null gives 0x920000; otherwise the record is zeroed and filled by INFO. */
int32_t CANDeviceInfo(int32_t nHandle, CDeviceInfo* poDeviceInfo);
/* The gateway's status text, cut and terminated as CANErrorMessage (nothing
 * is written for a null buffer or a length of 0 or less); returns the
 * characters copied plus 1 (1 for an unknown handle), not whether the request
 * succeeded. */
int32_t CANDeviceStatus(int32_t nHandle, char* pszBuffer, int32_t nLength);

/* All five at once; null removes one. */
int32_t CANopenSetCallbacks(int32_t nHandle, CANopenPDOCallback pfnPDO, CANopenSYNCCallback pfnSYNC,
                            CANopenEMCYCallback pfnEMCY, CANopenGUARDCallback pfnGUARD,
                            CANopenUndefinedCallback pfnUndefined);
int32_t CANopenSetConfig(int32_t nHandle, uint8_t nMode);
/* The mode is written only with result 0. */
int32_t CANopenGetConfig(int32_t nHandle, uint8_t* pnMode);
int32_t CANopenSetSYNCMode(int32_t nHandle, uint16_t nPeriodTime);
int32_t CANopenSendNMT(int32_t nHandle, uint8_t NodeID, uint8_t nNMTTyp);
int32_t CANopenSendSYNC(int32_t nHandle);
int32_t CANopenSendTIME(int32_t nHandle, uint16_t nDay, uint32_t nMs);
/* nLength 0..8. */
int32_t CANopenSendPDO(int32_t nHandle, uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData);
/* The SDO functions wait twice nTimeout (ms) for the gateway; their outputs
 * (may be null) are written only with result 0 and only as far as the reply
 * carried them. */
int32_t CANopenSendSDORead(int32_t nHandle, uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout,
                           uint8_t* pSDOReadType, uint32_t* pSDOReadData);
int32_t CANopenSendSDOWrite(int32_t nHandle, uint8_t NodeID, uint8_t nSDOWriteTyp, uint16_t nIndex, uint8_t nSubindex,
                            uint16_t nTimeout, uint32_t nSDOWriteData, uint8_t* pSDOReadType,
                            uint32_t* pSDOReadData);
/* Reads at most nBufferSize bytes into pBuffer (null: size 0). */
int32_t CANopenSendSDOReadBlock(int32_t nHandle, uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex,
                                uint16_t nTimeout, uint16_t nBufferSize, uint8_t* pSDOReadType, uint16_t* pnLength,
                                uint8_t* pBuffer);
/* nLength 0..65524 bytes from pData. */
int32_t CANopenSendSDOWriteBlock(int32_t nHandle, uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex,
                                 uint16_t nTimeout, uint16_t nLength, const uint8_t* pData, uint8_t* pSDOReadType,
                                 uint32_t* pSDOReadData);

/* Starts a daily-file trace server in the program's directory, configured
 * from its Trace.ini, unless the process already has one; stops one started
 * before. */
void CANTraceStart(void);
/* Stops the trace server CANTraceStart made. */
void CANTraceStop(void);

#ifdef __cplusplus
}
#endif

#endif /* CORVEXAPI_H */
