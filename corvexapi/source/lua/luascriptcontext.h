// What the script functions keep per Lua state: the named callbacks that
// receiving threads queued for the script's own thread, and the stop request
// that the script thread's owner sets.
//
// Notes:
// - No Lua state is entered from a receiving thread and no script lock is
//   taken there: a receiving thread only queues the message with the name of
//   the Lua function, and the script's thread calls the pending functions,
//   in arrival order, whenever it enters a script function and while one of
//   them waits.
// - The context lives in a userdata of the state (the registry holds it);
//   closing the state closes the context, and messages for it are dropped
//   from then on, also while an owner still holds it for its stop request.
// - A stop request ends every wait of the state's script functions (also a
//   wait for a script lock); every script function called afterwards raises
//   the Lua error "Script stopped", and with SetStopHook so does any running
//   Lua code, so the script unwinds to its protected call.
// - Pending callbacks are bounded per kind like the message lists, and
//   report their drops the same way (once per run of drops).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

extern "C" {
#include <lua.h>
}

#include "luacanmessagelist.h"
#include "luacanopenmessagelist.h"
#include "ludevent.h"

class CLuaScriptLock;

// One received message for a named Lua function; the variant's index is its kind.
using CLuaCallbackMessage = std::variant<CCANMessage, CCANopenPDOMessage, CCANopenSYNCMessage, CCANopenEMCYMessage,
                                         CCANopenGUARDMessage, CCANopenUndefinedMessage>;

class CLuaScriptContext
{
public:
    enum EQueueResult
    {
        QUEUED,
        // The kind's pending callbacks reached MAX_PENDING; the message is
        // dropped, the first of a run of drops.
        FULL,
        // Dropped again, without room in between.
        STILL_FULL,
        // The state is gone; the message is dropped.
        CLOSED,
    };

    static constexpr size_t MAX_PENDING = CLuaMessageList<CCANMessage>::MAX_RECORDS;
    // Lua instructions between two looks of the stop hook.
    static constexpr int STOP_HOOK_INSTRUCTIONS = 1000;

    CLuaScriptContext() = default;
    CLuaScriptContext(const CLuaScriptContext&) = delete;
    CLuaScriptContext& operator=(const CLuaScriptContext&) = delete;

    // The state's context, made on first use, for an owner that keeps it to
    // request the stop from another thread. Call it in the script's thread
    // (or before the script runs).
    static std::shared_ptr<CLuaScriptContext> Attach(lua_State* L);
    // The state's context, made on first use; valid while the state lives.
    static CLuaScriptContext& Of(lua_State* L);
    // Lets running Lua code of the state raise "Script stopped" once the stop
    // is requested: the state's program hook (CLuaHookGuard), which the
    // script's own hooks cannot take away.
    static void SetStopHook(lua_State* L);

    // Any thread.
    void RequestStop();
    bool IsStopRequested() const { return m_bStopRequested.load(); }
    bool IsClosed() const { return m_bClosed.load(); }
    // Receiving threads: a message for the Lua function pszName.
    EQueueResult Queue(const std::shared_ptr<const std::string>& poName, const CLuaCallbackMessage& oMessage);
    size_t GetPendingCount();

    // The script's thread. Calls the pending functions in arrival order; a
    // Lua error in one is not reported. Does nothing inside a callback.
    void RunPending(lua_State* L);
    // Waits up to nTimeout ms (-1: no limit) for poEvent, calling pending
    // callbacks meanwhile; true when poEvent came, false on time-out or stop.
    // A null event only sleeps. A script lock the caller holds (poHeld) is
    // given up while the callbacks run, so that they can call functions of
    // the other kind without taking the two locks in the opposite order.
    bool Wait(lua_State* L, CLudEvent* poEvent, int64_t nTimeout, CLuaScriptLock* poHeld = nullptr);

private:
    struct SPending
    {
        std::shared_ptr<const std::string> m_poName;
        CLuaCallbackMessage m_oMessage;
    };

    static std::shared_ptr<CLuaScriptContext>& Holder(lua_State* L);
    // __gc of the holder userdata.
    static int Collect(lua_State* L);
    // Calls one pending function, in protected mode.
    static int Dispatch(lua_State* L);
    static void StopHook(lua_State* L, lua_Debug* poDebug);
    bool TakePending(SPending& oPending);

    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bClosed{false};
    // Signalled for each queued callback and for the stop request.
    CLudEvent m_oWakeEvent;
    std::mutex m_oMutex;
    std::deque<SPending> m_oPending;
    size_t m_anPendingPerKind[std::variant_size_v<CLuaCallbackMessage>] = {};
    CLuaDropRun m_aoDropsPerKind[std::variant_size_v<CLuaCallbackMessage>];
    // Only the script's thread reads and writes it.
    bool m_bRunningCallbacks = false;
};
