// Stand-in gateway: the record of every request a client sent, kept for tests
// to inspect and wait on from any thread.
//
// Notes:
// - Only the newest entries are kept, as many as the capacity allows and
//   no more than the byte limit holds (a frame kept whole because it was not
//   answered is cut to FRAME_PREFIX bytes), so neither a long run of the
//   tool nor a client sending large requests grows it beyond a few MiB;
//   indices keep counting, so a waiter can start after an index it has seen.
// - A waiter scans only entries that arrived since its last look.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ludinfinite.h"

// One request as it arrived.
class CCorvexSimRequest
{
public:
    // Position in the log, from 0, over the sim's whole life.
    uint64_t m_nIndex = 0;
    // Client connection it came on (CCorvexSim::GetConnections).
    uint32_t m_nConnection = 0;
    uint16_t m_nCommand = 0;
    int16_t m_nNumber = 0;
    std::string m_strPayload;
    // False: the length field gave a frame too short for a telegram; nothing
    // was answered and m_strFrame holds the bytes.
    bool m_bFrameOK = true;
    // False: the check byte did not match; nothing was answered.
    bool m_bCheckOK = true;
    // The frame's first bytes (at most CCorvexSimRequestLog::FRAME_PREFIX),
    // kept only for frames that were not answered.
    std::string m_strFrame;
    // Length of the whole frame as it arrived, length field included.
    size_t m_nFrameLength = 0;
};

class CCorvexSimRequestLog
{
public:
    using FPredicate = std::function<bool(const CCorvexSimRequest&)>;

    static constexpr size_t DEFAULT_CAPACITY = 100000;
    static constexpr size_t DEFAULT_MAX_BYTES = 4u << 20;
    static constexpr size_t FRAME_PREFIX = 64;

    // The newest entry is always kept, whatever its size.
    explicit CCorvexSimRequestLog(size_t nCapacity = DEFAULT_CAPACITY, size_t nMaxBytes = DEFAULT_MAX_BYTES);
    CCorvexSimRequestLog(const CCorvexSimRequestLog&) = delete;
    CCorvexSimRequestLog& operator=(const CCorvexSimRequestLog&) = delete;

    // Sets the entry's index and stores it; returns the index.
    uint64_t Add(CCorvexSimRequest oRequest);

    // Requests logged since the start (also those no longer kept).
    uint64_t GetCount() const;
    // Bytes the kept entries take, as the byte limit counts them.
    size_t GetBytes() const;
    std::vector<CCorvexSimRequest> GetRequests() const;
    std::vector<CCorvexSimRequest> GetRequests(uint16_t nCommand) const;
    // Drops the kept entries; the count goes on.
    void Clear();

    // Waits until an entry with index >= nFromIndex satisfies the predicate;
    // copies it to pFound when given. False at the deadline.
    bool WaitFor(const FPredicate& fnMatch, uint32_t nMilliseconds, CCorvexSimRequest* pFound = nullptr,
                 uint64_t nFromIndex = 0) const;
    bool WaitForCommand(uint16_t nCommand, uint32_t nMilliseconds, CCorvexSimRequest* pFound = nullptr,
                        uint64_t nFromIndex = 0) const;
    // Waits until at least nCount requests were logged in all.
    bool WaitForCount(uint64_t nCount, uint32_t nMilliseconds) const;

private:
    // Looks at the entries from nNext on and advances nNext past them; the
    // caller holds the mutex.
    bool Scan(const FPredicate& fnMatch, uint64_t& nNext, CCorvexSimRequest* pFound) const;
    static size_t EntryBytes(const CCorvexSimRequest& oEntry);

    size_t m_nCapacity;
    size_t m_nMaxBytes;
    size_t m_nBytes = 0;
    mutable std::mutex m_oMutex;
    mutable std::condition_variable m_oAdded;
    std::deque<CCorvexSimRequest> m_oEntries;
    // Index of m_oEntries.front(), or of the next entry when empty.
    uint64_t m_nFirstIndex = 0;
    uint64_t m_nCount = 0;
};
