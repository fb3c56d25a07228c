// Speed of the CAN frame record on the hot path of a received frame: built
// from a data indication's payload and printed as its line.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "canframe.h"

// Every heap allocation of the program is counted, so that the benchmarks
// can show how many a frame costs. (GCC takes the free of a replaced operator
// new's malloc for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace
{
std::atomic<uint64_t> g_nAllocations{0};
}  // namespace

void* operator new(std::size_t nSize)
{
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(nSize == 0 ? 1 : nSize))
    {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
// Heap allocations per item of a finished benchmark loop.
void ReportAllocations(benchmark::State& oState, uint64_t nBefore)
{
    oState.counters["allocs_per_frame"] = static_cast<double>(g_nAllocations.load() - nBefore) /
                                          static_cast<double>(oState.iterations() == 0 ? 1 : oState.iterations());
}

// Identifier 0x123, flags (time stamp or none), 8 data bytes, and the stamp.
std::string Payload(bool bStamp)
{
    std::string strPayload("\x23\x01\x00\x00\x00\x11\x22\x33\x44\x55\x66\x77\x88", 13);
    if (bStamp)
    {
        strPayload[4] = CCANFrame::FLAG_TIMESTAMP;
        strPayload += std::string("\x00\x5E\xD0\x65\x40\xE2\x01\x00", 8);
    }
    return strPayload;
}

// A stream over a fixed buffer that starts over for each line: what a line
// sink with a reused buffer does, without the heap.
class CLineBuffer : public std::streambuf
{
public:
    CLineBuffer() { Reset(); }
    void Reset() { setp(m_acBuffer, m_acBuffer + sizeof(m_acBuffer)); }
    size_t GetLength() const { return static_cast<size_t>(pptr() - pbase()); }

private:
    char m_acBuffer[256];
};

CCANFrame FromIndication(const std::string& strPayload)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(strPayload.data());
    const uint32_t nIdentifier = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return CCANFrame(static_cast<int32_t>(nIdentifier), p + 5, static_cast<uint32_t>(strPayload.size() - 5), p[4], true);
}

// Construction from the indication and Print into a reused stream buffer.
void BM_CANFrameFromIndicationAndPrint(benchmark::State& oState)
{
    const std::string strPayload = Payload(oState.range(0) != 0);
    CLineBuffer oBuffer;
    std::ostream oStream(&oBuffer);
    oStream << FromIndication(strPayload);  // the stream's format slots are made once
    const uint64_t nBefore = g_nAllocations.load();
    for (auto _ : oState)
    {
        oBuffer.Reset();
        const CCANFrame oFrame = FromIndication(strPayload);
        oStream << oFrame;
        benchmark::DoNotOptimize(oBuffer.GetLength());
    }
    ReportAllocations(oState, nBefore);
    oState.SetItemsProcessed(oState.iterations());
}
BENCHMARK(BM_CANFrameFromIndicationAndPrint)->ArgName("stamp")->Arg(0)->Arg(1);

// Construction and Format into a character buffer: the line without a stream.
void BM_CANFrameFromIndicationAndFormat(benchmark::State& oState)
{
    const std::string strPayload = Payload(oState.range(0) != 0);
    char acLine[CCANFrame::MAX_LINE_LENGTH];
    const uint64_t nBefore = g_nAllocations.load();
    for (auto _ : oState)
    {
        const CCANFrame oFrame = FromIndication(strPayload);
        benchmark::DoNotOptimize(oFrame.Format(acLine, sizeof(acLine)));
        benchmark::ClobberMemory();
    }
    ReportAllocations(oState, nBefore);
    oState.SetItemsProcessed(oState.iterations());
}
BENCHMARK(BM_CANFrameFromIndicationAndFormat)->ArgName("stamp")->Arg(0)->Arg(1);

// Construction alone (the current local time, or the stamp's).
void BM_CANFrameFromIndication(benchmark::State& oState)
{
    const std::string strPayload = Payload(oState.range(0) != 0);
    for (auto _ : oState)
    {
        const CCANFrame oFrame = FromIndication(strPayload);
        benchmark::DoNotOptimize(oFrame.GetLength());
    }
    oState.SetItemsProcessed(oState.iterations());
}
BENCHMARK(BM_CANFrameFromIndication)->ArgName("stamp")->Arg(0)->Arg(1);

// For comparison: the line into a new string stream per frame (a heap
// allocation or more per line).
void BM_CANFramePrintToNewStringStream(benchmark::State& oState)
{
    const CCANFrame oFrame = FromIndication(Payload(true));
    const uint64_t nBefore = g_nAllocations.load();
    for (auto _ : oState)
    {
        std::ostringstream oText;
        oText << oFrame;
        benchmark::DoNotOptimize(oText.str().size());
    }
    ReportAllocations(oState, nBefore);
    oState.SetItemsProcessed(oState.iterations());
}
BENCHMARK(BM_CANFramePrintToNewStringStream);
}  // namespace
