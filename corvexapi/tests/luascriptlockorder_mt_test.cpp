// The two script locks with scripts in real threads: a getter that waits
// runs named callbacks which call functions of the other kind, and closing a
// device does not wait behind another script's getter of the other kind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "scripttestfixture.h"

using namespace ScriptTest;
using CANTest::Bytes;

namespace
{

// Lua: counts up the counter of its upvalue.
int CountUp(lua_State* L)
{
    ++*static_cast<std::atomic<int>*>(lua_touserdata(L, lua_upvalueindex(1)));
    return 0;
}

// Registers a function (Signal() unless named) in the state, counting into nCounter.
void RegisterSignal(lua_State* L, std::atomic<int>& nCounter, const char* pszName = "Signal")
{
    lua_pushlightuserdata(L, &nCounter);
    lua_pushcclosure(L, CountUp, 1);
    lua_setglobal(L, pszName);
}

CCorvexSimCANFrame Frame(uint32_t nIdentifier)
{
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = nIdentifier;
    oFrame.m_strData = Bytes("01");
    return oFrame;
}

// A script run in a thread of its own, with its stop request at hand.
class CScriptRun
{
public:
    CScriptRun(CScriptState& oState, const std::string& strChunk)
        : m_poContext(CLuaScriptContext::Attach(oState.Get())),
          m_oResult(std::async(std::launch::async, [&oState, strChunk] { return oState.Run(strChunk); }))
    {
    }
    CScriptRun(const CScriptRun&) = delete;
    CScriptRun& operator=(const CScriptRun&) = delete;
    ~CScriptRun() { Result(); }

    bool IsDone() { return m_oResult.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The script's results; a script still running after the tests' deadline
    // is stopped (and reported) so that no test hangs.
    std::string Result()
    {
        if (!m_oResult.valid())
        {
            return m_strResult;
        }
        if (m_oResult.wait_for(std::chrono::milliseconds(WAIT_MS)) != std::future_status::ready)
        {
            ADD_FAILURE() << "script still running; stopped";
            m_poContext->RequestStop();
        }
        m_strResult = m_oResult.get();
        return m_strResult;
    }
    void Stop() { m_poContext->RequestStop(); }

private:
    std::shared_ptr<CLuaScriptContext> m_poContext;
    std::future<std::string> m_oResult;
    std::string m_strResult;
};

// Lua for the CAN frame function of a handle: the first frame only signals
// (the script is then in, or right before, its getter); later ones write.
const char* const WRITE_ON_FRAME = R"(
frames = 0
function OnFrame(id, len, data, flags, handle, s, us)
  frames = frames + 1
  if frames > 1 then written = LS_CANWrite(handle, 0x321, 1, {7}) end
  Signal()
end
)";

// Script A on the fixture's gateway (its frame function writes, its CANopen
// indications are queued) and a second gateway for script B.
class ScriptLockOrder : public CScriptGateway
{
protected:
    void StartGateways(const char* pszAddress, const char* pszOtherAddress)
    {
        StartGateway(pszAddress);
        m_strOtherAddress = pszOtherAddress;
        ASSERT_EQ(m_oOtherSim.Start(pszOtherAddress, CAN_PORT), 0);
        RegisterSignal(m_oState.Get(), m_nSignals);
        ASSERT_EQ(Open(false, true), "0");
        ASSERT_EQ(m_oState.Run(WRITE_ON_FRAME), "");
        ASSERT_EQ(m_oState.Run("return LS_CANSetCallback(h, 'OnFrame'), LS_CANopenSetConfig(h, 1)"), "0, 0");
    }
    // Opens the second gateway's device into the global h of the state.
    std::string OpenOther(CScriptState& oState)
    {
        return oState.Run("local rc; rc, h = LS_CANOpenDevice(false, true, 0, '" + m_strOtherAddress + "', " +
                          std::to_string(WAIT_MS) + "); return rc");
    }

    std::atomic<int> m_nSignals{0};
    std::string m_strOtherAddress;
    CCorvexSim m_oOtherSim{CCorvexSim::DEVICE_TYPE_CAN};
    CCorvexSimCAN m_oOtherCAN{m_oOtherSim};
};
}  // namespace

TEST_F(ScriptLockOrder, CloseGoesOnWhileAGetterOfTheOtherKindWaitsAndItsCallbackWrites)
{
    // B's device is on the second gateway, so that A's traffic reaches A only.
    StartGateways("127.0.12.190", "127.0.12.193");
    CScriptState oOther;
    ASSERT_EQ(OpenOther(oOther), "0");

    // Script A waits for a PDO; a frame's function runs in its wait.
    CScriptRun oA(m_oState, "return LS_CANopenGetPDO(h, " + std::to_string(WAIT_MS) + ")");
    m_oCAN.PutOnBus(Frame(0x10));
    ASSERT_TRUE(WaitUntil([&] { return m_nSignals.load() >= 1; }));

    // Script B closes its own device meanwhile: it needs no CANopen lock.
    CScriptRun oB(oOther, "return LS_CANCloseDevice(h)");
    EXPECT_TRUE(WaitUntil([&] { return oB.IsDone(); }));
    EXPECT_EQ(oB.Result(), "0");

    // A's frame function writes with a CAN function inside the CANopen getter.
    m_oCAN.PutOnBus(Frame(0x11));
    EXPECT_TRUE(m_oCAN.WaitForWrittenCount(1, WAIT_MS));
    EXPECT_TRUE(WaitUntil([&] { return m_nSignals.load() >= 2; }));
    // The PDO ends A's wait long before its time-out.
    m_oCAN.GetCANopen().SendPDOIndication(3, 1, Bytes("0A"));
    EXPECT_EQ(oA.Result(), "0, 3, 1, {10}, 0, 0");
    EXPECT_EQ(m_oState.Run("return written"), "0");
}

TEST_F(ScriptLockOrder, GettersOfBothKindsRunCallbacksThatCallTheOtherKind)
{
    // Script A: a CANopen getter whose CAN frame function writes.
    StartGateways("127.0.12.191", "127.0.12.192");
    std::atomic<int> nEnteredA{0};
    RegisterSignal(m_oState.Get(), nEnteredA, "Entered");
    ASSERT_EQ(m_oState.Run("local write = OnFrame\nfunction OnFrame(...) Entered() return write(...) end"), "");

    // Script B: a CAN getter whose SYNC function asks for the CANopen mode.
    CScriptState oOther;
    std::atomic<int> nSignalsB{0};
    std::atomic<int> nEnteredB{0};
    RegisterSignal(oOther.Get(), nSignalsB);
    RegisterSignal(oOther.Get(), nEnteredB, "Entered");
    ASSERT_EQ(OpenOther(oOther), "0");
    ASSERT_EQ(oOther.Run(R"(
syncs = 0
function OnSYNC(rc, handle, s, us)
  Entered()
  syncs = syncs + 1
  if syncs > 1 then config = select(2, LS_CANopenGetConfig(handle)) end
  Signal()
end
function Ignore() end
return LS_CANopenSetConfig(h, 1), LS_CANopenSetCallbacks(h, 'Ignore', 'OnSYNC', 'Ignore', 'Ignore', 'Ignore'))"),
              "0, 0");

    const std::string strWait = std::to_string(WAIT_MS);
    CScriptRun oA(m_oState, "return LS_CANopenGetPDO(h, " + strWait + ")");
    CScriptRun oB(oOther, "return LS_CANGetMessage(h, " + strWait + ")");
    m_oCAN.PutOnBus(Frame(0x10));
    m_oOtherCAN.GetCANopen().SendSYNCIndication(1);
    ASSERT_TRUE(WaitUntil([&] { return m_nSignals.load() >= 1 && nSignalsB.load() >= 1; }));

    // Each getter now runs a function that calls the other kind. Where the
    // threads are when the functions start decides who waits for whom: A's
    // write for B's getter, B's call for A's getter, or neither; with the
    // other kind's lock held while a callback ran, both would wait for ever.
    m_oCAN.PutOnBus(Frame(0x11));
    m_oOtherCAN.GetCANopen().SendSYNCIndication(2);
    ASSERT_TRUE(WaitUntil([&] { return nEnteredA.load() >= 2 && nEnteredB.load() >= 2; }));
    // Both functions are under way: what ends the getters cannot overtake them.
    m_oCAN.GetCANopen().SendPDOIndication(3, 1, Bytes("0A"));
    m_oOtherCAN.PutOnBus(Frame(0x22));
    EXPECT_EQ(oA.Result(), "0, 3, 1, {10}, 0, 0");
    EXPECT_EQ(oB.Result(), "0, 34, 1, {1}, 0, 0, 0");
    EXPECT_TRUE(m_oCAN.WaitForWrittenCount(1, WAIT_MS));
    EXPECT_EQ(m_oState.Run("return written"), "0");
    EXPECT_EQ(oOther.Run("return config"), "1");
}

TEST_F(ScriptLockOrder, CloseWaitsForACANopenCallOfAnotherScriptOnTheSameDevice)
{
    StartGateway("127.0.12.194");
    ASSERT_EQ(Open(false, true), "0");
    ASSERT_EQ(m_oState.Run("return LS_CANopenSetConfig(h, 1)"), "0");
    CScriptState oOther;
    oOther.Run("h = " + std::to_string(Handle()));

    // The answer to A's SDO read comes late; B closes the device meanwhile.
    CCorvexSimFault oFault;
    oFault.m_nDelayMs = 500;
    oFault.m_nTimes = 1;
    m_oSim.SetFault(0x268, oFault);
    CScriptRun oA(m_oState, "return LS_CANopenSendSDORead(h, 1, 0x1000, 0, 1000)");
    ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(0x268, WAIT_MS));
    CScriptRun oB(oOther, "return LS_CANCloseDevice(h)");
    // The close takes the client away only after A's call is over.
    EXPECT_EQ(oA.Result(), "0, 67, 401");
    EXPECT_EQ(oB.Result(), "0");
}
