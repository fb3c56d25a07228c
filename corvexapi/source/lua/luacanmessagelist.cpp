// The list of received CAN frames for scripts.
#include "luacanmessagelist.h"

#include <algorithm>
#include <cstring>

// A null source or a length of 0 or less copies nothing and returns 0, so a record built from such
// a frame keeps length 0 and the zeroed data of its default member initialiser.
uint8_t CopyMessageData(uint8_t* pTarget, int32_t nCapacity, const uint8_t* pData, int32_t nLength)
{
    if (pData == nullptr || nLength <= 0)
    {
        return 0;
    }
    // Longer frames are cut to the capacity: with a capacity of 8 and a length of 12, 8 bytes are
    // copied and 8 is returned.
    const int32_t nCopied = std::min(nLength, nCapacity);
    std::memcpy(pTarget, pData, size_t(nCopied));
    return static_cast<uint8_t>(nCopied);
}

CCANMessage::CCANMessage(int32_t nHandle, uint32_t nIdentifier, int32_t nSeconds, int32_t nMicroseconds,
                         const uint8_t* pData, int32_t nLength, uint8_t nFlags)
    : m_nHandle(nHandle),
      m_nIdentifier(nIdentifier),
      m_nSeconds(nSeconds),
      m_nMicroseconds(nMicroseconds),
      m_nFlags(nFlags)
{
    // The stored length is what was copied, never the length passed in.
    m_nLength = CopyMessageData(m_acData, MAX_DATA, pData, nLength);
}

CLuaCANMessageList& GetCANMessageList()
{
    static CLuaCANMessageList* poList = new CLuaCANMessageList;
    return *poList;
}

CLudEvent& GetCANMessageEvent()
{
    static CLudEvent* poEvent = new CLudEvent;
    return *poEvent;
}
