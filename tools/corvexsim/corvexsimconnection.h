// Stand-in gateway: one accepted client connection: its socket, its receive
// framing and its queue of bytes to send.
//
// Notes:
// - Only the serving thread does socket I/O and closes the socket. Any
//   thread may queue bytes: they go into the pending buffer under the lock,
//   and the serving thread swaps the whole pending buffer with its drained
//   sending buffer, so both keep their capacity and a steady stream of
//   telegrams costs no allocation.
// - Producers never wait on the socket: what does not fit under their limit
//   gets FULL and is dropped and counted (CountDropped); only a stream that
//   is not paced waits on the sim's space event, and only while every one of
//   its targets is full.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "corvexsimfault.h"
#include "corvexsimframer.h"

class CCorvexSimConnection
{
public:
    enum EQueueResult : int32_t
    {
        // Queued; the pending buffer was empty, so the serving thread must be woken.
        QUEUED_WAKE = 0,
        QUEUED = 1,
        // Not queued: the output already holds the limit or more.
        FULL = 2,
        // Not queued: the connection is closed.
        CLOSED = 3,
    };

    CCorvexSimConnection(uint32_t nId, int nSocket, const std::string& strPeerAddress, uint16_t nPeerPort);
    CCorvexSimConnection(const CCorvexSimConnection&) = delete;
    CCorvexSimConnection& operator=(const CCorvexSimConnection&) = delete;
    // Closes the socket when the serving thread has not.
    ~CCorvexSimConnection();

    uint32_t GetId() const { return m_nId; }
    const std::string& GetPeerAddress() const { return m_strPeerAddress; }
    uint16_t GetPeerPort() const { return m_nPeerPort; }

    // Any thread. nLimit: refuse when the output holds that many bytes or more.
    EQueueResult Queue(const void* pData, size_t nLength, size_t nLimit);
    // Bytes queued and not yet written.
    size_t GetOutputSize() const { return m_nOutputSize.load(); }
    bool IsClosed() const { return m_bClosed.load(); }
    // Any thread: asks the serving thread to close at once.
    void RequestClose() { m_bCloseRequested.store(true); }
    bool IsCloseRequested() const { return m_bCloseRequested.load(); }
    uint64_t GetBytesReceived() const { return m_nBytesReceived.load(); }
    uint64_t GetBytesSent() const { return m_nBytesSent.load(); }
    // Successful send calls so far (how the stream was cut into writes).
    uint64_t GetSendCalls() const { return m_nSendCalls.load(); }
    // A producer dropped what did not fit; true the first time, so that the
    // producer can say so once.
    bool CountDropped(uint64_t nTelegrams, size_t nBytes);
    uint64_t GetDroppedTelegrams() const { return m_nDroppedTelegrams.load(); }
    uint64_t GetDroppedBytes() const { return m_nDroppedBytes.load(); }

    // Serving thread only from here on.
    int GetSocket() const { return m_nSocket; }
    CCorvexSimFramer& GetFramer() { return m_oFramer; }
    void AddReceived(size_t n) { m_nBytesReceived.fetch_add(n); }
    // The bytes to write next; when the sending buffer is drained, the pending
    // one takes its place first. False when there is nothing to write.
    bool GetSendData(const char*& pData, size_t& nLength);
    void Sent(size_t n);
    // Marks the connection closed (producers get CLOSED from now on), drops
    // the queued bytes and closes the socket.
    void Close();

    // Close once everything queued is written (a fault asked for it).
    bool m_bCloseWhenDrained = false;
    // What a flood fault still owes this client.
    CCorvexSimFlood m_oFlood;
    // Not before this time is the next piece written (stream cut with a gap).
    std::chrono::steady_clock::time_point m_tNextSend{};

private:
    const uint32_t m_nId;
    int m_nSocket;
    const std::string m_strPeerAddress;
    const uint16_t m_nPeerPort;
    CCorvexSimFramer m_oFramer;

    std::mutex m_oMutex;
    std::string m_strPending;  // guarded by m_oMutex
    std::string m_strSending;  // serving thread
    size_t m_nSendOffset = 0;  // serving thread
    std::atomic<size_t> m_nOutputSize{0};
    std::atomic<bool> m_bClosed{false};
    std::atomic<bool> m_bCloseRequested{false};
    std::atomic<uint64_t> m_nBytesReceived{0};
    std::atomic<uint64_t> m_nBytesSent{0};
    std::atomic<uint64_t> m_nSendCalls{0};
    std::atomic<uint64_t> m_nDroppedTelegrams{0};
    std::atomic<uint64_t> m_nDroppedBytes{0};
};
