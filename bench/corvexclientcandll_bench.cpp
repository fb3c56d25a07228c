// End to end over loopback: the stand-in gateway pushes CAN data
// indications as fast as the socket takes them; a callback CAN client hands
// each to a data callback that counts it (and, in the second case, builds
// the frame record and its line as the desktop program does). Reports frames
// per second and the resident memory before and after.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "canframe.h"
#include "corvexclientcandll.h"
#include "corvexsim.h"
#include "datastream.h"
#include "residentmemory.h"

namespace
{
std::atomic<uint64_t> g_nFrames{0};
std::atomic<uint64_t> g_nBad{0};
std::atomic<uint64_t> g_nLineBytes{0};

void CountFrame(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t, int32_t)
{
    if (nIdentifier != 0x123 || nLength != 8 || pData == nullptr)
    {
        g_nBad.fetch_add(1, std::memory_order_relaxed);
    }
    g_nFrames.fetch_add(1, std::memory_order_relaxed);
}

void PrintFrame(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle,
                int32_t nSeconds, int32_t nMicroseconds)
{
    CCANFrame oFrame(static_cast<int32_t>(nIdentifier), pData, static_cast<uint32_t>(nLength), nFlags & ~CCANFrame::FLAG_TIMESTAMP, true);
    if ((nFlags & CCANFrame::FLAG_TIMESTAMP) != 0)
    {
        oFrame.SetTime(nSeconds, nMicroseconds);
    }
    char acLine[CCANFrame::MAX_LINE_LENGTH];
    g_nLineBytes.fetch_add(oFrame.Format(acLine, sizeof(acLine)), std::memory_order_relaxed);
    CountFrame(nIdentifier, pData, nLength, nFlags, nHandle);
}

// range(0): 0 counting callback, 1 frame record and line in the callback.
// range(1): 0 without, 1 with the gateway's time stamp.
void BM_CANDllDataCallbackEndToEnd(benchmark::State& oState)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    if (oSim.Start("127.0.0.1", 0) != 0)
    {
        oState.SkipWithError("sim did not start");
        return;
    }
    CCorvexClientCANDll oClient(1, 5000);
    if (oState.range(0) == 0)
    {
        oClient.SetDataCallback(CountFrame);
    }
    else
    {
        oClient.SetDataCallbackEx(PrintFrame);
    }
    if (oClient.Connect("127.0.0.1", oSim.GetPort()) != 0 || !oSim.WaitForConnectionCount(1, 5000))
    {
        oState.SkipWithError("client did not connect");
        return;
    }
    CCorvexSimIndicationStream oStream = CountingDataIndications();
    if (oState.range(1) != 0)
    {
        oStream.m_strPayload[4] = CCANFrame::FLAG_TIMESTAMP;
        oStream.m_strPayload += std::string("\x00\x5E\xD0\x65\x40\xE2\x01\x00", 8);
    }
    const uint64_t nPerIteration = 2000000;
    const long nRssBefore = ResidentKiB();
    long nRssFirst = 0;
    uint64_t nTotal = 0;
    for (auto _ : oState)
    {
        StreamAndWait(
            oSim, oStream, nPerIteration, [] { return g_nFrames.load(); }, PauseBriefly);
        nTotal += nPerIteration;
        if (nRssFirst == 0)
        {
            nRssFirst = ResidentKiB();
        }
    }
    oState.SetItemsProcessed(static_cast<int64_t>(nTotal));
    oState.counters["rss_before_kib"] = static_cast<double>(nRssBefore);
    oState.counters["rss_after_first_kib"] = static_cast<double>(nRssFirst);
    oState.counters["rss_end_kib"] = static_cast<double>(ResidentKiB());
    oState.counters["bad"] = static_cast<double>(g_nBad.load());
}
BENCHMARK(BM_CANDllDataCallbackEndToEnd)
    ->ArgNames({"line", "stamp"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);
}  // namespace
