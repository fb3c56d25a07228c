// Flat C interface: the CANopen master of a CAN handle (mode, SYNC period,
// NMT, SYNC, TIME, PDO, the SDO transfers) and its indication callbacks.
//
// Notes: the SDO outputs are written only with result 0; the client leaves a
// value the reply did not carry as it was, so they start from the caller's
// values and the caller sees only what the reply carried.
#include "corvexapi.h"
#include "corvexclientcan.h"
#include "corvexclientcandll.h"
#include "flatinterface.h"

namespace
{
// The value behind an optional out pointer, or 0.
template <class T>
T Current(const T* p)
{
    return p != nullptr ? *p : T(0);
}

// Writes only when the result is 0 and the pointer is not null, so a failing call leaves the
// caller's memory exactly as it was; with result 0x30000, for example, nothing is written.
template <class T>
void PutOnSuccess(int32_t nResult, T* p, T oValue)
{
    if (nResult == 0 && p != nullptr)
    {
        *p = oValue;
    }
}

// The SDO transfers: fnTransfer(client, type, value) on the handle's CAN
// client, its two outputs written back only with result 0.
template <class TValue, class F>
int32_t Transfer(int32_t nHandle, uint8_t* pSDOReadType, TValue* pValue, F fnTransfer)
{
    // The call counted in oCall keeps the client alive from the lookup until Transfer returns, so
    // fnTransfer can run after the device table's lock has been released.
    CClientCall<CCorvexClientCAN> oCall;
    int32_t nResult = FindCANClient(nHandle, oCall);
    if (nResult != 0)
    {
        return nResult;
    }
    // Both outputs are read before the transfer and handed to fnTransfer by reference; each lambda
    // below passes them on to the client's SDO method as its type and value arguments.
    uint8_t nType = Current(pSDOReadType);
    TValue nValue = Current(pValue);
    // Get() cannot be null here, because FindClientOfKind returns 0 only when oCall holds a
    // client.
    nResult = fnTransfer(*oCall.Get(), nType, nValue);
    // The two outputs are written back separately, so a null pointer skips only its own output.
    PutOnSuccess(nResult, pSDOReadType, nType);
    PutOnSuccess(nResult, pValue, nValue);
    return nResult;
}
}  // namespace

extern "C" {

int32_t CANopenSetCallbacks(int32_t nHandle, CANopenPDOCallback pfnPDO, CANopenSYNCCallback pfnSYNC,
                            CANopenEMCYCallback pfnEMCY, CANopenGUARDCallback pfnGUARD,
                            CANopenUndefinedCallback pfnUndefined)
{
    // The callbacks need the client kind this interface opens; a client that is not a
    // CCorvexClientCANDll gives 0x910000 and no callback is changed.
    CClientCall<CCorvexClientCANDll> oCall;
    const int32_t nResult = FindCANDllClient(nHandle, oCall);
    if (nResult == 0)
    {
        oCall->SetCANopenCallbacks(pfnPDO, pfnSYNC, pfnEMCY, pfnGUARD, pfnUndefined);
    }
    return nResult;
}

int32_t CANopenSetConfig(int32_t nHandle, uint8_t nMode)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    // The mode is passed on unchanged, and the result is the client's own answer.
    return nResult != 0 ? nResult : oCall->SetCANopenConfig(nMode);
}

int32_t CANopenGetConfig(int32_t nHandle, uint8_t* pnMode)
{
    CClientCall<CCorvexClientCAN> oCall;
    int32_t nResult = FindCANClient(nHandle, oCall);
    if (nResult != 0)
    {
        return nResult;
    }
    // nMode starts at 0, but the caller sees it only when the result is 0.
    uint8_t nMode = 0;
    nResult = oCall->GetCANopenConfig(nMode);
    PutOnSuccess(nResult, pnMode, nMode);
    return nResult;
}

int32_t CANopenSetSYNCMode(int32_t nHandle, uint16_t nPeriodTime)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->SetSYNCMode(nPeriodTime);
}

int32_t CANopenSendNMT(int32_t nHandle, uint8_t NodeID, uint8_t nNMTTyp)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->SendNMT(NodeID, nNMTTyp);
}

int32_t CANopenSendSYNC(int32_t nHandle)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->SendSYNC();
}

int32_t CANopenSendTIME(int32_t nHandle, uint16_t nDay, uint32_t nMs)
{
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->SendTIME(nDay, nMs);
}

int32_t CANopenSendPDO(int32_t nHandle, uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData)
{
    // The parameters are checked before the handle is looked up, so bad input gives 0x920000 even
    // for an unknown handle; pData may be null only for an empty PDO.
    if (nLength > CCorvexClientCANDll::PDO_MAX_DATA || (pData == nullptr && nLength != 0))
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    CClientCall<CCorvexClientCAN> oCall;
    const int32_t nResult = FindCANClient(nHandle, oCall);
    return nResult != 0 ? nResult : oCall->SendPDO(NodeID, PDOTyp, nLength, pData);
}

int32_t CANopenSendSDORead(int32_t nHandle, uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout,
                           uint8_t* pSDOReadType, uint32_t* pSDOReadData)
{
    // The lambda captures by reference and runs only inside this call to Transfer, so the captured
    // parameters stay valid while it is used.
    return Transfer(nHandle, pSDOReadType, pSDOReadData,
                    [&](CCorvexClientCAN& oClient, uint8_t& nType, uint32_t& nData) {
                        return oClient.SDORead(NodeID, nIndex, nSubindex, nTimeout, nType, nData);
                    });
}

int32_t CANopenSendSDOWrite(int32_t nHandle, uint8_t NodeID, uint8_t nSDOWriteTyp, uint16_t nIndex, uint8_t nSubindex,
                            uint16_t nTimeout, uint32_t nSDOWriteData, uint8_t* pSDOReadType,
                            uint32_t* pSDOReadData)
{
    return Transfer(nHandle, pSDOReadType, pSDOReadData,
                    [&](CCorvexClientCAN& oClient, uint8_t& nType, uint32_t& nData) {
                        return oClient.SDOWrite(NodeID, nSDOWriteTyp, nIndex, nSubindex, nTimeout, nSDOWriteData,
                                                nType, nData);
                    });
}

int32_t CANopenSendSDOReadBlock(int32_t nHandle, uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex,
                                uint16_t nTimeout, uint16_t nBufferSize, uint8_t* pSDOReadType, uint16_t* pnLength,
                                uint8_t* pBuffer)
{
    // The length output is 16-bit, so Transfer runs with TValue uint16_t here, and the caller's
    // *pnLength is the starting length.
    return Transfer(nHandle, pSDOReadType, pnLength,
                    [&](CCorvexClientCAN& oClient, uint8_t& nType, uint16_t& nLength) {
                        // A null pBuffer turns the size into 0, so the client is never given room
                        // in a missing buffer; with pBuffer null and nBufferSize 100, the size
                        // passed is 0.
                        return oClient.SDOReadBlock(NodeID, nIndex, nSubindex, nTimeout,
                                                    pBuffer != nullptr ? nBufferSize : 0, nType, nLength, pBuffer);
                    });
}

int32_t CANopenSendSDOWriteBlock(int32_t nHandle, uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex,
                                 uint16_t nTimeout, uint16_t nLength, const uint8_t* pData, uint8_t* pSDOReadType,
                                 uint32_t* pSDOReadData)
{
    // As in CANopenSendPDO, a null pData is allowed only with length 0, and this check comes
    // before the handle lookup.
    if (pData == nullptr && nLength != 0)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    return Transfer(nHandle, pSDOReadType, pSDOReadData,
                    [&](CCorvexClientCAN& oClient, uint8_t& nType, uint32_t& nData) {
                        return oClient.SDOWriteBlock(NodeID, nIndex, nSubindex, nTimeout, nLength, pData, nType,
                                                     nData);
                    });
}

}  // extern "C"
