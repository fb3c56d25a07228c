// A list of received messages of one kind for scripts: one first-in-first-out
// queue per device handle. The receiving threads add, the script threads
// count and take.
//
// Notes:
// - A handle's queue is made by its first message and stays for the list's
//   life (a count of 0 means "had messages, none queued now", -1 "never had
//   one"); handles are not reused, so nothing is mixed up.
// - Each queue holds at most MAX_RECORDS; the receiving side reports a
//   message it cannot add (the script does not drain its queue), once per
//   run of such messages: at full bus load a line per dropped frame would
//   flood the output by millions of lines while nothing changes.
// - Double-ended queues, so taking the oldest costs the same however many
//   wait behind it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

// What became of a received message offered to a queue.
enum ELuaAddResult
{
    LUA_ADDED,
    // Dropped, the first of a run of drops: worth a line.
    LUA_FULL,
    // Dropped again, without room in between.
    LUA_STILL_FULL,
};

// Tells the first drop of a run from the ones after it; a message that goes
// in ends the run.
class CLuaDropRun
{
public:
    // True for the first drop of a run.
    bool Drop() { return !m_bDropping.exchange(true, std::memory_order_relaxed); }
    void Pass()
    {
        if (m_bDropping.load(std::memory_order_relaxed))
        {
            m_bDropping.store(false, std::memory_order_relaxed);
        }
    }

private:
    std::atomic<bool> m_bDropping{false};
};

template <class TRecord>
class CLuaMessageList
{
public:
    static constexpr size_t MAX_RECORDS = 100000;

    CLuaMessageList() = default;
    CLuaMessageList(const CLuaMessageList&) = delete;
    CLuaMessageList& operator=(const CLuaMessageList&) = delete;
    virtual ~CLuaMessageList() = default;

    // Appends a copy; nothing is added when the handle's queue is full.
    ELuaAddResult AddMessage(int32_t nHandle, const TRecord& oRecord)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        SQueue& oQueue = m_oQueues[nHandle];
        if (oQueue.m_oRecords.size() >= MAX_RECORDS)
        {
            return oQueue.m_oDrops.Drop() ? LUA_FULL : LUA_STILL_FULL;
        }
        oQueue.m_oDrops.Pass();
        oQueue.m_oRecords.push_back(oRecord);
        return LUA_ADDED;
    }

    // 0 and the oldest record (removed), or -1 and oRecord unchanged.
    int32_t GetMessage(int32_t nHandle, TRecord& oRecord)
    {
        return TakeMessage(nHandle, oRecord) > 0 ? 0 : -1;
    }

    // The records queued for the handle, -1 when it never had one.
    int32_t GetMessageCount(int32_t nHandle)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        const auto it = m_oQueues.find(nHandle);
        return it != m_oQueues.end() ? static_cast<int32_t>(it->second.m_oRecords.size()) : -1;
    }

    // Counts and takes in one step: the count before the take (-1: never a
    // record, 0: none queued, nothing taken; else the oldest went to oRecord).
    int32_t TakeMessage(int32_t nHandle, TRecord& oRecord)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        const auto it = m_oQueues.find(nHandle);
        if (it == m_oQueues.end())
        {
            return -1;
        }
        std::deque<TRecord>& oRecords = it->second.m_oRecords;
        const int32_t nCount = static_cast<int32_t>(oRecords.size());
        if (nCount > 0)
        {
            oRecord = oRecords.front();
            oRecords.pop_front();
        }
        return nCount;
    }

private:
    struct SQueue
    {
        std::deque<TRecord> m_oRecords;
        CLuaDropRun m_oDrops;
    };

    std::mutex m_oMutex;
    std::map<int32_t, SQueue> m_oQueues;
};
