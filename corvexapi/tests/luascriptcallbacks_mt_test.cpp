// Named script callbacks and the stop request, with real threads: the
// receiving thread only queues, the script's own thread calls the named
// functions (in arrival order, also while a script function waits), a
// script function waiting for a confirmation is not blocked by them, a
// closed state gets nothing, and a stop request ends every wait.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "gatewaytelegram.h"
#include "luacallbacknames.h"
#include "scripttestfixture.h"

using namespace ScriptTest;
using CANTest::Bytes;

namespace
{
using NamedCallbacks = CScriptGateway;

std::thread::id g_oScriptThread;
std::atomic<int> g_nSignals{0};

// Lua: true when called in the thread that runs the script.
int OnScriptThread(lua_State* L)
{
    lua_pushboolean(L, std::this_thread::get_id() == g_oScriptThread);
    return 1;
}

// Lua: counts up what the test thread waits for.
int Signal(lua_State* L)
{
    (void)L;
    ++g_nSignals;
    return 0;
}

void RegisterTestFunctions(lua_State* L)
{
    g_oScriptThread = std::this_thread::get_id();
    g_nSignals = 0;
    lua_register(L, "OnScriptThread", OnScriptThread);
    lua_register(L, "Signal", Signal);
}

CCorvexSimCANFrame Frame(uint32_t nIdentifier, const char* pszData)
{
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = nIdentifier;
    oFrame.m_strData = Bytes(pszData);
    return oFrame;
}

// Lua: the frame function that records what it got and on which thread.
const char* const RECORDER = R"(
seen = {}
function OnFrame(id, len, data, flags, handle, s, us)
  seen[#seen + 1] = string.format("%X/%d/%s/%d/%s", id, len, table.concat(data, ","), flags,
                                  tostring(OnScriptThread() and handle == h))
  Signal()
end
-- Lets named callbacks run until n were seen (LS_Sleep runs them).
function WaitSeen(n)
  for i = 1, 2000 do
    if #seen >= n then return #seen end
    LS_Sleep(10)
  end
  return #seen
end
)";
}  // namespace

TEST_F(NamedCallbacks, FramesGoToTheNamedFunctionOnTheScriptsThreadInArrivalOrder)
{
    StartGateway("127.0.12.130");
    RegisterTestFunctions(m_oState.Get());
    ASSERT_EQ(Open(false, true), "0");
    ASSERT_EQ(m_oState.Run(RECORDER), "");
    ASSERT_EQ(m_oState.Run("return LS_CANSetCallback(h, 'OnFrame')"), "0");
    m_oCAN.PutOnBus({Frame(0x10, "01"), Frame(0x11, "02 03"), Frame(0x12, "")});
    EXPECT_EQ(m_oState.Run("return WaitSeen(3)"), "3");
    EXPECT_EQ(m_oState.Run("return seen[1], seen[2], seen[3]"),
              "\"10/1/1/0/true\", \"11/2/2,3/0/true\", \"12/0//0/true\"");
    // Named frames are not queued.
    EXPECT_EQ(GetCANMessageList().GetMessageCount(Handle()), -1);
}

TEST_F(NamedCallbacks, RunWhileAGetterWaitsForAnotherHandle)
{
    StartGateway("127.0.12.131");
    CCorvexSim oOtherSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oOtherCAN(oOtherSim);
    ASSERT_EQ(oOtherSim.Start("127.0.12.132", CAN_PORT), 0);
    RegisterTestFunctions(m_oState.Get());
    ASSERT_EQ(Open(false, true), "0");
    ASSERT_EQ(m_oState.Run(RECORDER), "");
    ASSERT_EQ(m_oState.Run("return LS_CANSetCallback(h, 'OnFrame')"), "0");
    ASSERT_EQ(m_oState.Run("local rc; rc, other = LS_CANOpenDevice(false, true, 0, '127.0.12.132', 20000); return rc"),
              "0");

    // The frame for the other handle goes out only after the named function
    // ran, so the getter can only return it if the function ran in its wait.
    std::thread oBus([&] {
        m_oCAN.PutOnBus(Frame(0x20, "AA"));
        if (WaitUntil([] { return g_nSignals.load() >= 1; }))
        {
            oOtherCAN.PutOnBus(Frame(0x21, "BB"));
        }
    });
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(other, 20000)"), "0, 33, 1, {187}, 0, 0, 0");
    oBus.join();
    EXPECT_EQ(m_oState.Run("return #seen, seen[1]"), "1, \"20/1/170/0/true\"");
}

TEST_F(NamedCallbacks, DoNotHoldUpAConfirmationTheScriptWaitsFor)
{
    StartGateway("127.0.12.133");
    RegisterTestFunctions(m_oState.Get());
    ASSERT_EQ(Open(true, true), "0");
    ASSERT_EQ(m_oState.Run(RECORDER), "");
    ASSERT_EQ(m_oState.Run("return LS_CANSetCallback(h, 'OnFrame')"), "0");
    ASSERT_EQ(m_oState.Run("return LS_CANopenSetConfig(h, 1)"), "0");
    ASSERT_EQ(m_oState.Run(R"(
syncs = {}
function OnSYNC(rc, handle, s, us) syncs[#syncs + 1] = rc .. "/" .. tostring(OnScriptThread()) end
function Ignore() end
return LS_CANopenSetCallbacks(h, 'Ignore', 'OnSYNC', 'Ignore', 'Ignore', 'Ignore'))"),
              "0");

    // Frames and a SYNC arrive right before the confirmation the script waits for.
    std::string strBefore;
    for (uint32_t i = 0; i < 5; ++i)
    {
        m_oCAN.AppendIndication(strBefore, 0x203, Frame(0x300 + i, "55"), false);
    }
    const uint8_t cSYNC = 0x2A;
    strBefore += CGatewayTelegram(0x264, 0, &cSYNC, 1).Serialize();
    CCorvexSimFault oFault;
    oFault.m_strBefore = strBefore;
    oFault.m_nTimes = 1;
    m_oSim.SetFault(0x268, oFault);
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDORead(h, 1, 0x1000, 0, 1000)"), "0, 67, 401");
    // They run as soon as the script enters a script function again.
    EXPECT_EQ(m_oState.Run("LS_Sleep(0); return #seen, seen[5], #syncs, syncs[1]"),
              "5, \"304/1/85/0/true\", 1, \"42/true\"");
}

TEST_F(NamedCallbacks, AClosedStateGetsNothing)
{
    StartGateway("127.0.12.134");
    int32_t h = -1;
    {
        CScriptState oFirst;
        ASSERT_EQ(oFirst.Run("local rc; rc, h = LS_CANOpenDevice(false, true, 0, '127.0.12.134', 20000); return rc"),
                  "0");
        h = static_cast<int32_t>(oFirst.Number("return h"));
        ASSERT_EQ(oFirst.Run("function F() end; return LS_CANSetCallback(h, 'F')"), "0");
    }
    // The name stays, its state is gone: frames are dropped, not queued.
    m_oCAN.PutOnBus(Frame(0x1, "01"));
    m_oState.Run("h = " + std::to_string(h));
    EXPECT_EQ(m_oState.Run("return (LS_CANReadDigital(h))"), "0");
    EXPECT_EQ(GetCANMessageList().GetMessageCount(h), -1);
    // Another state takes the handle over.
    RegisterTestFunctions(m_oState.Get());
    ASSERT_EQ(m_oState.Run(RECORDER), "");
    ASSERT_EQ(m_oState.Run("return LS_CANSetCallback(h, 'OnFrame')"), "0");
    m_oCAN.PutOnBus(Frame(0x2, "02"));
    EXPECT_EQ(m_oState.Run("return WaitSeen(1), seen[1]"), "1, \"2/1/2/0/true\"");
}

TEST_F(NamedCallbacks, StopEndsAnEndlessGetterAndAWaitForTheScriptLock)
{
    StartGateway("127.0.12.135");
    ASSERT_EQ(Open(false, true), "0");
    const std::string strHandle = std::to_string(Handle());

    // Script A waits without limit for a frame that never comes, holding the
    // CAN script lock; script B then waits for that lock.
    CScriptState oA;
    CScriptState oB;
    std::shared_ptr<CLuaScriptContext> poA = CLuaScriptContext::Attach(oA.Get());
    std::shared_ptr<CLuaScriptContext> poB = CLuaScriptContext::Attach(oB.Get());
    auto oRunA = std::async(std::launch::async, [&] { return oA.Run("return LS_CANGetMessage(" + strHandle + ", -1)"); });
    auto oRunB = std::async(std::launch::async, [&] {
        return oB.Run("return LS_CANWrite(" + strHandle + ", 1, 0, nil)");
    });
    // B ends on its stop request while A still waits.
    poB->RequestStop();
    const std::string strB = oRunB.get();
    EXPECT_TRUE(IsStopError(strB) || strB == "0") << strB;
    EXPECT_EQ(oRunA.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    poA->RequestStop();
    const std::string strA = oRunA.get();
    EXPECT_TRUE(IsStopError(strA) || strA == "-10, 0, 0, {}, 0, 0, 0") << strA;
}

TEST_F(NamedCallbacks, StopHookEndsPlainLuaInAnotherThread)
{
    CScriptState oScript;
    std::shared_ptr<CLuaScriptContext> poContext = CLuaScriptContext::Attach(oScript.Get());
    CLuaScriptContext::SetStopHook(oScript.Get());
    auto oRun = std::async(std::launch::async, [&] { return oScript.Run("while true do end"); });
    poContext->RequestStop();
    EXPECT_TRUE(IsStopError(oRun.get()));
}

// Named functions run in the script's thread, not in the handle's read
// thread: a request on their own handle is answered and closing it works.
TEST_F(NamedCallbacks, MayMakeRequestsOnTheirOwnHandleAndCloseIt)
{
    StartGateway("127.0.38.20");
    RegisterTestFunctions(m_oState.Get());
    ASSERT_EQ(Open(true, true), "0");
    ASSERT_EQ(m_oState.Run(R"(
done = nil
function OnFrame(id, len, data, flags, handle)
  local rc = LS_CANGetGlobals(handle)
  local wrc = LS_CANWrite(handle, 0x55, 1, {7})
  done = string.format("%d %d %d", rc, wrc, LS_CANCloseDevice(handle))
end
function WaitDone()
  for i = 1, 2000 do
    if done then return done end
    LS_Sleep(10)
  end
  return "none"
end
)"),
              "");
    ASSERT_EQ(m_oState.Run("return LS_CANSetCallback(h, 'OnFrame')"), "0");
    m_oCAN.PutOnBus(Frame(0x30, "01"));
    EXPECT_EQ(m_oState.Run("return WaitDone()"), "\"0 0 0\"");
    EXPECT_EQ(FindDevice(Handle()), nullptr);
    EXPECT_EQ(m_oSim.GetDevice().GetCloseCount(), 1u);
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
}
