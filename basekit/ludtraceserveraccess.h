// Process-wide access to the one published trace server: a pointer guarded
// by a lock, and a reference count per server, so that no trace call can use
// a server that is being destroyed.
//
// Notes: beside the pointer stands a stamp that changes whenever a server is
// published or unpublished and whenever a server's channel levels may have
// changed. A channel that saw the current stamp knows that its id and mask
// are still right, so a trace call whose level is off reads the stamp and
// the mask and takes no lock. The stamp is odd while a server is published.
#pragma once

#include <atomic>
#include <cstdint>

#include "ludmutex.h"

class CLudTraceServer;

// Guards g_poTraceServer and every server's reference count. Never destroyed:
// channels of static objects may still trace while the process exits.
extern CLudMutex& g_oTraceServerMutex;

// Changes on every publication and every change of channel levels; odd
// while a server is published. Read without a lock by every trace call.
extern std::atomic<uint64_t> g_nTraceServerStamp;

inline bool IsTraceServerStampPublished(uint64_t nStamp)
{
    return (nStamp & 1) != 0;
}

// A server's channel levels may have changed: channels fetch their masks again.
void NoteTraceLevelsChanged();

// The published server with one reference taken (give it back with Release), or null.
CLudTraceServer* GetTraceServer();
// Publishes poServer (null unpublishes) and starts its monitor when configured.
void SetTraceServer(CLudTraceServer* poServer);
// Unpublishes poServer when it is the published one (a server's Shutdown).
void UnpublishTraceServer(CLudTraceServer* poServer);
