// Signing connections off in the background: a window that closes hands its
// connection over and goes at once; this thread waits for the gateway's
// answer to CLOSE, drops the link and deletes the connection.
//
// Notes:
// - Take sends CLOSE on the calling thread (unless it went out already), so
//   the gateway hears it at once; each wait ends at the client's time-out
//   after that CLOSE (CCANDevice::Retire). One thread serves all: the
//   connections are taken in order of their CLOSE, so waiting for them one
//   after the other still ends each one within its own time-out, and
//   connections taken together, as on quitting, are waited for together.
// - A gateway that never answers so holds nothing but this thread, and that
//   only up to the time-out.
// - Finish (quitting; the destructor) returns once every connection taken
//   is gone and the thread has ended. A connection taken after that is
//   signed off and deleted on the caller's thread.
// - The thread starts with the first connection taken.
// - Each connection is retired before it is deleted (CCANDevice::Retire),
//   every wait bounded. One that an interpreter script, its read thread or a
//   send script's call into its client may still use (a script or a call
//   that did not come back) is not deleted: it is left to the end of the
//   process, as the C library leaves a client whose callback does not come
//   back.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "ludevent.h"
#include "ludthread.h"
#include "ludtrace.h"

class CCANDevice;

class CConnectionSignOff : public CLudThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CConnectionSignOff") {}
        ~CClassTrace() override = default;
    };

    CConnectionSignOff() = default;
    // Finish.
    ~CConnectionSignOff() override;

    // GUI thread: takes over the connection (no window, no other user any
    // more), sends its CLOSE when that has not gone out yet, and returns.
    void Take(CCANDevice* poDevice);
    // GUI thread: waits until every connection taken is signed off and
    // gone or left.
    void Finish();
    // Connections left so far, of all sign-offs (tests).
    static size_t GetLeftCount();

protected:
    void Run() override;

private:
    // Deletes the connection once retired; otherwise leaves it.
    void SignOff(CCANDevice* poDevice);

    CClassTrace m_oTrace;
    std::mutex m_oMutex;
    // Taken and not yet signed off, oldest first. Guarded by m_oMutex.
    std::deque<CCANDevice*> m_oPending;
    // Signalled for every connection taken.
    CLudEvent m_oTaken;
    // GUI thread only.
    bool m_bStarted = false;
    bool m_bFinished = false;
};
