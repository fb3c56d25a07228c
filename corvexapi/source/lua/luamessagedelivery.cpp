// The free-memory check of the script queues.
#include "luamessagedelivery.h"

#include <atomic>
#include <chrono>

#include "flatinterface.h"

namespace
{
constexpr int64_t RECHECK_NS = 100 * 1000 * 1000;

// Trivially destructible, so receiving threads may use them during exit.
std::atomic<int64_t> g_nLastCheckNs{INT64_MIN};
std::atomic<bool> g_bMemoryLeft{true};
}  // namespace

bool IsMemoryLeftForScripts()
{
    const int64_t nNow = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    int64_t nLast = g_nLastCheckNs.load();
    if (nLast == INT64_MIN || nNow - nLast >= RECHECK_NS)
    {
        // One thread refreshes; the others use the value it last found.
        if (g_nLastCheckNs.compare_exchange_strong(nLast, nNow))
        {
            g_bMemoryLeft.store(GetFreeMemoryKB() > SCRIPT_QUEUE_MEMORY_RESERVE_KB);
        }
    }
    return g_bMemoryLeft.load();
}
