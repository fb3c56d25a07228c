// Speed of the script callback on the receive path: a received CAN frame
// handed to its handle's queue (no Lua function named) or queued for the
// script state that named one, and taken out again by the script's side.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "luacallbacknames.h"
#include "luacanfunctions.h"
#include "luascriptcontext.h"

namespace
{
const uint8_t kData[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Frames into the queue of a handle nobody named a function for; every
// 1000 frames the script's side takes them out, as a script that keeps up.
void BM_FrameToQueue(benchmark::State& oState)
{
    constexpr int32_t HANDLE = 0x7FFF0001;
    CCANMessage oTaken;
    int nQueued = 0;
    for (auto _ : oState)
    {
        OnCANData(0x123, kData, 8, 0, HANDLE, 1, 2);
        if (++nQueued == 1000)
        {
            while (GetCANMessageList().TakeMessage(HANDLE, oTaken) > 0)
            {
            }
            nQueued = 0;
        }
    }
    oState.SetItemsProcessed(oState.iterations());
}
BENCHMARK(BM_FrameToQueue);

// Frames for a named Lua function: queued for the state's thread, which
// calls the function for every 1000 of them.
void BM_FrameToNamedFunction(benchmark::State& oState)
{
    constexpr int32_t HANDLE = 0x7FFF0002;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "n = 0; function OnFrame(id, len, data) n = n + len end");
    auto poNames = std::make_shared<CCANCallbackNames>();
    poNames->m_apoNames[0] = std::make_shared<const std::string>("OnFrame");
    poNames->m_poContext = CLuaScriptContext::Attach(L);
    GetCANCallbackNames().Set(HANDLE, poNames);
    CLuaScriptContext& oContext = CLuaScriptContext::Of(L);
    int nQueued = 0;
    for (auto _ : oState)
    {
        OnCANData(0x123, kData, 8, 0, HANDLE, 1, 2);
        if (++nQueued == 1000)
        {
            oContext.RunPending(L);
            nQueued = 0;
        }
    }
    oState.SetItemsProcessed(oState.iterations());
    GetCANCallbackNames().Erase(HANDLE);
    lua_close(L);
}
BENCHMARK(BM_FrameToNamedFunction);
}  // namespace
