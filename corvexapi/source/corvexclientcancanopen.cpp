// CAN gateway client: the commands of the gateway's CANopen master (mode,
// SYNC period, NMT, SYNC, TIME, PDO and the four SDO transfers).
//
// Notes: the gateway runs the SDO transfer on the bus before it answers, so
// the SDO commands wait twice the SDO time-out given instead of the client's
// time-out.
#include <algorithm>
#include <cstring>
#include <string>

#include "corvexclientcan.h"
#include "ludtracesite.h"
#include "wirebytes.h"

using namespace WireBytes;

namespace
{
// Node, index, subindex and SDO time-out: the head of the SDO requests.
void PutSDOHead(uint8_t* p, uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout)
{
    // Fills the first SDO_HEAD_SIZE bytes at p: node at 0, index at 1-2, subindex at 3, the SDO
    // time-out at 4-5. The caller must provide at least that many bytes.
    p[0] = NodeID;
    PutU16(p + 1, nIndex);
    p[3] = nSubindex;
    PutU16(p + 4, nTimeout);
}

// Must equal the bytes PutSDOHead writes. SDORead and SDOReadBlock size their payload arrays by
// it, and SDOWriteBlock appends its data right after it.
constexpr size_t SDO_HEAD_SIZE = 6;
}  // namespace

void CCorvexClientCAN::ReadSDOValue(const std::string& strPayload, uint8_t& SDOReadType, uint32_t& SDOReadData)
{
    // Reply layout: byte 0 is skipped, byte 1 is the type, and bytes 2 onward are the value,
    // lowest byte first. An output is left untouched when its part is missing. For example, a
    // reply of exactly 2 bytes sets only SDOReadType. A reply {x, 7, 0x34, 0x12} gives type 7 and
    // data 0x1234.
    if (strPayload.size() <= 1)
    {
        return;
    }
    SDOReadType = GetU8(strPayload, 1);
    if (strPayload.size() <= 2)
    {
        return;
    }
    uint32_t nValue = 0;
    // Takes at most four value bytes, so extra reply bytes are ignored and the shift never reaches
    // 32 bits.
    const size_t nBytes = std::min<size_t>(strPayload.size() - 2, 4);
    for (size_t i = 0; i < nBytes; ++i)
    {
        nValue |= uint32_t(GetU8(strPayload, 2 + i)) << (8 * i);
    }
    SDOReadData = nValue;
}

int32_t CCorvexClientCAN::SetCANopenConfig(uint8_t nMode)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_SET_CONFIG requested to " << GetAddressText() << ", CANOpenModus=" << unsigned(nMode));
    // The payload is the single mode byte. The result comes straight from RunRequest, and the
    // confirmation is not looked at.
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CANOPEN_SET_CONFIG, &nMode, 1, poConfirmation);
}

int32_t CCorvexClientCAN::GetCANopenConfig(uint8_t& nMode)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "CANOPEN_GET_CONFIG requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CANOPEN_GET_CONFIG, nullptr, 0, poConfirmation);
    if (nResult == 0)
    {
        const std::string& strReply = poConfirmation->GetPayload();
        // On success a reply of one byte or less sets the mode to 0 instead of leaving the
        // caller's value. On failure the mode is untouched.
        nMode = strReply.size() > 1 ? GetU8(strReply, 1) : 0;
    }
    return nResult;
}

int32_t CCorvexClientCAN::SetSYNCMode(uint16_t nPeriodTime)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_SYNC_MODE requested to " << GetAddressText() << ", PeriodTime=" << nPeriodTime);
    // The period goes out as two bytes written by PutU16.
    uint8_t aPayload[2];
    PutU16(aPayload, nPeriodTime);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CANOPEN_SYNC_MODE, aPayload, sizeof(aPayload), poConfirmation);
}

int32_t CCorvexClientCAN::SendNMT(uint8_t NodeID, uint8_t nNMTTyp)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_NMT requested to " << GetAddressText() << ", NodeID=" << unsigned(NodeID)
                                          << ", NMTTyp=" << unsigned(nNMTTyp));
    const uint8_t aPayload[2] = {NodeID, nNMTTyp};
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CANOPEN_NMT, aPayload, sizeof(aPayload), poConfirmation);
}

int32_t CCorvexClientCAN::SendSYNC()
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "CANOPEN_SYNC requested to " << GetAddressText());
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CANOPEN_SYNC, nullptr, 0, poConfirmation);
}

int32_t CCorvexClientCAN::SendTIME(uint16_t nDay, uint32_t nMs)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_TIME requested to " << GetAddressText() << ", Day=" << nDay << ", Ms=" << nMs);
    // Day at bytes 0-1, milliseconds at bytes 2-5.
    uint8_t aPayload[6];
    PutU16(aPayload, nDay);
    PutU32(aPayload + 2, nMs);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CANOPEN_TIME, aPayload, sizeof(aPayload), poConfirmation);
}

int32_t CCorvexClientCAN::SendPDO(uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_PDO requested to " << GetAddressText() << ", NodeID=" << unsigned(NodeID)
                                          << ", PDOTyp=" << unsigned(PDOTyp));
    // Null data with a nonzero length is refused before anything is sent. Null data with length 0
    // is accepted because memcpy is then skipped.
    if (pData == nullptr && nLength != 0)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    // Sized for the 2 header bytes plus the largest uint8_t length of 255, so any nLength fits.
    // Only the first 2 + nLength bytes are sent.
    uint8_t aPayload[2 + 255];
    aPayload[0] = NodeID;
    aPayload[1] = PDOTyp;
    if (nLength != 0)
    {
        std::memcpy(aPayload + 2, pData, nLength);
    }
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    return RunRequest(CANOPEN_PDO, aPayload, 2u + nLength, poConfirmation);
}

int32_t CCorvexClientCAN::SDORead(uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout,
                                  uint8_t& SDOReadType, uint32_t& SDOReadData)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_SDO_READ requested to " << GetAddressText() << ", NodeID=" << unsigned(NodeID)
                                               << ", Index=" << nIndex << ", Subindex=" << unsigned(nSubindex)
                                               << ", Timeout=" << nTimeout);
    uint8_t aPayload[SDO_HEAD_SIZE];
    PutSDOHead(aPayload, NodeID, nIndex, nSubindex, nTimeout);
    // The wait is passed to RunRequest in place of the client's time-out, giving the gateway time
    // to finish the bus transfer. For example, nTimeout 1500 waits 3000 ms. The largest value, 2 ×
    // 65535 = 131070, fits easily in int32_t.
    const int32_t nWait = 2 * static_cast<int32_t>(nTimeout);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CANOPEN_SDO_READ, aPayload, sizeof(aPayload), poConfirmation, &nWait);
    // The reply is decoded only on result 0; otherwise both outputs keep the caller's values.
    if (nResult == 0)
    {
        ReadSDOValue(poConfirmation->GetPayload(), SDOReadType, SDOReadData);
    }
    return nResult;
}

int32_t CCorvexClientCAN::SDOWrite(uint8_t NodeID, uint8_t nSDOWriteTyp, uint16_t nIndex, uint8_t nSubindex,
                                   uint16_t nTimeout, uint32_t nSDOWriteData, uint8_t& SDOReadType,
                                   uint32_t& SDOReadData)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_SDO_WRITE requested to " << GetAddressText() << ", SDOWriteTyp=" << unsigned(nSDOWriteTyp)
                                                << ", NodeID=" << unsigned(NodeID) << ", Index=" << nIndex
                                                << ", Subindex=" << unsigned(nSubindex) << ", Timeout=" << nTimeout);
    // Layout: node at 0, write type at 1, index at 2-3, subindex at 4, time-out at 5-6, data at
    // 7-10. The write type sits between node and index, so PutSDOHead's layout does not fit here.
    uint8_t aPayload[11];
    aPayload[0] = NodeID;
    aPayload[1] = nSDOWriteTyp;
    PutU16(aPayload + 2, nIndex);
    aPayload[4] = nSubindex;
    PutU16(aPayload + 5, nTimeout);
    PutU32(aPayload + 7, nSDOWriteData);
    const int32_t nWait = 2 * static_cast<int32_t>(nTimeout);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CANOPEN_SDO_WRITE, aPayload, sizeof(aPayload), poConfirmation, &nWait);
    if (nResult == 0)
    {
        ReadSDOValue(poConfirmation->GetPayload(), SDOReadType, SDOReadData);
    }
    return nResult;
}

int32_t CCorvexClientCAN::SDOReadBlock(uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout,
                                       uint16_t nBufferSize, uint8_t& SDOReadType, uint16_t& nLength,
                                       uint8_t* pBuffer)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_SDO_READ_BLOCK requested to " << GetAddressText() << ", NodeID=" << unsigned(NodeID)
                                                     << ", Index=" << nIndex << ", Subindex=" << unsigned(nSubindex)
                                                     << ", Timeout=" << nTimeout);
    uint8_t aPayload[SDO_HEAD_SIZE];
    PutSDOHead(aPayload, NodeID, nIndex, nSubindex, nTimeout);
    const int32_t nWait = 2 * static_cast<int32_t>(nTimeout);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult = RunRequest(CANOPEN_SDO_READ_BLOCK, aPayload, sizeof(aPayload), poConfirmation, &nWait);
    // A successful reply of one byte or less leaves SDOReadType and nLength untouched. The size >
    // 1 check also keeps the size - 2 below from underflowing.
    if (nResult == 0 && poConfirmation->GetPayload().size() > 1)
    {
        const std::string& strReply = poConfirmation->GetPayload();
        SDOReadType = GetU8(strReply, 1);
        // A null buffer counts as capacity 0, so nothing is copied and nLength becomes 0. For
        // example, a 102-byte reply with nBufferSize 64 copies 64 of its 100 data bytes. The other
        // 36 are dropped, and nothing tells the caller.
        const size_t nCapacity = pBuffer != nullptr ? nBufferSize : 0;
        const size_t nCopy = std::min(strReply.size() - 2, nCapacity);
        if (nCopy != 0)
        {
            std::memcpy(pBuffer, strReply.data() + 2, nCopy);
        }
        // Reports the bytes copied, not the bytes the gateway sent. nCopy is at most nBufferSize,
        // so the cast loses nothing.
        nLength = static_cast<uint16_t>(nCopy);
    }
    return nResult;
}

int32_t CCorvexClientCAN::SDOWriteBlock(uint8_t NodeID, uint16_t nIndex, uint8_t nSubindex, uint16_t nTimeout,
                                        uint16_t nLength, const uint8_t* pData, uint8_t& SDOReadType,
                                        uint32_t& SDOReadData)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "CANOPEN_SDO_WRITE_BLOCK requested to " << GetAddressText() << ", NodeID=" << unsigned(NodeID)
                                                      << ", Index=" << nIndex << ", Subindex=" << unsigned(nSubindex)
                                                      << ", Timeout=" << nTimeout);
    // Same rule as SendPDO: only a null pointer with a nonzero length is refused.
    if (pData == nullptr && nLength != 0)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    // A string is used because the data can reach 65535 bytes. Its six zero bytes are overwritten
    // in place by PutSDOHead, and the data is appended after them.
    std::string strPayload(SDO_HEAD_SIZE, '\0');
    PutSDOHead(reinterpret_cast<uint8_t*>(&strPayload[0]), NodeID, nIndex, nSubindex, nTimeout);
    if (nLength != 0)
    {
        strPayload.append(reinterpret_cast<const char*>(pData), nLength);
    }
    const int32_t nWait = 2 * static_cast<int32_t>(nTimeout);
    std::unique_ptr<CGatewayTelegram> poConfirmation;
    const int32_t nResult =
        RunRequest(CANOPEN_SDO_WRITE_BLOCK, strPayload.data(), strPayload.size(), poConfirmation, &nWait);
    if (nResult == 0)
    {
        ReadSDOValue(poConfirmation->GetPayload(), SDOReadType, SDOReadData);
    }
    return nResult;
}
