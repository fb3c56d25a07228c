// A list of received messages of one kind for scripts: one first-in-first-out
// queue per device handle. The receiving threads add, the script threads
// count and take.
//
// Notes:
// - A handle's queue is made by its first message and stays for the list's
//   life (a count of 0 means "had messages, none queued now", -1 "never had
//   one"); handles are not reused, so nothing is mixed up.
// - Each queue holds at most MAX_RECORDS; the receiving side reports a
//   message it cannot add (the script does not drain its queue).
// - Double-ended queues, so taking the oldest costs the same however many
//   wait behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

template <class TRecord>
class CLuaMessageList
{
public:
    static constexpr size_t MAX_RECORDS = 100000;

    CLuaMessageList() = default;
    CLuaMessageList(const CLuaMessageList&) = delete;
    CLuaMessageList& operator=(const CLuaMessageList&) = delete;
    virtual ~CLuaMessageList() = default;

    // Appends a copy; false (nothing added) when the handle's queue is full.
    bool AddMessage(int32_t nHandle, const TRecord& oRecord)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        std::deque<TRecord>& oQueue = m_oQueues[nHandle];
        if (oQueue.size() >= MAX_RECORDS)
        {
            return false;
        }
        oQueue.push_back(oRecord);
        return true;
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
        return it != m_oQueues.end() ? static_cast<int32_t>(it->second.size()) : -1;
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
        const int32_t nCount = static_cast<int32_t>(it->second.size());
        if (nCount > 0)
        {
            oRecord = it->second.front();
            it->second.pop_front();
        }
        return nCount;
    }

private:
    std::mutex m_oMutex;
    std::map<int32_t, std::deque<TRecord>> m_oQueues;
};
