// Measuring helpers of the full-load benchmark: CPU seconds, the load
// average, percentiles of the event loop's lateness, and resident memory
// sampled once a second by a thread of its own.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "residentmemory.h"

namespace loadfigures
{
// The run ends early when the data file's disk has less than this left or
// the data file has grown to the most it may take (the disk is shared).
constexpr uint64_t kLeastFreeBytes = 4ull << 30;
constexpr uint64_t kMostDataFileBytes = 16ull << 30;

using CClock = std::chrono::steady_clock;

inline double Seconds(CClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

inline double CpuSeconds()
{
    rusage oUsage{};
    ::getrusage(RUSAGE_SELF, &oUsage);
    return static_cast<double>(oUsage.ru_utime.tv_sec + oUsage.ru_stime.tv_sec) +
           static_cast<double>(oUsage.ru_utime.tv_usec + oUsage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the calling thread.
inline double ThreadCpuSeconds()
{
    timespec oTime{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &oTime);
    return static_cast<double>(oTime.tv_sec) + static_cast<double>(oTime.tv_nsec) / 1e9;
}

inline double LoadAverage()
{
    double adLoad[1] = {0};
    return ::getloadavg(adLoad, 1) == 1 ? adLoad[0] : -1;
}

inline double Percentile(std::vector<double> oValues, double dShare)
{
    if (oValues.empty())
    {
        return 0;
    }
    const size_t nIndex = std::min(oValues.size() - 1, static_cast<size_t>(dShare * static_cast<double>(oValues.size())));
    std::nth_element(oValues.begin(), oValues.begin() + static_cast<std::ptrdiff_t>(nIndex), oValues.end());
    return oValues[nIndex];
}

// The event loop's lateness (ms) of the ticks from dFrom seconds on.
struct SLoopFigures
{
    double m_dP50 = 0, m_dP99 = 0, m_dMax = 0;
};

inline SLoopFigures LoopFigures(const std::vector<double>& oLateness, const std::vector<double>& oTimes, double dFrom)
{
    std::vector<double> oValues;
    for (size_t i = 0; i < oLateness.size(); ++i)
    {
        if (oTimes[i] >= dFrom)
        {
            oValues.push_back(oLateness[i]);
        }
    }
    SLoopFigures oFigures;
    oFigures.m_dP50 = Percentile(oValues, 0.50);
    oFigures.m_dP99 = Percentile(oValues, 0.99);
    oFigures.m_dMax = oValues.empty() ? 0 : *std::max_element(oValues.begin(), oValues.end());
    return oFigures;
}

// Resident memory once a second, from the start of the run to its end,
// with a progress line every ten seconds; and the data file's size and
// disk (at full speed it grows by up to 100 MB a second).
class CMemorySampler
{
public:
    // fnFrames gives the frames counted so far (for the progress lines).
    CMemorySampler(std::function<uint64_t()> fnFrames, const std::string& strDataFile)
        : m_fnFrames(std::move(fnFrames)), m_strDataFile(strDataFile)
    {
    }
    ~CMemorySampler() { Stop(); }

    void Start()
    {
        m_tStart = CClock::now();
        m_oThread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> oLock(m_oMutex);
            m_bStop = true;
        }
        m_oWake.notify_all();
        if (m_oThread.joinable())
        {
            m_oThread.join();
        }
    }
    // Seconds since the start and KiB.
    const std::vector<std::pair<double, long>>& GetSamples() const { return m_oSamples; }
    // Any thread: the data file may not grow any further.
    bool IsDataFileFull() const { return m_bDataFileFull.load(); }

private:
    void Run()
    {
        std::unique_lock<std::mutex> oLock(m_oMutex);
        for (unsigned nSecond = 0;; ++nSecond)
        {
            m_oSamples.emplace_back(Seconds(CClock::now() - m_tStart), ResidentKiB());
            struct statvfs oDisk{};
            struct stat oFile{};
            if ((::statvfs(m_strDataFile.c_str(), &oDisk) == 0 &&
                 static_cast<uint64_t>(oDisk.f_bavail) * oDisk.f_frsize < kLeastFreeBytes) ||
                (::stat(m_strDataFile.c_str(), &oFile) == 0 && static_cast<uint64_t>(oFile.st_size) > kMostDataFileBytes))
            {
                m_bDataFileFull = true;
            }
            if (nSecond % 10 == 0 && nSecond != 0)
            {
                const uint64_t nCounted = m_fnFrames();
                // Heap in use beside resident memory: a leak grows both.
                const struct mallinfo2 oHeap = ::mallinfo2();
                std::fprintf(stderr, "  %4u s: %llu frames (%.0f/s), resident %.1f MB, heap in use %.1f MB, load %.1f\n",
                             nSecond, static_cast<unsigned long long>(nCounted),
                             static_cast<double>(nCounted) / m_oSamples.back().first,
                             static_cast<double>(m_oSamples.back().second) / 1024,
                             static_cast<double>(oHeap.uordblks + oHeap.hblkhd) / (1 << 20), LoadAverage());
            }
            if (m_oWake.wait_until(oLock, m_tStart + std::chrono::seconds(nSecond + 1), [this] { return m_bStop; }))
            {
                m_oSamples.emplace_back(Seconds(CClock::now() - m_tStart), ResidentKiB());
                return;
            }
        }
    }

    const std::function<uint64_t()> m_fnFrames;
    const std::string m_strDataFile;
    std::atomic<bool> m_bDataFileFull{false};
    CClock::time_point m_tStart;
    std::thread m_oThread;
    std::mutex m_oMutex;
    std::condition_variable m_oWake;
    bool m_bStop = false;
    std::vector<std::pair<double, long>> m_oSamples;
};

}  // namespace loadfigures
