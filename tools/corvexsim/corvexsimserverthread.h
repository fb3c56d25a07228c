// Stand-in gateway: the serving thread. It accepts clients, reads and frames
// their requests, hands each frame to the sim, and writes every connection's
// queued bytes, as the stream cut and the output hold say.
//
// Notes:
// - One poll loop over the listening socket, a wake-up eventfd and all
//   client sockets; every socket is non-blocking, so the loop never blocks
//   anywhere but in poll, and a stop (stop event, then the eventfd) ends it
//   at once.
// - Delayed answers and pauses between pieces are deadlines of the loop,
//   not sleeps, so one slow answer holds up no other connection.
// - While a connection's unwritten output is at READ_PAUSE_LIMIT or more, its
//   requests are neither taken from the framer nor read from the socket: a
//   client that sends requests without reading the answers is held back by
//   TCP, and the queue stays below the limit plus one answer. The same
//   holds while a flood fault still owes confirmations: they are queued a
//   batch at a time whenever the output runs low.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "corvexsimfault.h"
#include "corvexsimrequestlog.h"
#include "ludthread.h"
#include "ludtrace.h"

class CCorvexSim;
class CCorvexSimConnection;

// What the sim wants done after one received frame.
class CCorvexSimAnswer
{
public:
    // Bytes to queue on the connection (none, one or several telegrams).
    std::string m_strBytes;
    // 0: now; else this much later.
    uint32_t m_nDelayMs = 0;
    // Close the connection after the bytes (and all queued before) are written.
    bool m_bClose = false;
    // Unsolicited confirmations to follow the bytes (none while m_nLeft is 0).
    CCorvexSimFlood m_oFlood;

    void Clear()
    {
        m_strBytes.clear();
        m_nDelayMs = 0;
        m_bClose = false;
        m_oFlood.m_nLeft = 0;
    }
};

class CCorvexSimServerThread : public CLudThread
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexSimServerThread") {}
        ~CClassTrace() override = default;
    };

    static constexpr size_t READ_PAUSE_LIMIT = 4u << 20;
    // Receives per connection and loop round, so that one busy client does
    // not starve the others.
    static constexpr int READS_PER_ROUND = 4;
    // A flood tops the output up to about this much.
    static constexpr size_t FLOOD_BATCH_BYTES = 256u << 10;

    // Takes over the listening socket; the wake-up eventfd stays the sim's.
    CCorvexSimServerThread(CCorvexSim& oSim, int nListenSocket, int nWakeFd);
    ~CCorvexSimServerThread() override;

    // Signals the stop event and wakes the loop; Stop then joins.
    void RequestStop();

protected:
    void Run() override;

private:
    struct CDelayed
    {
        std::chrono::steady_clock::time_point m_tDue;
        uint32_t m_nConnection;
        std::string m_strBytes;
        bool m_bClose;
    };

    void AcceptClients();
    static bool IsReadPaused(const CCorvexSimConnection& oConnection);
    // Hands the buffered whole frames to the sim, as long as reading is not paused.
    void ProcessFrames(CCorvexSimConnection& oConnection);
    // False when the connection is to be closed.
    bool ReadClient(CCorvexSimConnection& oConnection);
    void Apply(CCorvexSimConnection& oConnection, CCorvexSimAnswer& oAnswer);
    // Queues the next batch of a flood once the output has run low.
    void FeedFlood(CCorvexSimConnection& oConnection);
    // False when the socket failed.
    bool Flush(CCorvexSimConnection& oConnection, std::chrono::steady_clock::time_point tNow, bool bHeld);
    void RunDueDelayed(std::chrono::steady_clock::time_point tNow);
    void RefreshStreamCut();
    size_t NextPieceSize(size_t nAvailable);
    void CloseConnection(size_t nIndex);
    void CloseAll();
    void DrainWake();

    CClassTrace m_oTrace;
    CCorvexSim& m_roSim;
    int m_nListenSocket;
    int m_nWakeFd;
    uint32_t m_nNextId = 1;
    std::vector<std::shared_ptr<CCorvexSimConnection>> m_oConnections;
    std::vector<CDelayed> m_oDelayed;
    CCorvexSimAnswer m_oAnswer;
    CCorvexSimRequest m_oRequest;
    std::string m_strFloodBatch;
    CCorvexSimStreamCut m_oCut;
    uint32_t m_nCutGeneration = 0;
    std::mt19937 m_oRandom;
};
