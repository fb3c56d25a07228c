// The CANopen script callbacks and their queues.
//
// Notes: each callback builds its record, looks the handle's names up once
// and hands the record on (luamessagedelivery.h); nothing here enters Lua or
// takes a script lock.
#include "corvexapi.h"
#include "luacallbacknames.h"
#include "luacanopenfunctions.h"
#include "luamessagedelivery.h"

namespace
{
// Positions of the five names of a handle's entry.
enum ECallbackName : size_t
{
    // DoSetCallbacks fills a handle's entry in the order PDO, SYNC, EMCY, GUARD, undefined, so
    // these positions must keep that order or each message kind would be handed to another kind's
    // Lua function.
    NAME_PDO = 0,
    NAME_SYNC = 1,
    NAME_EMCY = 2,
    NAME_GUARD = 3,
    NAME_UNDEFINED = 4,
};

// The handle is taken from the record, so every record type passed here needs an m_nHandle member.
// The name table is searched once per message, and the entry found, the name's position, the
// record, the queue function and the out-of-memory text all go to DeliverMessage together.
template <class TRecord, class FQueue>
void Deliver(const TRecord& oRecord, ECallbackName eName, FQueue fnQueue, const char* pszNoMemory)
{
    DeliverMessage(GetCANopenCallbackNames().Find(oRecord.m_nHandle), eName, oRecord, fnQueue, pszNoMemory);
}
}  // namespace

// The five Queue functions differ only in the list and the event they hand to QueueMessage. Each
// is also passed to Deliver below as the queue function for its record type.
ELuaAddResult QueuePDO(const CCANopenPDOMessage& oMessage)
{
    return QueueMessage(GetCANopenPDOMessageList(), GetCANopenPDOEvent(), oMessage);
}

ELuaAddResult QueueSYNC(const CCANopenSYNCMessage& oMessage)
{
    return QueueMessage(GetCANopenSYNCMessageList(), GetCANopenSYNCEvent(), oMessage);
}

ELuaAddResult QueueEMCY(const CCANopenEMCYMessage& oMessage)
{
    return QueueMessage(GetCANopenEMCYMessageList(), GetCANopenEMCYEvent(), oMessage);
}

ELuaAddResult QueueGUARD(const CCANopenGUARDMessage& oMessage)
{
    return QueueMessage(GetCANopenGUARDMessageList(), GetCANopenGUARDEvent(), oMessage);
}

ELuaAddResult QueueUndefined(const CCANopenUndefinedMessage& oMessage)
{
    return QueueMessage(GetCANopenUndefinedMessageList(), GetCANopenUndefinedEvent(), oMessage);
}

// The record constructors take the handle first and the time stamp before the data, an order
// different from the one in which the gateway passes its arguments.
void OnCANopenPDO(uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData, int32_t nHandle,
                  int32_t nSeconds, int32_t nMicroseconds)
{
    Deliver(CCANopenPDOMessage(nHandle, NodeID, PDOTyp, nSeconds, nMicroseconds, pData, nLength), NAME_PDO, QueuePDO,
            "Error: No Memory left for CANopen-PDO-Message!\n");
}

void OnCANopenSYNC(uint8_t ReturnCode, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    Deliver(CCANopenSYNCMessage(nHandle, ReturnCode, nSeconds, nMicroseconds), NAME_SYNC, QueueSYNC,
            "Error: No Memory left for CANopen-SYNC-Message!\n");
}

void OnCANopenEMCY(uint8_t NodeID, uint16_t ErrorCode, uint8_t ErrorRegister, const uint8_t* pErrorDescription,
                   int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    Deliver(CCANopenEMCYMessage(nHandle, NodeID, ErrorCode, ErrorRegister, pErrorDescription, nSeconds,
                                nMicroseconds),
            NAME_EMCY, QueueEMCY, "Error: No Memory left for CANopen-EMCY-Message!\n");
}

void OnCANopenGUARD(uint8_t NodeID, uint8_t Status, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    Deliver(CCANopenGUARDMessage(nHandle, NodeID, Status, nSeconds, nMicroseconds), NAME_GUARD, QueueGUARD,
            "Error: No Memory left for CANopen-GUARD-Message!\n");
}

// The CAN identifier and the function code are kept beside the node, so a script can tell apart
// frames that no other CANopen kind matched.
void OnCANopenUndefined(uint32_t nIdentifier, uint8_t NodeID, uint8_t FunctionCode, uint8_t nLength,
                        const uint8_t* pData, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    Deliver(CCANopenUndefinedMessage(nHandle, nIdentifier, NodeID, FunctionCode, nSeconds, nMicroseconds, pData,
                                     nLength),
            NAME_UNDEFINED, QueueUndefined, "Error: No Memory left for CANopen-Undefined-Message!\n");
}

// With bOn true the five handlers of this file are installed for the handle; with false five null
// pointers are passed, which is how DoSetCallbacks removes them when it gets an empty name.
// DoSetConfig calls this with true after mode 1 is accepted. The gateway's result is returned
// unchanged.
int32_t InstallCANopenCallbacks(int32_t nHandle, bool bOn)
{
    return bOn ? CANopenSetCallbacks(nHandle, OnCANopenPDO, OnCANopenSYNC, OnCANopenEMCY, OnCANopenGUARD,
                                     OnCANopenUndefined)
               : CANopenSetCallbacks(nHandle, nullptr, nullptr, nullptr, nullptr, nullptr);
}
