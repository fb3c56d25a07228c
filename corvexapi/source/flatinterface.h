// The C++ side of the flat interface: finding a handle's client of the kind
// a function needs, the computer's free memory, and the interface's own trace
// server. Not exported from the shared library.
#pragma once

#include <cstdint>

#include "clientcall.h"
#include "corvexapi.h"

class CCorvexClient;
class CCorvexClientCAN;
class CCorvexClientCANDll;

// 0 and the handle's client in oCall, counted in as a call inside it until
// oCall goes (or leaves it), or 0x900000 (oCall then holds none).
int32_t FindClient(int32_t nHandle, CClientCall<CCorvexClient>& oCall);
// As FindClient, and 0x910000 when the client is not a CAN client.
int32_t FindCANClient(int32_t nHandle, CClientCall<CCorvexClientCAN>& oCall);
// As FindClient, and 0x910000 when the client is not the callback CAN
// client of a handle opened through this interface.
int32_t FindCANDllClient(int32_t nHandle, CClientCall<CCorvexClientCANDll>& oCall);

// The computer's available physical memory in kilobytes (MemAvailable, or
// free and buffer memory where the kernel does not report it).
uint64_t GetFreeMemoryKB();

// Makes a daily-file trace server of the interface's own in the program's
// directory, configured from its Trace.ini, unless the process has a server;
// first stops one made before.
void StartAPITrace();
// Deletes the server StartAPITrace made, if it made one.
void StopAPITrace();
