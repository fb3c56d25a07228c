// A script in Lua drives the stand-in gateway through the script functions,
// as a send script of the desktop program would.
#include <gtest/gtest.h>

#include <string>

#include "scripttestfixture.h"

using namespace ScriptTest;
using CANTest::Hex;

TEST(ScriptFile, OpensWritesReceivesAndCloses)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    ASSERT_EQ(oSim.Start("127.0.12.170", CAN_PORT), 0);
    CCapturedOutput oOutput;
    CScriptState oState;
    lua_State* L = oState.Get();
    lua_pushstring(L, "127.0.12.170");
    lua_setglobal(L, "ADDRESS");
    ASSERT_EQ(luaL_loadfile(L, CORVEXAPI_TEST_DIR "lua/roundtrip.lua"), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "ok");

    EXPECT_EQ(oCAN.GetGlobals().m_nMode, 1);
    ASSERT_EQ(oCAN.GetWrittenCount(), 1u);
    EXPECT_EQ(Hex(oCAN.GetWrittenFrames().at(0).m_strData), "11 22 33");
    EXPECT_EQ(oSim.GetDevice().GetCloseCount(), 1u);
    EXPECT_TRUE(oSim.WaitForConnectionCount(0, WAIT_MS));
}
