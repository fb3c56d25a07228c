// Received-message lists for scripts: counts and takes per handle, FIFO order,
// records carried whole, and the bound of a queue and of pending callbacks
// with its "No Memory left" line once per run of drops.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "luacallbacknames.h"

#include "luacanfunctions.h"
#include "luacanopenfunctions.h"
#include "scripttestfixture.h"

using namespace ScriptTest;

TEST(ScriptMessageList, CountsAndTakesPerHandleInArrivalOrder)
{
    CLuaMessageList<CCANopenGUARDMessage> oList;
    CCANopenGUARDMessage oTaken(0, 0, 0, 0, 0);
    // A handle that never got a message has no queue (-1), and a failed take does not create one.
    EXPECT_EQ(oList.GetMessageCount(1), -1);
    EXPECT_EQ(oList.GetMessage(1, oTaken), -1);
    EXPECT_EQ(oList.GetMessageCount(1), -1) << "a take makes no queue";
    // The second constructor argument ends up in m_nNodeID, so the node ids 1, 2, 3 mark the
    // arrival order.
    for (uint8_t i = 1; i <= 3; ++i)
    {
        EXPECT_EQ(oList.AddMessage(1, CCANopenGUARDMessage(1, i, 0, 0, 0)), LUA_ADDED);
    }
    EXPECT_EQ(oList.AddMessage(2, CCANopenGUARDMessage(2, 9, 0, 0, 0)), LUA_ADDED);
    EXPECT_EQ(oList.GetMessageCount(1), 3);
    for (uint8_t i = 1; i <= 3; ++i)
    {
        EXPECT_EQ(oList.GetMessage(1, oTaken), 0);
        EXPECT_EQ(oTaken.m_nNodeID, i);
    }
    // Once emptied the queue still exists: the count is 0, not -1.
    EXPECT_EQ(oList.GetMessageCount(1), 0);
    oTaken.m_nNodeID = 77;
    EXPECT_EQ(oList.GetMessage(1, oTaken), -1);
    EXPECT_EQ(oTaken.m_nNodeID, 77) << "nothing taken, nothing written";
    EXPECT_EQ(oList.GetMessageCount(2), 1);
    // TakeMessage returns 1 when it took a message, 0 for an empty queue and -1 for an unknown
    // handle, where GetMessage returns 0 and -1 for taken and not taken.
    EXPECT_EQ(oList.TakeMessage(2, oTaken), 1);
    EXPECT_EQ(oTaken.m_nNodeID, 9);
    EXPECT_EQ(oList.TakeMessage(2, oTaken), 0);
    EXPECT_EQ(oList.TakeMessage(3, oTaken), -1);
}

TEST(ScriptMessageList, RecordsCarryEveryFieldAndNoMoreThanEightBytes)
{
    const uint8_t acData[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 12 bytes are given but at most 8 are kept: the length becomes 8 and slot 7 holds the eighth
    // byte.
    const CCANMessage oCAN(7, 0x1ABCDEF0, 100, 200, acData, 12, 0x0D);
    EXPECT_EQ(oCAN.m_nLength, 8);
    EXPECT_EQ(oCAN.m_acData[7], 8);
    CLuaMessageList<CCANMessage> oList;
    oList.AddMessage(7, oCAN);
    CCANMessage oTaken;
    EXPECT_EQ(oList.GetMessage(7, oTaken), 0);
    EXPECT_EQ(oTaken.m_nHandle, 7);
    EXPECT_EQ(oTaken.m_nIdentifier, 0x1ABCDEF0u);
    EXPECT_EQ(oTaken.m_nSeconds, 100);
    EXPECT_EQ(oTaken.m_nMicroseconds, 200);
    EXPECT_EQ(oTaken.m_nFlags, 0x0D);
    // A negative length or null data gives length 0; the PDO and undefined records cap 200 and 9
    // at 8.
    EXPECT_EQ(CCANMessage(1, 1, 0, 0, acData, -3, 0).m_nLength, 0);
    EXPECT_EQ(CCANMessage(1, 1, 0, 0, nullptr, 4, 0).m_nLength, 0);
    EXPECT_EQ(CCANopenPDOMessage(1, 2, 3, 0, 0, acData, 200).m_nLength, 8);
    EXPECT_EQ(CCANopenUndefinedMessage(1, 2, 3, 4, 0, 0, acData, 9).m_nLength, 8);
    const CCANopenEMCYMessage oEMCY(1, 5, 0x8110, 0x11, acData, 0, 0);
    // The error description comes from the data bytes (slot 4 holds the fifth byte), and null data
    // leaves it zero.
    EXPECT_EQ(oEMCY.m_acErrorDescription[4], 5);
    EXPECT_EQ(CCANopenEMCYMessage(1, 5, 0, 0, nullptr, 0, 0).m_acErrorDescription[0], 0);
}

namespace
{
// Lines printed while the calls ran.
std::string Printed(CCapturedOutput& oOutput, const std::function<void()>& fnCalls)
{
    // Throws away earlier output, so only the calls' own lines come back.
    oOutput.Take();
    fnCalls();
    return oOutput.Take();
}

void Repeat(size_t nTimes, const std::function<void()>& fnCall)
{
    for (size_t i = 0; i < nTimes; ++i)
    {
        fnCall();
    }
}

// Messages dropped in a row after a queue filled up.
constexpr size_t DROPS = 1000;
const uint8_t kBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
}  // namespace

// For each kind the handle's queue is filled to MAX_RECORDS silently, and the next DROPS messages
// print the kind's line once. One take makes room, one message then goes in silently, and the next
// run of drops prints again. The CAN list's MAX_RECORDS is used as the bound for every kind.
TEST(ScriptMessageList, AFullQueuePrintsItsLineOncePerRunOfDrops)
{
    // Per kind: a received message for handle h, and one take from h's queue.
    struct Case
    {
        const char* line;
        std::function<void(int32_t)> receive;
        std::function<void(int32_t)> take;
    };
    const Case kCases[] = {
        {"Error: No Memory left for CAN-Message!\n", [](int32_t h) { OnCANData(0x100, kBytes, 1, 0, h, 0, 0); },
         [](int32_t h) {
             CCANMessage o;
             GetCANMessageList().GetMessage(h, o);
         }},
        {"Error: No Memory left for CANopen-PDO-Message!\n", [](int32_t h) { OnCANopenPDO(1, 1, 2, kBytes, h, 0, 0); },
         [](int32_t h) {
             CCANopenPDOMessage o;
             GetCANopenPDOMessageList().GetMessage(h, o);
         }},
        {"Error: No Memory left for CANopen-SYNC-Message!\n", [](int32_t h) { OnCANopenSYNC(1, h, 0, 0); },
         [](int32_t h) {
             CCANopenSYNCMessage o;
             GetCANopenSYNCMessageList().GetMessage(h, o);
         }},
        {"Error: No Memory left for CANopen-EMCY-Message!\n",
         [](int32_t h) { OnCANopenEMCY(1, 0x8110, 1, kBytes, h, 0, 0); },
         [](int32_t h) {
             CCANopenEMCYMessage o;
             GetCANopenEMCYMessageList().GetMessage(h, o);
         }},
        {"Error: No Memory left for CANopen-GUARD-Message!\n", [](int32_t h) { OnCANopenGUARD(1, 5, h, 0, 0); },
         [](int32_t h) {
             CCANopenGUARDMessage o;
             GetCANopenGUARDMessageList().GetMessage(h, o);
         }},
        {"Error: No Memory left for CANopen-Undefined-Message!\n",
         [](int32_t h) { OnCANopenUndefined(0x701, 1, 0xE, 1, kBytes, h, 0, 0); },
         [](int32_t h) {
             CCANopenUndefinedMessage o;
             GetCANopenUndefinedMessageList().GetMessage(h, o);
         }},
    };
    // Handles no script reads: the callbacks queue their messages.
    int32_t nHandle = 0x7FFFFE00;
    CCapturedOutput oOutput;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.line);
        // Each kind gets a handle of its own, counting up from 0x7FFFFE00.
        const int32_t h = nHandle++;
        const auto fnReceive = [&] { c.receive(h); };
        EXPECT_EQ(Printed(oOutput, [&] { Repeat(CLuaMessageList<CCANMessage>::MAX_RECORDS, fnReceive); }), "");
        EXPECT_EQ(Printed(oOutput, [&] { Repeat(DROPS, fnReceive); }), c.line);
        // Room again: the next message goes in, the next run of drops has its line.
        c.take(h);
        EXPECT_EQ(Printed(oOutput, fnReceive), "");
        EXPECT_EQ(Printed(oOutput, [&] { Repeat(DROPS, fnReceive); }), c.line);
    }
    // The first handle's CAN queue ends full: MAX_RECORDS, minus the one taken, plus the one added
    // after it; the drops added none.
    EXPECT_EQ(GetCANMessageList().GetMessageCount(0x7FFFFE00), int32_t(CLuaMessageList<CCANMessage>::MAX_RECORDS));
}

TEST(ScriptMessageList, NamedCallbacksThatPileUpPrintTheLineOncePerRunOfDrops)
{
    constexpr int32_t HANDLE = 0x7FFFFD00;
    CCapturedOutput oOutput;
    CScriptState oState;
    auto poNames = std::make_shared<CCANCallbackNames>();
    // Registers "F" as the name in slot 0 for the handle, bound to this state's context, so
    // received messages become pending calls instead of queue entries.
    poNames->m_apoNames[0] = std::make_shared<const std::string>("F");
    poNames->m_poContext = CLuaScriptContext::Attach(oState.Get());
    GetCANCallbackNames().Set(HANDLE, poNames);
    // Defines F before any message arrives.
    ASSERT_EQ(oState.Run("function F() end"), "");
    const auto fnReceive = [] { OnCANData(0x100, kBytes, 1, 0, HANDLE, 0, 0); };
    // MAX_PENDING messages fill the pending calls silently, and the drops after them print one
    // line.
    EXPECT_EQ(Printed(oOutput, [&] { Repeat(CLuaScriptContext::MAX_PENDING, fnReceive); }), "");
    EXPECT_EQ(Printed(oOutput, [&] { Repeat(DROPS, fnReceive); }), "Error: No Memory left for CAN-Message!\n");
    // The script's thread calls them.
    oState.Run("LS_Sleep(0)");
    EXPECT_EQ(Printed(oOutput, fnReceive), "");
    // The first MAX_PENDING of these fill the freed room, the rest are one run of drops, and so
    // one line.
    EXPECT_EQ(Printed(oOutput, [&] { Repeat(CLuaScriptContext::MAX_PENDING + DROPS, fnReceive); }),
              "Error: No Memory left for CAN-Message!\n");
    // Removes the registration so later messages for this handle are not routed to this state.
    GetCANCallbackNames().Erase(HANDLE);
}

TEST(ScriptMessageList, PendingCallbacksAreBoundedPerKind)
{
    CCapturedOutput oOutput;
    CScriptState oState;
    CLuaScriptContext& oContext = CLuaScriptContext::Of(oState.Get());
    const auto poName = std::make_shared<const std::string>("F");
    for (size_t i = 0; i < CLuaScriptContext::MAX_PENDING; ++i)
    {
        // Queue answers QUEUED while there is room, FULL at the first refusal, and STILL_FULL
        // after that, which is how callers print their line once per run of drops.
        ASSERT_EQ(oContext.Queue(poName, CCANMessage()), CLuaScriptContext::QUEUED);
    }
    EXPECT_EQ(oContext.Queue(poName, CCANMessage()), CLuaScriptContext::FULL);
    EXPECT_EQ(oContext.Queue(poName, CCANMessage()), CLuaScriptContext::STILL_FULL);
    // Another kind has room of its own.
    EXPECT_EQ(oContext.Queue(poName, CCANopenSYNCMessage()), CLuaScriptContext::QUEUED);
    // Calling them (F does not exist: each call fails quietly) frees the room.
    oState.Run("LS_Sleep(0)");
    // The run empties the pending calls of every kind.
    EXPECT_EQ(oContext.GetPendingCount(), 0u);
    EXPECT_EQ(oContext.Queue(poName, CCANMessage()), CLuaScriptContext::QUEUED);
}
