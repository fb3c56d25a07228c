// Interpreter scripts that take the time limit away or block in a C
// function, on a real display against the stand-in gateway: the "Lua error"
// box shows once, closing a window returns at once, and quitting ends
// within the call time limit and the client's time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "blockingfifo.h"
#include "connectionfixture.h"
#include "connectionsignoff.h"
#include "file_test_dir.h"
#include "interpreterrescue.h"
#include "luainterpreter.h"
#include "luascriptpath.h"
#include "windowcloses.h"

using namespace FX;

namespace
{
// Quitting waits at most for the answers to CLOSE and for a script to come
// back within its limit; a script that did not is left.
constexpr long long QUIT_BOUND_MS = CLuaInterpreter::CALL_TIME_LIMIT_MS + CCANDevice::CLIENT_TIMEOUT_MS;
// Closing waits for nothing: well below the client's time-out.
constexpr long long AT_ONCE_MS = CCANDevice::CLIENT_TIMEOUT_MS / 2;

struct ScriptClosingTest : ConnectionTest
{
    CFileTestDir oProgram;

    void SetUp() override
    {
        ConnectionTest::SetUp();
        CLuaScriptPath::SetBaseDirectory(oProgram.Path() + "/");
        Script("idle.lua", "function interpret() end\n");
    }
    void TearDown() override
    {
        ConnectionTest::TearDown();
        CLuaScriptPath::SetBaseDirectory("");
    }
    void Script(const std::string& strName, const std::string& strText)
    {
        CFileTestDir::Write(oProgram.Path("lua/interpret/" + strName), strText);
    }
    // "New connection" with the interpreter script strName on.
    CMessageWindowBase* NewScriptConnection(const std::string& strName)
    {
        CMessageWindowBase* poWindow = NewConnection();
        if (poWindow != nullptr)
        {
            poWindow->GetDevice()->SetLuaSettings(true, strName, false, "");
        }
        return poWindow;
    }
    // A telegram for the newest connection only.
    void SendFrameToNewest()
    {
        const std::string strPayload = DataPayload(0x101, Bytes("01"));
        oSim.SendIndication(oSim.GetConnections().back().m_nId, 0x203, strPayload.data(), strPayload.size());
    }
    // Quits with the windows open; the time it took.
    long long Quit()
    {
        const auto tStart = std::chrono::steady_clock::now();
        delete poFrame;
        poFrame = nullptr;
        return MillisecondsSince(tStart);
    }
};
}  // namespace

TEST_F(ScriptClosingTest, ScriptsThatTakeTheLimitAwayShowTheBoxAndHoldNeitherClosingNorQuitting)
{
    struct Case
    {
        const char* pszWhat;
        const char* pszScript;
    };
    const Case kCases[] = {
        {"hook taken away at the top level", "function interpret(...) end\ndebug.sethook()\nwhile true do end\n"},
        {"hook taken away in interpret", "function interpret(...) debug.sethook() while true do end end\n"},
        {"hook taken away in a coroutine",
         "function interpret(...) coroutine.wrap(function() debug.sethook() while true do end end)() end\n"},
    };
    StartGateway("127.0.18.50");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszWhat);
        if (poFrame == nullptr)
        {
            poFrame = new CMainFrame(TestApplication());
            poFrame->create();
        }
        Script("hang.lua", c.pszScript);
        CMessageWindowBase* poIdle = NewScriptConnection("idle.lua");
        ASSERT_NE(poIdle, nullptr);
        CMessageWindowBase* poHanging = NewScriptConnection("hang.lua");
        ASSERT_NE(poHanging, nullptr);
        const size_t nSeen = oModals.m_vSeen.size();
        SendFrameToNewest();

        // One box, once the limit has stopped the script.
        ASSERT_TRUE(PumpUntil([&] { return oModals.m_vSeen.size() > nSeen; }));
        EXPECT_EQ(oModals.m_vSeen[nSeen].strTitle, "Lua error");
        EXPECT_TRUE(oModals.m_vSeen[nSeen].Shows("did not return within 5 s")) << oModals.m_vSeen[nSeen].vTexts.at(0);

        // Closing the other window and quitting.
        const auto tClose = std::chrono::steady_clock::now();
        Send(poIdle, SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE);
        EXPECT_LT(MillisecondsSince(tClose), AT_ONCE_MS);
        EXPECT_EQ(poFrame->GetMDIClient()->getFirst(), poHanging);
        TestApplication()->runWhileEvents();
        EXPECT_EQ(oModals.m_vSeen.size(), nSeen + 1);
        EXPECT_LT(Quit(), QUIT_BOUND_MS);
        EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
    }
}

TEST_F(ScriptClosingTest, AScriptBlockedInACFunctionIsLeftWithOneBoxAndHoldsNeitherClosingNorQuitting)
{
    StartGateway("127.0.18.51");
    CMessageWindowBase* poIdle = NewScriptConnection("idle.lua");
    ASSERT_NE(poIdle, nullptr);
    int nBlocked = 0;
    // A window whose script blocks in opening a pipe that nobody writes.
    auto fnBlocked = [&](CBlockingFifo& oFifo) {
        Script("blocked.lua", "function interpret(h)\n"
                              "  LS_AddMessageToQueue(h, 'blocked')\n"
                              "  io.open([[" + oFifo.Path() + "]]):close()\n"
                              "end\n");
        CMessageWindowBase* poBlocked = NewScriptConnection("blocked.lua");
        EXPECT_NE(poBlocked, nullptr);
        if (poBlocked != nullptr)
        {
            SendFrameToNewest();
            EXPECT_TRUE(PumpUntil([&] { return Row(poBlocked, 0) == "blocked"; }));
        }
        return poBlocked;
    };
    for (const SWindowClose& oClose : kWindowCloses)
    {
        SCOPED_TRACE(oClose.pszName);
        CBlockingFifo oFifo(oProgram.Path("never" + std::to_string(++nBlocked)));
        CMessageWindowBase* poBlocked = fnBlocked(oFifo);
        ASSERT_NE(poBlocked, nullptr);
        const size_t nSeen = oModals.m_vSeen.size();

        // Its window says once that the script's thread is left.
        ASSERT_TRUE(PumpUntil([&] { return oModals.m_vSeen.size() > nSeen; }));
        EXPECT_EQ(oModals.m_vSeen[nSeen].strTitle, "Lua error");
        EXPECT_TRUE(oModals.m_vSeen[nSeen].Shows("did not come back within 6 s"))
            << oModals.m_vSeen[nSeen].vTexts.at(0);
        EXPECT_TRUE(oModals.m_vSeen[nSeen].Shows("blocked.lua"));

        // Closing the window returns at once.
        const auto tClose = std::chrono::steady_clock::now();
        EXPECT_TRUE(ReturnsUnrescued([&] { oClose.fnClose(poFrame, poBlocked); }, [&] { oFifo.Release(); }));
        EXPECT_LT(MillisecondsSince(tClose), AT_ONCE_MS);
        EXPECT_EQ(poFrame->GetMDIClient()->getFirst(), poIdle);
        EXPECT_EQ(poFrame->GetMDIClient()->getLast(), poIdle);
        TestApplication()->runWhileEvents();
        EXPECT_EQ(oModals.m_vSeen.size(), nSeen + 1);
        // Its thread comes back, so the next script may run.
        oFifo.Release();
    }

    // Quitting at once after a script blocked, with it and the other window
    // open: neither connection is deleted under it, both links drop.
    CBlockingFifo oFifo(oProgram.Path("never"));
    ASSERT_NE(fnBlocked(oFifo), nullptr);
    const size_t nLeftBefore = CConnectionSignOff::GetLeftCount();
    long long nQuitMs = 0;
    EXPECT_TRUE(ReturnsUnrescued([&] { nQuitMs = Quit(); }, [&] { oFifo.Release(); }));
    EXPECT_LT(nQuitMs, QUIT_BOUND_MS);
    EXPECT_EQ(CConnectionSignOff::GetLeftCount(), nLeftBefore + 2);
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
}
