// The device table: small integer handles, each naming one open gateway
// connection, for the script functions and the flat C interface, which hold
// handles instead of client objects.
//
// Notes:
// - Handles count up from 1 and are never reused; a handle number is drawn
//   before anything else, so a failed open uses one up too.
// - Entries made by OpenDevice own their client; entries given to AddDevice
//   stay their caller's, and the caller removes the handle before the entry
//   or its client goes, and lets the client go only once no call is inside
//   it (CCorvexClient::WaitNoCallInside).
// - Closing takes an entry out of the table under the table's lock and
//   deletes the client after releasing it: deleting a client joins its read
//   thread, which may be inside a callback that looks a handle up. A close
//   waits for that read thread at most the shutdown time: a callback that
//   does not come back holds the close no longer; its client is kept aside
//   (below) until the callback has returned.
// - Calls of other threads on a handle's client (the flat interface, the
//   script functions) are counted in under the table's lock
//   (EnterDeviceCall), so once a close has taken the handle out, no new call
//   finds the client. The close asks the connection to end, which brings
//   the calls under way out of their waits and sends, and deletes the client
//   once they have left it. It waits for them at most the shutdown time; a
//   client with a call still inside then is kept aside, as a client whose
//   read thread has not come back is (below), never deleted under the call.
// - The handle lock and the table lock are never held together.
// - The table and both locks are made on first use and never destroyed: a
//   program that loaded the shared library at run time and exits with
//   handles open gets its static objects destroyed before the library's
//   unload entry closes the table.
// - CloseAllDevices first clears every handle's callbacks in one pass, so
//   that none starts once closing has begun, then asks every connection to
//   end before it waits for any, so read threads held up in callbacks that
//   do not come back (a program ending while they run) cost one shutdown
//   time together, not one each. A client whose read thread, or a call on
//   it, has not come back by then is left as it is, never deleted: that
//   thread may still return into it. This is meant for the end of the
//   process, where it is only memory.
// - Closes from callbacks. A callback closing its own handle is refused
//   with 0x50000 and changes nothing (its client cannot be deleted under
//   it). A close in any read thread never waits without bound for another
//   read thread, which may be in a callback closing the caller's handle in
//   turn: it waits at most the shutdown time, and not at all when that
//   thread waits in a close leading back to the caller. The handle is
//   closed either way; a client whose read thread has not come back yet,
//   or that a call of another thread is still inside, is kept aside and
//   deleted by a later OpenDevice, AddDevice, CloseDevice or CloseAllDevices
//   once they have (a close in a read thread does not wait for such calls).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "clientcall.h"
#include "corvexclient.h"
#include "ludmutex.h"

class CDeviceEntry
{
public:
    CDeviceEntry() = default;
    CDeviceEntry(const CDeviceEntry&) = delete;
    CDeviceEntry& operator=(const CDeviceEntry&) = delete;
    // Deletes the client when the entry owns it.
    ~CDeviceEntry();

    CCorvexClient* m_poClient = nullptr;
    std::string m_strAddress;
    int32_t m_nPort = 0;
    int32_t m_nHandle = -1;
    int32_t m_nDeviceType = 0;
    bool m_bOwned = false;
};

// The handle meaning "no device".
constexpr int32_t DEVICE_HANDLE_NONE = -1;

// The last handle given out (0 at start) and its lock.
extern int32_t g_nLastDeviceHandle;
extern CLudMutex& g_oHandleMutex;
// The table and its lock.
extern std::map<int32_t, CDeviceEntry*>& g_oDeviceMap;
extern CLudMutex& g_oDeviceMapMutex;

// Creates a client of nDeviceType (1 I2C, 2 CAN, 3 SPI, 9 flash
// programmer), connects it to strAddress at port type + index x 100 + 4999
// (CAN: an index outside 0..3 counts as 0) and enters it under a new
// handle. Does not send OPEN. An unknown type gives 0x910000 and leaves the
// drawn number in nHandle; a failed connect gives its result and handle -1,
// and so does a port outside 1..65535 (with 0x920000).
int32_t OpenDevice(int32_t& nHandle, const std::string& strAddress, int32_t nTimeout, int32_t nDeviceType,
                   int32_t nPortIndex, CLudTCPIPBase::ESocketType nSocketType = CLudTCPIPBase::SOCKET_TCP);
// 0, or 0x900000 for a handle not in the table, or 0x50000 (nothing
// changed) in the read thread of the handle's own client. Deletes the
// client only when the entry owns it, once no call is inside (see the
// notes; waits at most the shutdown time); does not send CLOSE.
int32_t CloseDevice(int32_t nHandle);
// Closes every handle, in handle order, within one shutdown time of the
// connections (see the notes).
void CloseAllDevices();
// Enters the caller's entry (client, address, port and device type filled
// in) under a new handle, written to nHandle and to the entry.
void AddDevice(int32_t& nHandle, CDeviceEntry* poEntry);
// The entry of a handle, or null.
CDeviceEntry* FindDevice(int32_t nHandle);
// Counts a call in on the client of a handle (oCall holds it until it
// goes); false, and nothing held, for a handle not in the table.
bool EnterDeviceCall(int32_t nHandle, CClientCall<CCorvexClient>& oCall);
// True in the read thread of the handle's client, that is in one of its
// callbacks, where the handle must not be closed.
bool IsDeviceReadThread(int32_t nHandle);

// The client behind a CAN handle: a callback CAN client carrying its handle.
CCorvexClient* CreateCANDeviceClient(int32_t nHandle, int32_t nTimeout);
