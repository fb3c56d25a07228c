// Process-wide access to the one published trace server: a pointer guarded
// by a lock, and a reference count per server, so that no trace call can use
// a server that is being destroyed.
#pragma once

#include "ludmutex.h"

class CLudTraceServer;

// Guards g_poTraceServer and every server's reference count. Never destroyed:
// channels of static objects may still trace while the process exits.
extern CLudMutex& g_oTraceServerMutex;

// The published server with one reference taken (give it back with Release), or null.
CLudTraceServer* GetTraceServer();
// Publishes poServer (null unpublishes) and starts its monitor when configured.
void SetTraceServer(CLudTraceServer* poServer);
// Unpublishes poServer when it is the published one (a server's Shutdown).
void UnpublishTraceServer(CLudTraceServer* poServer);
