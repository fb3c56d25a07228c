// The script handles of the interpreter scripts: small integers that name
// the live connections, so that a script reaches a connection only while it
// exists. LS_AddMessageToQueue and LS_SendTelegram look them up.
//
// Notes:
// - A handle is never given twice, so a handle a script kept from a
//   connection that is gone names nothing (instead of a newer connection).
// - A connection leaves the table under the interpreter lock, and scripts
//   run only under that lock; so a connection that a script found stays
//   alive until the script's call returns.
#pragma once

#include <cstddef>
#include <cstdint>

class CCANDevice;

class CScriptHandleTable
{
public:
    // The handle that never names a connection.
    static constexpr int32_t HANDLE_NONE = 0;

    // A new handle (1, 2, ...) that names nothing yet.
    static int32_t Reserve();
    // The handle names the connection from now on; call it once the
    // connection is fully built.
    static void Enter(int32_t nHandle, CCANDevice* poDevice);
    // Call it under g_oLuaInterpretMutex. A handle not in the table is ignored.
    static void Remove(int32_t nHandle);
    // The connection of the handle, or null. Use the result only while
    // holding g_oLuaInterpretMutex.
    static CCANDevice* Find(int32_t nHandle);
    // Connections in the table (tests).
    static size_t GetCount();
};
