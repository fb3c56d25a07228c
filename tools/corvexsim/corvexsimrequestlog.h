// Stand-in gateway: the record of every request a client sent, kept for tests
// to inspect and wait on from any thread.
//
// Notes:
// - Only the newest entries are kept (the capacity), so a long run of the
//   tool does not grow without end; indices keep counting, so a waiter can
//   start after an index it has seen.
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
    // The whole frame, kept only for frames that were not answered.
    std::string m_strFrame;
};

class CCorvexSimRequestLog
{
public:
    using FPredicate = std::function<bool(const CCorvexSimRequest&)>;

    static constexpr size_t DEFAULT_CAPACITY = 100000;

    explicit CCorvexSimRequestLog(size_t nCapacity = DEFAULT_CAPACITY);
    CCorvexSimRequestLog(const CCorvexSimRequestLog&) = delete;
    CCorvexSimRequestLog& operator=(const CCorvexSimRequestLog&) = delete;

    // Sets the entry's index and stores it; returns the index.
    uint64_t Add(CCorvexSimRequest oRequest);

    // Requests logged since the start (also those no longer kept).
    uint64_t GetCount() const;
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

    size_t m_nCapacity;
    mutable std::mutex m_oMutex;
    mutable std::condition_variable m_oAdded;
    std::deque<CCorvexSimRequest> m_oEntries;
    // Index of m_oEntries.front(), or of the next entry when empty.
    uint64_t m_nFirstIndex = 0;
    uint64_t m_nCount = 0;
};
