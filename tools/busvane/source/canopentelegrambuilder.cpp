// CANopen services as plain CAN telegrams.
#include "canopentelegrambuilder.h"

#include <cstring>

#include "candevice.h"
#include "canframe.h"
#include "ludlocaltime.h"
#include "wirebytes.h"

namespace
{
// This is the number of milliseconds in one day, derived from the time span tick constants;
// TimeOfDay uses it to split a millisecond count into days and the time within a day.
constexpr uint64_t MS_PER_DAY = CLudTimeSpan::TICKS_PER_DAY / CLudTimeSpan::TICKS_PER_MILLISECOND;
}  // namespace

CCANopenTelegramBuilder::CCANopenTelegramBuilder(CCANDevice* poDevice) : m_poDevice(poDevice) {}

int32_t CCANopenTelegramBuilder::Send(uint16_t nBase, uint8_t nNode)
{
    return SendWithFlags(nBase, nNode, 0);
}

int32_t CCANopenTelegramBuilder::SendWithFlags(uint16_t nBase, uint8_t nNode, int32_t nFlags)
{
    // The identifier is the base plus the node; for example, T-PDO1 base 0x180 with node 2 gives
    // 0x182.
    const int32_t nIdentifier = static_cast<int32_t>(nBase) + nNode;
    // With m_bRemote set, every telegram sent through the builder goes out as a remote frame, on
    // top of any flags passed in.
    if (m_bRemote)
    {
        nFlags |= CCANFrame::FLAG_REMOTE;
    }
    return m_poDevice->SendTelegram(nIdentifier, m_aData, m_nLength, nFlags);
}

int32_t CCANopenTelegramBuilder::SendNMT(uint8_t nCommand, uint8_t nNode)
{
    m_aData[0] = nCommand;
    m_aData[1] = nNode;
    m_nLength = 2;
    // NMT always goes to identifier 0; the addressed node travels in data byte 1, not in the
    // identifier.
    return Send(CCANopenSendRules::BASE_NMT, 0);
}

int32_t CCANopenTelegramBuilder::SendSYNC()
{
    // Only the length changes, so the send carries no data and m_aData keeps its old contents.
    m_nLength = 0;
    return Send(CCANopenSendRules::BASE_SYNC, 0);
}

int32_t CCANopenTelegramBuilder::SendTIME(uint32_t)
{
    // The argument is ignored; the time sent is always the current local time.
    TimeOfDay(CLudLocalTime::Now().GetMilliseconds(), m_aData);
    m_nLength = TIME_OF_DAY_SIZE;
    return Send(CCANopenSendRules::BASE_TIME, 0);
}

int32_t CCANopenTelegramBuilder::SendEmergency(uint32_t)
{
    // The argument is ignored; Emergency always sends eight zero bytes.
    std::memset(m_aData, 0, DATA_SIZE);
    m_nLength = DATA_SIZE;
    return Send(CCANopenSendRules::BASE_EMERGENCY, 0);
}

int32_t CCANopenTelegramBuilder::SendData8(uint16_t nBase, uint8_t nNode, const uint8_t* pData)
{
    if (pData != nullptr)
    {
        // A non-null pData must hold DATA_SIZE bytes, and a null pointer sends zeros.
        std::memcpy(m_aData, pData, DATA_SIZE);
    }
    else
    {
        std::memset(m_aData, 0, DATA_SIZE);
    }
    m_nLength = DATA_SIZE;
    return Send(nBase, nNode);
}

int32_t CCANopenTelegramBuilder::SendSDO(uint16_t nBase, uint8_t nCommand, uint8_t nNode, uint16_t nIndex,
                                         uint8_t nSubindex, const uint8_t* pData)
{
    m_aData[0] = nCommand;
    // The Index goes low byte first; for example, 0x1018 becomes bytes 0x18 and 0x10.
    m_aData[1] = static_cast<uint8_t>(nIndex & 0xFF);
    m_aData[2] = static_cast<uint8_t>(nIndex >> 8);
    m_aData[3] = nSubindex;
    if (pData != nullptr)
    {
        // Only four bytes are copied, into data bytes 4 to 7, so a non-null pData must hold at
        // least four.
        std::memcpy(m_aData + 4, pData, 4);
    }
    else
    {
        std::memset(m_aData + 4, 0, 4);
    }
    m_nLength = DATA_SIZE;
    return Send(nBase, nNode);
}

int32_t CCANopenTelegramBuilder::SendNodeGuard(uint32_t, uint8_t nNode)
{
    // A remote request carries no data; its one byte only gives the length.
    m_aData[0] = 0;
    // Unlike the other services, node guarding passes the remote flag itself, so it is a remote
    // frame even when m_bRemote is off.
    m_nLength = NODE_GUARD_LENGTH;
    return SendWithFlags(CCANopenSendRules::BASE_NMT_ERROR_CONTROL, nNode, CCANFrame::FLAG_REMOTE);
}

void CCANopenTelegramBuilder::TimeOfDay(uint64_t nLocalMilliseconds, uint8_t* pBytes)
{
    static const uint64_t s_nEpoch = CLudTime(1, 1, 1984).GetMilliseconds();
    // Times at or before the epoch clamp to 0, which sends day 0 and millisecond 0.
    const uint64_t nSince = nLocalMilliseconds > s_nEpoch ? nLocalMilliseconds - s_nEpoch : 0;
    // For example, one day plus 5 ms since the epoch gives a time of 5 ms and a day count of 1.
    const uint32_t nMilliseconds = static_cast<uint32_t>(nSince % MS_PER_DAY);
    // The day count wraps in 2163, as the field does.
    const uint16_t nDays = static_cast<uint16_t>(nSince / MS_PER_DAY);
    // A day has fewer than 2^28 milliseconds: the four reserved bits stay 0.
    WireBytes::PutU32(pBytes, nMilliseconds);
    // The day count follows the four millisecond bytes, filling bytes 4 and 5 of the six-byte
    // field.
    WireBytes::PutU16(pBytes + 4, nDays);
}
