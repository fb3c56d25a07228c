// The lists of received CANopen indications for scripts.
#include "luacanopenmessagelist.h"

#include "luacanmessagelist.h"

namespace
{
// Returns one heap object per type T, made on the first call through a function-local static and
// never deleted, so no destructor runs at exit; each distinct T gets its own object.
template <class T>
T& Forever()
{
    static T* po = new T;
    return *po;
}

// One event per kind: distinct tags, so each kind gets its own object.
template <int KIND>
struct SKindEvent
{
    // Wrapping the event in a template keyed by an int gives each kind index its own type, and so
    // its own Forever object; calling Forever<CLudEvent> directly would make all five kinds share
    // one event.
    CLudEvent m_oEvent;
};
}  // namespace

CCANopenPDOMessage::CCANopenPDOMessage(int32_t nHandle, uint8_t NodeID, uint8_t PDOTyp, int32_t nSeconds,
                                       int32_t nMicroseconds, const uint8_t* pData, int32_t nLength)
    : m_nHandle(nHandle), m_nNodeID(NodeID), m_nPDOTyp(PDOTyp), m_nSeconds(nSeconds), m_nMicroseconds(nMicroseconds)
{
    // m_nLength takes the count CopyMessageData returns, not nLength, so it always matches the
    // bytes actually held in m_acData.
    m_nLength = CopyMessageData(m_acData, MAX_DATA, pData, nLength);
}

CCANopenEMCYMessage::CCANopenEMCYMessage(int32_t nHandle, uint8_t NodeID, uint16_t ErrorCode, uint8_t ErrorRegister,
                                         const uint8_t* pErrorDescription, int32_t nSeconds, int32_t nMicroseconds)
    : m_nHandle(nHandle),
      m_nNodeID(NodeID),
      m_nErrorCode(ErrorCode),
      m_nErrorRegister(ErrorRegister),
      m_nSeconds(nSeconds),
      m_nMicroseconds(nMicroseconds)
{
    // The description has a fixed size, so all DESCRIPTION_SIZE bytes are requested and the
    // returned count is not kept.
    CopyMessageData(m_acErrorDescription, DESCRIPTION_SIZE, pErrorDescription, DESCRIPTION_SIZE);
}

CCANopenUndefinedMessage::CCANopenUndefinedMessage(int32_t nHandle, uint32_t nIdentifier, uint8_t NodeID,
                                                   uint8_t FunctionCode, int32_t nSeconds, int32_t nMicroseconds,
                                                   const uint8_t* pData, int32_t nLength)
    : m_nHandle(nHandle),
      m_nIdentifier(nIdentifier),
      m_nNodeID(NodeID),
      m_nFunctionCode(FunctionCode),
      m_nSeconds(nSeconds),
      m_nMicroseconds(nMicroseconds)
{
    // As for PDO records, the stored length is the copied count, so it matches the bytes in
    // m_acData.
    m_nLength = CopyMessageData(m_acData, MAX_DATA, pData, nLength);
}

CLuaCANopenPDOMessageList& GetCANopenPDOMessageList()
{
    return Forever<CLuaCANopenPDOMessageList>();
}

CLuaCANopenSYNCMessageList& GetCANopenSYNCMessageList()
{
    return Forever<CLuaCANopenSYNCMessageList>();
}

CLuaCANopenEMCYMessageList& GetCANopenEMCYMessageList()
{
    return Forever<CLuaCANopenEMCYMessageList>();
}

CLuaCANopenGUARDMessageList& GetCANopenGUARDMessageList()
{
    return Forever<CLuaCANopenGUARDMessageList>();
}

CLuaCANopenUndefinedMessageList& GetCANopenUndefinedMessageList()
{
    return Forever<CLuaCANopenUndefinedMessageList>();
}

CLudEvent& GetCANopenPDOEvent()
{
    // Tags 0 to 4 must stay distinct across the five getters; reusing a tag would make two kinds
    // share, and wake on, one event.
    return Forever<SKindEvent<0>>().m_oEvent;
}

CLudEvent& GetCANopenSYNCEvent()
{
    return Forever<SKindEvent<1>>().m_oEvent;
}

CLudEvent& GetCANopenEMCYEvent()
{
    return Forever<SKindEvent<2>>().m_oEvent;
}

CLudEvent& GetCANopenGUARDEvent()
{
    return Forever<SKindEvent<3>>().m_oEvent;
}

CLudEvent& GetCANopenUndefinedEvent()
{
    return Forever<SKindEvent<4>>().m_oEvent;
}
