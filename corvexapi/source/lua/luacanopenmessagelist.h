// The lists of received CANopen indications for scripts (PDO, SYNC, EMCY,
// GUARD and undefined messages), fed by the CANopen script callbacks and read
// by the LS_CANopenGet... functions, and their records.
//
// Notes: the lists and their events are made on first use and never
// destroyed, so a receiving thread may still use them while the process exits.
#pragma once

#include <cstdint>

#include "ludevent.h"
#include "luamessagelist.h"

class CCANopenPDOMessage
{
public:
    static constexpr int32_t MAX_DATA = 8;

    CCANopenPDOMessage() = default;
    // Copies nLength bytes, at most 8.
    CCANopenPDOMessage(int32_t nHandle, uint8_t NodeID, uint8_t PDOTyp, int32_t nSeconds, int32_t nMicroseconds,
                       const uint8_t* pData, int32_t nLength);

    int32_t m_nHandle = 0;
    int32_t m_nNodeID = 0;
    uint8_t m_nPDOTyp = 0;
    int32_t m_nSeconds = 0;
    int32_t m_nMicroseconds = 0;
    uint8_t m_nLength = 0;
    uint8_t m_acData[MAX_DATA] = {};
};

class CCANopenSYNCMessage
{
public:
    CCANopenSYNCMessage() = default;
    CCANopenSYNCMessage(int32_t nHandle, uint8_t ReturnCode, int32_t nSeconds, int32_t nMicroseconds)
        : m_nHandle(nHandle), m_nReturnCode(ReturnCode), m_nSeconds(nSeconds), m_nMicroseconds(nMicroseconds)
    {
    }

    int32_t m_nHandle = 0;
    uint8_t m_nReturnCode = 0;
    int32_t m_nSeconds = 0;
    int32_t m_nMicroseconds = 0;
};

class CCANopenEMCYMessage
{
public:
    static constexpr int32_t DESCRIPTION_SIZE = 5;

    CCANopenEMCYMessage() = default;
    // Copies the 5 description bytes (zeros for a null pointer).
    CCANopenEMCYMessage(int32_t nHandle, uint8_t NodeID, uint16_t ErrorCode, uint8_t ErrorRegister,
                        const uint8_t* pErrorDescription, int32_t nSeconds, int32_t nMicroseconds);

    int32_t m_nHandle = 0;
    uint8_t m_nNodeID = 0;
    uint16_t m_nErrorCode = 0;
    uint8_t m_nErrorRegister = 0;
    uint8_t m_acErrorDescription[DESCRIPTION_SIZE] = {};
    int32_t m_nSeconds = 0;
    int32_t m_nMicroseconds = 0;
};

class CCANopenGUARDMessage
{
public:
    CCANopenGUARDMessage() = default;
    CCANopenGUARDMessage(int32_t nHandle, uint8_t NodeID, uint8_t Status, int32_t nSeconds, int32_t nMicroseconds)
        : m_nHandle(nHandle), m_nNodeID(NodeID), m_nStatus(Status), m_nSeconds(nSeconds), m_nMicroseconds(nMicroseconds)
    {
    }

    int32_t m_nHandle = 0;
    uint8_t m_nNodeID = 0;
    uint8_t m_nStatus = 0;
    int32_t m_nSeconds = 0;
    int32_t m_nMicroseconds = 0;
};

class CCANopenUndefinedMessage
{
public:
    static constexpr int32_t MAX_DATA = 8;

    CCANopenUndefinedMessage() = default;
    // Copies nLength bytes, at most 8.
    CCANopenUndefinedMessage(int32_t nHandle, uint32_t nIdentifier, uint8_t NodeID, uint8_t FunctionCode,
                             int32_t nSeconds, int32_t nMicroseconds, const uint8_t* pData, int32_t nLength);

    int32_t m_nHandle = 0;
    uint32_t m_nIdentifier = 0;
    uint8_t m_nNodeID = 0;
    uint8_t m_nFunctionCode = 0;
    int32_t m_nSeconds = 0;
    int32_t m_nMicroseconds = 0;
    uint8_t m_nLength = 0;
    uint8_t m_acData[MAX_DATA] = {};
};

class CLuaCANopenPDOMessageList : public CLuaMessageList<CCANopenPDOMessage>
{
};
class CLuaCANopenSYNCMessageList : public CLuaMessageList<CCANopenSYNCMessage>
{
};
class CLuaCANopenEMCYMessageList : public CLuaMessageList<CCANopenEMCYMessage>
{
};
class CLuaCANopenGUARDMessageList : public CLuaMessageList<CCANopenGUARDMessage>
{
};
class CLuaCANopenUndefinedMessageList : public CLuaMessageList<CCANopenUndefinedMessage>
{
};

// The lists and their events (auto-reset, signalled after each add, for every handle).
CLuaCANopenPDOMessageList& GetCANopenPDOMessageList();
CLuaCANopenSYNCMessageList& GetCANopenSYNCMessageList();
CLuaCANopenEMCYMessageList& GetCANopenEMCYMessageList();
CLuaCANopenGUARDMessageList& GetCANopenGUARDMessageList();
CLuaCANopenUndefinedMessageList& GetCANopenUndefinedMessageList();
CLudEvent& GetCANopenPDOEvent();
CLudEvent& GetCANopenSYNCEvent();
CLudEvent& GetCANopenEMCYEvent();
CLudEvent& GetCANopenGUARDEvent();
CLudEvent& GetCANopenUndefinedEvent();
