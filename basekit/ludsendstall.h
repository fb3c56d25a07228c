// How long the peer of a connection has taken none of its bytes: the sends
// that wait for room in the socket count that time together.
//
// Notes:
// - Room in the socket is no sign of a reading peer: the system may give a
//   socket more buffer now and then, and a send that waited its whole time
//   then still goes out, so that the next one would start its time afresh
//   and a peer that reads nothing would be kept for good. What counts is
//   what the peer's side has acknowledged: the bytes the socket took less
//   those still in its send queue.
// - One object per connection, used under the connection's send lock.
#pragma once

#include <chrono>
#include <cstdint>

class CLudSendStall
{
public:
    using CClock = std::chrono::steady_clock;

    // The figures belong to connection nConnection (a count of connections
    // made); a new one starts with nothing written and no stall.
    void Begin(uint64_t nConnection);
    // The socket took nBytes more.
    void Written(uint64_t nBytes) { m_nWritten += nBytes; }
    // A send has to wait for room while nQueued bytes are still in the
    // socket's send queue: the time by which the peer must have taken
    // something, nTimeoutMs after it last did (LUD_INFINITE: never).
    CClock::time_point OnWait(uint64_t nQueued, CClock::time_point tNow, uint32_t nTimeoutMs);

    uint64_t GetWritten() const { return m_nWritten; }

private:
    uint64_t m_nConnection = 0;
    uint64_t m_nWritten = 0;
    // What the peer had taken when the stall began, and when that was.
    uint64_t m_nTakenAtStall = 0;
    bool m_bStalled = false;
    CClock::time_point m_tStalledSince;
};
