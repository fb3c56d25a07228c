// The list of received CAN frames for scripts (fed by the CAN script
// callback, read by LS_CANGetMessage) and its record.
//
// Notes: the list and its event are made on first use and never destroyed, so
// a receiving thread may still use them while the process exits.
#pragma once

#include <cstdint>

#include "ludevent.h"
#include "luamessagelist.h"

class CCANMessage
{
public:
    static constexpr int32_t MAX_DATA = 8;

    CCANMessage() = default;
    // Copies nLength bytes, at most 8 (a negative length counts as 0).
    CCANMessage(int32_t nHandle, uint32_t nIdentifier, int32_t nSeconds, int32_t nMicroseconds, const uint8_t* pData,
                int32_t nLength, uint8_t nFlags);

    int32_t m_nHandle = 0;
    uint32_t m_nIdentifier = 0;
    int32_t m_nSeconds = 0;
    int32_t m_nMicroseconds = 0;
    uint8_t m_nLength = 0;
    uint8_t m_acData[MAX_DATA] = {};
    // Bit 0 extended identifier, bit 1 remote frame, bit 2 time stamp, bit 3 TCP.
    uint8_t m_nFlags = 0;
};

class CLuaCANMessageList : public CLuaMessageList<CCANMessage>
{
};

CLuaCANMessageList& GetCANMessageList();
// Auto-reset; signalled after each add, for every handle.
CLudEvent& GetCANMessageEvent();

// Copies at most nCapacity bytes from pData (none for a null pointer or a
// negative length) and returns how many.
uint8_t CopyMessageData(uint8_t* pTarget, int32_t nCapacity, const uint8_t* pData, int32_t nLength);
