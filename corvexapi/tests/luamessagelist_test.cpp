// Received-message lists for scripts: counts and takes per handle, FIFO order,
// records carried whole, and the bound of a queue and of pending callbacks.
#include <gtest/gtest.h>

#include <string>

#include "luacanfunctions.h"
#include "luacanopenfunctions.h"
#include "scripttestfixture.h"

using namespace ScriptTest;

TEST(ScriptMessageList, CountsAndTakesPerHandleInArrivalOrder)
{
    CLuaMessageList<CCANopenGUARDMessage> oList;
    CCANopenGUARDMessage oTaken(0, 0, 0, 0, 0);
    EXPECT_EQ(oList.GetMessageCount(1), -1);
    EXPECT_EQ(oList.GetMessage(1, oTaken), -1);
    EXPECT_EQ(oList.GetMessageCount(1), -1) << "a take makes no queue";
    for (uint8_t i = 1; i <= 3; ++i)
    {
        EXPECT_TRUE(oList.AddMessage(1, CCANopenGUARDMessage(1, i, 0, 0, 0)));
    }
    EXPECT_TRUE(oList.AddMessage(2, CCANopenGUARDMessage(2, 9, 0, 0, 0)));
    EXPECT_EQ(oList.GetMessageCount(1), 3);
    for (uint8_t i = 1; i <= 3; ++i)
    {
        EXPECT_EQ(oList.GetMessage(1, oTaken), 0);
        EXPECT_EQ(oTaken.m_nNodeID, i);
    }
    EXPECT_EQ(oList.GetMessageCount(1), 0);
    oTaken.m_nNodeID = 77;
    EXPECT_EQ(oList.GetMessage(1, oTaken), -1);
    EXPECT_EQ(oTaken.m_nNodeID, 77) << "nothing taken, nothing written";
    EXPECT_EQ(oList.GetMessageCount(2), 1);
    EXPECT_EQ(oList.TakeMessage(2, oTaken), 1);
    EXPECT_EQ(oTaken.m_nNodeID, 9);
    EXPECT_EQ(oList.TakeMessage(2, oTaken), 0);
    EXPECT_EQ(oList.TakeMessage(3, oTaken), -1);
}

TEST(ScriptMessageList, RecordsCarryEveryFieldAndNoMoreThanEightBytes)
{
    const uint8_t acData[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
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
    EXPECT_EQ(CCANMessage(1, 1, 0, 0, acData, -3, 0).m_nLength, 0);
    EXPECT_EQ(CCANMessage(1, 1, 0, 0, nullptr, 4, 0).m_nLength, 0);
    EXPECT_EQ(CCANopenPDOMessage(1, 2, 3, 0, 0, acData, 200).m_nLength, 8);
    EXPECT_EQ(CCANopenUndefinedMessage(1, 2, 3, 4, 0, 0, acData, 9).m_nLength, 8);
    const CCANopenEMCYMessage oEMCY(1, 5, 0x8110, 0x11, acData, 0, 0);
    EXPECT_EQ(oEMCY.m_acErrorDescription[4], 5);
    EXPECT_EQ(CCANopenEMCYMessage(1, 5, 0, 0, nullptr, 0, 0).m_acErrorDescription[0], 0);
}

TEST(ScriptMessageList, AFullQueueDropsWithTheNoMemoryLine)
{
    // Frames of a handle no script reads: the callback queues them.
    constexpr int32_t HANDLE = 0x7FFFFF00;
    CCapturedOutput oOutput;
    const uint8_t cByte = 1;
    for (size_t i = 0; i < CLuaMessageList<CCANMessage>::MAX_RECORDS; ++i)
    {
        OnCANData(0x100, &cByte, 1, 0, HANDLE, 0, 0);
    }
    EXPECT_EQ(oOutput.Take(), "");
    OnCANData(0x101, &cByte, 1, 0, HANDLE, 0, 0);
    EXPECT_EQ(oOutput.Take(), "Error: No Memory left for CAN-Message!\n");
    EXPECT_EQ(GetCANMessageList().GetMessageCount(HANDLE), int32_t(CLuaMessageList<CCANMessage>::MAX_RECORDS));

    for (size_t i = 0; i < CLuaMessageList<CCANopenSYNCMessage>::MAX_RECORDS; ++i)
    {
        OnCANopenSYNC(1, HANDLE, 0, 0);
    }
    OnCANopenSYNC(1, HANDLE, 0, 0);
    EXPECT_EQ(oOutput.Take(), "Error: No Memory left for CANopen-SYNC-Message!\n");
}

TEST(ScriptMessageList, PendingCallbacksAreBoundedPerKind)
{
    CCapturedOutput oOutput;
    CScriptState oState;
    CLuaScriptContext& oContext = CLuaScriptContext::Of(oState.Get());
    const auto poName = std::make_shared<const std::string>("F");
    for (size_t i = 0; i < CLuaScriptContext::MAX_PENDING; ++i)
    {
        ASSERT_EQ(oContext.Queue(poName, CCANMessage()), CLuaScriptContext::QUEUED);
    }
    EXPECT_EQ(oContext.Queue(poName, CCANMessage()), CLuaScriptContext::FULL);
    // Another kind has room of its own.
    EXPECT_EQ(oContext.Queue(poName, CCANopenSYNCMessage()), CLuaScriptContext::QUEUED);
    // Calling them (F does not exist: each call fails quietly) frees the room.
    oState.Run("LS_Sleep(0)");
    EXPECT_EQ(oContext.GetPendingCount(), 0u);
    EXPECT_EQ(oContext.Queue(poName, CCANMessage()), CLuaScriptContext::QUEUED);
}
