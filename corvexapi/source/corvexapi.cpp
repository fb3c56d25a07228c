// Flat C interface: opening, closing and restarting CAN gateway ports by
// handle, and the CAN commands of an open handle.
//
// Notes:
// - A client found in the device table is used after the table's lock is
//   released, as a call counted inside it (CClientCall) for the whole
//   function: closing a handle while another thread is inside a call on it
//   ends that call (the connection goes; it returns 0x30000 or its own
//   failure) and deletes the client only once the call has left it.
// - A callback closing its own handle gets 0x50000 and nothing happens;
//   a request that waits for an answer on the callback's own handle gets
//   0x50000 too (the client refuses it), and nothing is sent.
// - Texts go into the caller's buffer cut to fit with their terminating zero.
// - Out pointers that are null are skipped; input arrays that are null give
//   0x920000, and so does a CAN frame longer than 8 bytes.
#include <sys/time.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "corvexapi.h"
#include "corvexclientcan.h"
#include "corvexclientcandll.h"
#include "devicemanager.h"
#include "flatinterface.h"

static_assert(sizeof(CCANFilterEntry) == 8 && offsetof(CCANFilterEntry, m_nSecond) == 4,
              "filter pairs are two 32-bit words in C too");
static_assert(sizeof(CDeviceInfo) == CDeviceInfo::SIZE && offsetof(CDeviceInfo, MAC) == 12 &&
                  offsetof(CDeviceInfo, SWDerivateID) == 19,
              "the device record has the layout of the C header");

namespace
{
// Port index 0 of a CAN gateway: port 5001.
constexpr int32_t RESTART_PORT_INDEX = 0;

template <class T>
void Put(T* p, T oValue)
{
    if (p != nullptr)
    {
        *p = oValue;
    }
}

// Copies text into a buffer of nLength bytes, cut to nLength - 1 characters
// and terminated; the characters copied plus 1, or 0 when nothing can be written.
int32_t CopyText(const std::string& strText, char* pszBuffer, int32_t nLength)
{
    if (pszBuffer == nullptr || nLength <= 0)
    {
        return 0;
    }
    const size_t nCopied = std::min(strText.size(), size_t(nLength) - 1);
    std::memcpy(pszBuffer, strText.data(), nCopied);
    pszBuffer[nCopied] = '\0';
    return static_cast<int32_t>(nCopied) + 1;
}

int32_t OpenCANDevice(int32_t* pnHandle, int32_t ConfirmData, int32_t Monitor, int32_t nPortIndex,
                      const char* pszAddress, int32_t nTimeout, int32_t nSocketType)
{
    if (pnHandle == nullptr || pszAddress == nullptr ||
        (nSocketType != CLudTCPIPBase::SOCKET_TCP && nSocketType != CLudTCPIPBase::SOCKET_UDP))
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    int32_t nResult = OpenDevice(*pnHandle, pszAddress, nTimeout, CCorvexClient::DEVICE_CAN, nPortIndex,
                                 static_cast<CLudTCPIPBase::ESocketType>(nSocketType));
    if (nResult != 0)
    {
        return nResult;
    }
    CClientCall<CCorvexClientCAN> oCall;
    nResult = FindCANClient(*pnHandle, oCall);
    if (nResult != 0)
    {
        return nResult;
    }
    return oCall->OpenAndConfigure(ConfirmData == 1 ? 1 : 0, Monitor == 1 ? 1 : 0);
}

// The handle's client as a TClient, when fnAccept takes it too; else 0x910000.
template <class TClient, class FAccept>
int32_t FindClientOfKind(int32_t nHandle, CClientCall<TClient>& oCall, FAccept fnAccept)
{
    oCall.Leave();
    CClientCall<CCorvexClient> oAny;
    const int32_t nResult = FindClient(nHandle, oAny);
    if (nResult != 0)
    {
        return nResult;
    }
    // oAny's call keeps the client until oCall's is in.
    oCall.Enter(fnAccept(*oAny.Get()) ? dynamic_cast<TClient*>(oAny.Get()) : nullptr);
    return oCall.Get() != nullptr ? 0 : CORVEX_ERROR_WRONG_DEVICE_TYPE;
}

int32_t Write(int32_t nHandle, uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags,
              int32_t* pnSeconds, int32_t* pnMicroseconds)
{
    if (nLength < 0 || nLength > CCANFrame::MAX_DATA || (pData == nullptr && nLength != 0))
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    if (nResult != 0)
    {
        return nResult;
    }
    return oCall->Write(nIdentifier, pData, static_cast<uint32_t>(nLength), nFlags, pnSeconds, pnMicroseconds);
}
}  // namespace

int32_t FindClient(int32_t nHandle, CClientCall<CCorvexClient>& oCall)
{
    return EnterDeviceCall(nHandle, oCall) ? 0 : CORVEX_ERROR_INVALID_HANDLE;
}

int32_t FindCANClient(int32_t nHandle, CClientCall<CCorvexClientCAN>& oCall)
{
    return FindClientOfKind(nHandle, oCall, [](CCorvexClient& oClient) {
        return oClient.GetDeviceType() == CCorvexClient::DEVICE_CAN;
    });
}

int32_t FindCANDllClient(int32_t nHandle, CClientCall<CCorvexClientCANDll>& oCall)
{
    return FindClientOfKind(nHandle, oCall, [](CCorvexClient&) { return true; });
}

extern "C" {

int32_t CANOpenDevice(int32_t* pnHandle, int32_t ConfirmData, int32_t Monitor, int32_t nPortIndex,
                      const char* pszAddress, int32_t nTimeout)
{
    return OpenCANDevice(pnHandle, ConfirmData, Monitor, nPortIndex, pszAddress, nTimeout,
                         CLudTCPIPBase::SOCKET_TCP);
}

int32_t CANOpenDeviceEx(int32_t* pnHandle, int32_t ConfirmData, int32_t Monitor, int32_t nPortIndex,
                        const char* pszAddress, int32_t nTimeout, int32_t nSocketType)
{
    return OpenCANDevice(pnHandle, ConfirmData, Monitor, nPortIndex, pszAddress, nTimeout, nSocketType);
}

int32_t CANCloseDevice(int32_t nHandle)
{
    {
        // Out again before CloseDevice, which waits until no call is inside.
        CClientCall<CCorvexClient> oCall;
        if (FindClient(nHandle, oCall) == 0)
        {
            if (oCall->GetTCPIPConnection().IsReadThread())
            {
                // From the handle's own callback: nothing is sent or closed.
                return CORVEX_ERROR_NOT_ALLOWED_NOW;
            }
            // No callback of the handle starts from here on (one whose start
            // is under way still runs). CLOSE's answer comes behind the frames
            // the gateway sent before it, which are then passed over at once,
            // however far behind the callbacks were.
            oCall->ClearCallbacks();
            // In a read thread, CLOSE's answer may need another read thread
            // that is held up (in a callback closing this caller's handle,
            // say); the close's result never depended on the answer.
            if (CLudTCPIPBase::GetReadingConnection() != nullptr)
            {
                oCall->CloseNoWait();
            }
            else
            {
                oCall->Close();
            }
        }
    }
    return CloseDevice(nHandle);
}

int32_t CANRestartDevice(const char* pszAddress, int32_t nTimeout)
{
    if (pszAddress == nullptr)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    int32_t nHandle = DEVICE_HANDLE_NONE;
    int32_t nResult =
        OpenDevice(nHandle, pszAddress, nTimeout, CCorvexClient::DEVICE_CAN, RESTART_PORT_INDEX);
    if (nResult != 0)
    {
        return nResult;
    }
    {
        CClientCall<CCorvexClient> oCall;
        nResult = FindClient(nHandle, oCall);
        if (nResult == 0)
        {
            nResult = oCall->Restart();
        }
    }
    // The connection served only this command.
    CloseDevice(nHandle);
    return nResult;
}

int32_t CANGetFilter(int32_t nHandle, CCANFilterEntry* paFilter)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->GetFilter(paFilter);
}

int32_t CANSetFilter(int32_t nHandle, const CCANFilterEntry* paFilter)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->SetFilter(paFilter);
}

int32_t CANSetGlobals(int32_t nHandle, uint32_t Baudrate, uint8_t Mode, int32_t Terminated, int32_t HighSpeed,
                      int32_t TimestampOn)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult
                        : oCall->SetGlobals(Baudrate, Mode, Terminated == 1 ? 1 : 0, HighSpeed == 1 ? 1 : 0,
                                               TimestampOn == 1 ? 1 : 0);
}

int32_t CANGetGlobals(int32_t nHandle, uint32_t* pBaudrate, uint8_t* pMode, int32_t* pTerminated,
                      int32_t* pHighSpeed, int32_t* pTimestampOn)
{
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0, bTerminated = 0, bHighSpeed = 0, bTimestampOn = 0;
    CClientCall<CCorvexClientCAN> oCall;
    int32_t nResult = FindCANClient(nHandle, oCall);
    if (nResult == 0)
    {
        nResult = oCall->GetGlobals(nBaudrate, nMode, bTerminated, bHighSpeed, bTimestampOn);
    }
    Put(pBaudrate, nBaudrate);
    Put(pMode, nMode);
    Put(pTerminated, int32_t(bTerminated != 0 ? 1 : 0));
    Put(pHighSpeed, int32_t(bHighSpeed != 0 ? 1 : 0));
    Put(pTimestampOn, int32_t(bTimestampOn != 0 ? 1 : 0));
    return nResult;
}

int32_t CANSetTime(int32_t nHandle, uint32_t nSeconds, uint32_t nMicroseconds)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    if (nResult != 0)
    {
        return nResult;
    }
    timeval oTime{};
    oTime.tv_sec = static_cast<int32_t>(nSeconds);
    oTime.tv_usec = static_cast<int32_t>(nMicroseconds);
    return oCall->SetTime(oTime);
}

int32_t CANGetTime(int32_t nHandle, uint8_t* pFlag, uint32_t* pnSeconds, uint32_t* pnMicroseconds)
{
    CClientCall<CCorvexClientCAN> oCall;
    int32_t nResult = FindCANClient(nHandle, oCall);
    if (nResult != 0)
    {
        return nResult;
    }
    uint8_t bFlag = pFlag != nullptr ? *pFlag : 0;
    timeval oTime{};
    nResult = oCall->GetTime(bFlag, oTime);
    if (nResult == 0)
    {
        Put(pFlag, bFlag);
        Put(pnSeconds, static_cast<uint32_t>(oTime.tv_sec));
        Put(pnMicroseconds, static_cast<uint32_t>(oTime.tv_usec));
    }
    return nResult;
}

int32_t CANGetPowerSupply(int32_t nHandle, uint8_t nSupplyCapacity, uint8_t* pnSupplyCount, uint8_t nRelayCapacity,
                          uint8_t* pnRelayCount, uint8_t nFanCapacity, uint8_t* pnFanCount, int16_t* pnTemperature,
                          int16_t* pnOutputVoltage, int16_t* pnOutputCurrent, uint8_t* pbPortRelay,
                          uint16_t* paSupplies, uint8_t* paRelays, uint16_t* paFans1, uint16_t* paFans2)
{
    CClientCall<CCorvexClientCAN> oCall;
    int32_t nResult = FindCANClient(nHandle, oCall);
    if (nResult != 0)
    {
        return nResult;
    }
    uint8_t nSupplyCount = 0, nRelayCount = 0, nFanCount = 0, bPortRelay = 0;
    int16_t nTemperature = 0, nOutputVoltage = 0, nOutputCurrent = 0;
    nResult = oCall->GetPowerStatus(nSupplyCapacity, nSupplyCount, nRelayCapacity, nRelayCount, nFanCapacity,
                                       nFanCount, nTemperature, nOutputVoltage, nOutputCurrent, bPortRelay,
                                       paSupplies, paRelays, paFans1, paFans2);
    if (nResult == 0)
    {
        Put(pnSupplyCount, nSupplyCount);
        Put(pnRelayCount, nRelayCount);
        Put(pnFanCount, nFanCount);
        Put(pnTemperature, nTemperature);
        Put(pnOutputVoltage, nOutputVoltage);
        Put(pnOutputCurrent, nOutputCurrent);
        Put(pbPortRelay, bPortRelay);
    }
    return nResult;
}

int32_t CANSetPowerRelay(int32_t nHandle, uint8_t nValue)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->SetPowerRelay(nValue);
}

int32_t CANSetPowerActiveSupplies(int32_t nHandle, uint32_t nBitmask)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->SetPowerActiveSupplies(nBitmask);
}

int32_t CANGetConnectState(int32_t nHandle)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->GetConnectState();
}

int32_t CANStartAlive(int32_t nHandle, uint32_t nAliveTime)
{
    // The keep-alive counts in signed seconds.
    if (nAliveTime > uint32_t(INT32_MAX))
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->StartAlive(static_cast<int32_t>(nAliveTime));
}

int32_t CANWrite(int32_t nHandle, uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags)
{
    return Write(nHandle, nIdentifier, pData, nLength, nFlags, nullptr, nullptr);
}

int32_t CANWriteEx(int32_t nHandle, uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags,
                   int32_t* pnSeconds, int32_t* pnMicroseconds)
{
    return Write(nHandle, nIdentifier, pData, nLength, nFlags, pnSeconds, pnMicroseconds);
}

int32_t CANSetCallback(int32_t nHandle, CANCallback pfnCallback)
{
    CClientCall<CCorvexClientCANDll> oCall;
    const int32_t nResult = FindCANDllClient(nHandle, oCall);
    if (nResult == 0)
    {
        oCall->SetDataCallback(pfnCallback);
    }
    return nResult;
}

int32_t CANSetCallbackEx(int32_t nHandle, CANCallbackEx pfnCallback)
{
    CClientCall<CCorvexClientCANDll> oCall;
    const int32_t nResult = FindCANDllClient(nHandle, oCall);
    if (nResult == 0)
    {
        oCall->SetDataCallbackEx(pfnCallback);
    }
    return nResult;
}

int32_t CANReadDigital(int32_t nHandle, uint32_t* pnInputBits, uint32_t* pnOutputBits)
{
    CClientCall<CCorvexClientCAN> oCall;
    int32_t nResult = FindCANClient(nHandle, oCall);
    if (nResult != 0)
    {
        return nResult;
    }
    uint32_t nInputBits = pnInputBits != nullptr ? *pnInputBits : 0;
    uint32_t nOutputBits = pnOutputBits != nullptr ? *pnOutputBits : 0;
    nResult = oCall->ReadDigital(nInputBits, nOutputBits);
    Put(pnInputBits, nInputBits);
    Put(pnOutputBits, nOutputBits);
    return nResult;
}

int32_t CANWriteDigital(int32_t nHandle, uint32_t nOutputBits)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->WriteDigital(nOutputBits);
}

int32_t CANErrorMessage(int32_t nCode, char* pszBuffer, int32_t nLength)
{
    if (pszBuffer == nullptr || nLength <= 0)
    {
        return 0;
    }
    return CopyText(ErrorString(nCode), pszBuffer, nLength);
}

int32_t CANDeviceInfo(int32_t nHandle, CDeviceInfo* poDeviceInfo)
{
    if (poDeviceInfo == nullptr)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    *poDeviceInfo = CDeviceInfo();
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->GetInfo(poDeviceInfo);
}

int32_t CANDeviceStatus(int32_t nHandle, char* pszBuffer, int32_t nLength)
{
    CClientCall<CCorvexClientCAN> oCall;
    if (FindCANClient(nHandle, oCall) != 0)
    {
        return 1;
    }
    std::string strStatus;
    if (oCall->GetStatus(strStatus) != 0)
    {
        strStatus.clear();
        if (pszBuffer != nullptr && nLength > 0)
        {
            std::memset(pszBuffer, 0, size_t(nLength));
        }
    }
    const int32_t nCopied = CopyText(strStatus, pszBuffer, nLength);
    return nCopied > 0 ? nCopied : 1;
}

}  // extern "C"
