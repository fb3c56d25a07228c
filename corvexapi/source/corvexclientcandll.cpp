// Callback CAN client: decoding of the data and CANopen indications and the
// calls of the installed callbacks.
#include "corvexclientcandll.h"

#include <algorithm>
#include <cstring>

#include "ludtracesite.h"
#include "wirebytes.h"

using namespace WireBytes;

namespace
{
// Handed to callbacks for zero data bytes, so that no pointer ever points at
// (or past) the end of the received payload.
const uint8_t kNoData[1] = {0};
}  // namespace

// The handle is atomic because SetHandle may change it while the read thread passes it to
// callbacks.
CCorvexClientCANDll::CCorvexClientCANDll(int32_t nHandle, int32_t nTimeout)
    : CCorvexClientCAN(nTimeout), m_nHandle(nHandle)
{
}

CCorvexClientCANDll::~CCorvexClientCANDll()
{
    // Clearing first means indications that still arrive during the shutdown find null pointers
    // and call nothing.
    ClearCallbacks();
    // The read thread must not reach OnIndication of a part already gone.
    GetTCPIPConnection().Shutdown();
}

void CCorvexClientCANDll::BeginShutdown()
{
    // Callbacks are cleared before the base starts ending the connection, so no new callback
    // begins once shutdown is under way.
    ClearCallbacks();
    CCorvexClientCAN::BeginShutdown();
}

void CCorvexClientCANDll::ClearCallbacks()
{
    // Each store is separate, so an indication handled between them may still reach a callback
    // cleared a moment later.
    m_pfnData.store(nullptr);
    m_pfnDataEx.store(nullptr);
    m_pfnPDO.store(nullptr);
    m_pfnSYNC.store(nullptr);
    m_pfnEMCY.store(nullptr);
    m_pfnGUARD.store(nullptr);
    m_pfnUndefined.store(nullptr);
}

void CCorvexClientCANDll::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    CCorvexClientCAN::SetName(pszName);
}

void CCorvexClientCANDll::SetDataCallback(CANCallback pfnData)
{
    // Installed before the other is removed: a frame in between still gets
    // exactly one callback (the plain one is looked at first).
    m_pfnData.store(pfnData);
    m_pfnDataEx.store(nullptr);
}

void CCorvexClientCANDll::SetDataCallbackEx(CANCallbackEx pfnDataEx)
{
    // Same order as SetDataCallback. Because OnData checks the plain callback first, a frame
    // arriving between the two stores goes to the old plain callback only.
    m_pfnDataEx.store(pfnDataEx);
    m_pfnData.store(nullptr);
}

void CCorvexClientCANDll::SetCANopenCallbacks(CANopenPDOCallback pfnPDO, CANopenSYNCCallback pfnSYNC,
                                              CANopenEMCYCallback pfnEMCY, CANopenGUARDCallback pfnGUARD,
                                              CANopenUndefinedCallback pfnUndefined)
{
    // The five stores are independent, so one indication may see a mix of old and new callbacks.
    m_pfnPDO.store(pfnPDO);
    m_pfnSYNC.store(pfnSYNC);
    m_pfnEMCY.store(pfnEMCY);
    m_pfnGUARD.store(pfnGUARD);
    m_pfnUndefined.store(pfnUndefined);
}

int32_t CCorvexClientCANDll::SplitTimestamp(int32_t nFlags, const uint8_t* pData, int32_t nLength,
                                            int32_t& nSeconds, int32_t& nMicroseconds)
{
    if ((nFlags & CCANFrame::FLAG_TIMESTAMP) != 0)
    {
        // With the stamp flag, the stamp occupies the last TIMESTAMP_SIZE bytes. For example,
        // nLength 12 gives nRest 4: seconds come from bytes 4-7, microseconds from bytes 8-11, and
        // 4 is returned. nLength 5 gives -3, leaves the time untouched, and DecodeDataIndication
        // then rejects the frame.
        const int32_t nRest = nLength - static_cast<int32_t>(CCANFrame::TIMESTAMP_SIZE);
        if (nRest >= 0)
        {
            nSeconds = static_cast<int32_t>(GetU32(pData + nRest));
            nMicroseconds = static_cast<int32_t>(GetU32(pData + nRest + 4));
        }
        return nRest;
    }
    nSeconds = 0;
    nMicroseconds = 0;
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "CAN Message has no timestamp." << LUD_FILE_LINE);
    return nLength;
}

// Only the six handled command words reach a decoder; any other indication is ignored.
bool CCorvexClientCANDll::OnIndication(CGatewayTelegram* poTelegram)
{
    const std::string& strPayload = poTelegram->GetPayload();
    switch (poTelegram->GetCommand())
    {
        case CAN_WRITE:
            OnData(strPayload);
            break;
        case CANOPEN_SYNC:
            OnSYNC(strPayload);
            break;
        case CANOPEN_EMCY:
            OnEMCY(strPayload);
            break;
        case CANOPEN_PDO:
            OnPDO(strPayload);
            break;
        case CANOPEN_GUARD:
            OnGUARD(strPayload);
            break;
        case CANOPEN_UNDEFINED:
            OnUndefined(strPayload);
            break;
        default:
            break;
    }
    return false;
}

bool CCorvexClientCANDll::DecodeDataIndication(const std::string& strPayload, SDataIndication& oIndication)
{
    // Fewer than 5 bytes cannot hold the 4-byte identifier and the flags byte.
    if (strPayload.size() < DATA_HEADER_SIZE)
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR, "Invalid CAN-Telegram received.");
        return false;
    }
    const uint8_t* pPayload = Bytes(strPayload);
    oIndication.m_nIdentifier = GetU32(pPayload);
    oIndication.m_nFlags = pPayload[4];
    // A payload is at most 65530 bytes: the length fits.
    oIndication.m_nLength = SplitTimestamp(oIndication.m_nFlags, pPayload + DATA_HEADER_SIZE,
                                           static_cast<int32_t>(strPayload.size() - DATA_HEADER_SIZE),
                                           oIndication.m_nSeconds, oIndication.m_nMicroseconds);
    // Rejects a stamp flag without room for the stamp (negative length) and data longer than a CAN
    // frame holds. For example, with the flag, a 21-byte payload gives length 8, while an 8-byte
    // payload gives -5 and is dropped.
    if (oIndication.m_nLength < 0 || oIndication.m_nLength > CCANFrame::MAX_DATA)
    {
        LUD_TRACE(m_oTrace, CLudTrace::ERROR, "Invalid CAN-Telegram received.");
        return false;
    }
    // Zero data bytes point at kNoData instead of the end of the payload.
    oIndication.m_pData = oIndication.m_nLength > 0 ? pPayload + DATA_HEADER_SIZE : kNoData;
    return true;
}

void CCorvexClientCANDll::OnData(const std::string& strPayload)
{
    SDataIndication oIndication;
    if (!DecodeDataIndication(strPayload, oIndication))
    {
        return;
    }
    // The handle is read once so that whichever callback runs gets this value.
    const int32_t nHandle = m_nHandle.load();
    // The plain callback wins when both are set, and only the timed one receives the time stamp.
    // With neither set, the frame is decoded and then dropped.
    if (const CANCallback pfnData = m_pfnData.load())
    {
        pfnData(oIndication.m_nIdentifier, oIndication.m_pData, oIndication.m_nLength, oIndication.m_nFlags, nHandle);
    }
    else if (const CANCallbackEx pfnDataEx = m_pfnDataEx.load())
    {
        pfnDataEx(oIndication.m_nIdentifier, oIndication.m_pData, oIndication.m_nLength, oIndication.m_nFlags,
                  nHandle, oIndication.m_nSeconds, oIndication.m_nMicroseconds);
    }
}

void CCorvexClientCANDll::OnSYNC(const std::string& strPayload)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "SYNC Indication." << LUD_FILE_LINE);
    if (strPayload.size() < SYNC_SIZE)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
                  "SYNC Indication of " << strPayload.size() << " bytes is too short, dropped." << LUD_FILE_LINE);
        return;
    }
    if (const CANopenSYNCCallback pfnSYNC = m_pfnSYNC.load())
    {
        // Passes byte 0 and the handle, with 0 and 0 in place of a time stamp.
        pfnSYNC(GetU8(strPayload, 0), m_nHandle.load(), 0, 0);
    }
}

void CCorvexClientCANDll::OnEMCY(const std::string& strPayload)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "EMCY Indication." << LUD_FILE_LINE);
    if (strPayload.size() < EMCY_SIZE)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
                  "EMCY Indication of " << strPayload.size() << " bytes is too short, dropped." << LUD_FILE_LINE);
        return;
    }
    if (const CANopenEMCYCallback pfnEMCY = m_pfnEMCY.load())
    {
        uint8_t acDescription[EMCY_DESCRIPTION_SIZE];
        // EMCY layout: byte 0, a 16-bit value at bytes 1-2, byte 3, and the description at bytes
        // 4-8. EMCY_SIZE of 9 guarantees all five description bytes are present. Copying them
        // gives the callback its own fixed-size buffer.
        std::memcpy(acDescription, strPayload.data() + 4, sizeof(acDescription));
        pfnEMCY(GetU8(strPayload, 0), GetU16(strPayload, 1), GetU8(strPayload, 3), acDescription, m_nHandle.load(),
                0, 0);
    }
}

void CCorvexClientCANDll::OnPDO(const std::string& strPayload)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "PDO Indication." << LUD_FILE_LINE);
    // The size is checked first so the subtraction cannot underflow. Then the declared length in
    // byte 2 must fit in the rest of the payload. For example, 6 bytes declaring length 4 leave
    // only 3, so the indication is dropped.
    if (strPayload.size() < PDO_HEADER_SIZE || strPayload.size() - PDO_HEADER_SIZE < GetU8(strPayload, 2))
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
                  "PDO Indication of " << strPayload.size() << " bytes is too short, dropped." << LUD_FILE_LINE);
        return;
    }
    if (const CANopenPDOCallback pfnPDO = m_pfnPDO.load())
    {
        const size_t nPresent = strPayload.size() - PDO_HEADER_SIZE;
        // Clamped to the declared length, the bytes present and PDO_MAX_DATA. For example, a
        // 15-byte payload declaring 12 passes 8 bytes.
        const uint8_t nLength =
            static_cast<uint8_t>(std::min<size_t>({GetU8(strPayload, 2), nPresent, PDO_MAX_DATA}));
        const uint8_t* pData = nLength > 0 ? Bytes(strPayload) + PDO_HEADER_SIZE : kNoData;
        pfnPDO(GetU8(strPayload, 0), GetU8(strPayload, 1), nLength, pData, m_nHandle.load(), 0, 0);
    }
}

void CCorvexClientCANDll::OnGUARD(const std::string& strPayload)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "GUARD Indication." << LUD_FILE_LINE);
    if (strPayload.size() < GUARD_SIZE)
    {
        LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
                  "GUARD Indication of " << strPayload.size() << " bytes is too short, dropped." << LUD_FILE_LINE);
        return;
    }
    if (const CANopenGUARDCallback pfnGUARD = m_pfnGUARD.load())
    {
        // Passes bytes 0 and 1 with the handle, with 0 and 0 in place of a time stamp.
        pfnGUARD(GetU8(strPayload, 0), GetU8(strPayload, 1), m_nHandle.load(), 0, 0);
    }
}

void CCorvexClientCANDll::OnUndefined(const std::string& strPayload)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "UNDEFINED Indication." << LUD_FILE_LINE);
    SDataIndication oIndication;
    // Decoded like a data indication, with the same rejections, even when no callback is
    // installed.
    if (!DecodeDataIndication(strPayload, oIndication))
    {
        return;
    }
    if (const CANopenUndefinedCallback pfnUndefined = m_pfnUndefined.load())
    {
        const uint8_t* pPayload = Bytes(strPayload);
        // The second and third arguments are payload bytes 0 and 1, which are also the first two
        // bytes of the identifier decoded above.
        pfnUndefined(oIndication.m_nIdentifier, pPayload[0], pPayload[1], static_cast<uint8_t>(oIndication.m_nLength),
                     oIndication.m_pData, m_nHandle.load(), oIndication.m_nSeconds, oIndication.m_nMicroseconds);
    }
}
