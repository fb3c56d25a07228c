// End to end over loopback: the stand-in gateway pushes CAN data indications
// as fast as the socket takes them; a gateway client counts them in
// OnIndication. Reports telegrams per second and the resident memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

#include "corvexclient.h"
#include "corvexsim.h"
#include "datastream.h"
#include "residentmemory.h"

namespace
{
class CCountingClient : public CCorvexClient
{
public:
    CCountingClient() : CCorvexClient(DEVICE_CAN, 5000) {}
    ~CCountingClient() override { GetTCPIPConnection().Shutdown(); }

    std::atomic<uint64_t> m_nIndications{0};
    std::atomic<uint64_t> m_nBad{0};

protected:
    bool OnIndication(CGatewayTelegram* poTelegram) override
    {
        if (poTelegram->GetCommand() != 0x0203 || poTelegram->GetPayload().size() != 13)
        {
            ++m_nBad;
        }
        m_nIndications.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
};

// Frame extraction and parsing alone: a stream of data indications cut at
// random points goes through the receive path without a socket.
void BM_FrameAndParseRandomCuts(benchmark::State& oState)
{
    CCountingClient oClient;
    const CGatewayTelegram oIndication(0x0203, 0, "\x23\x01\x00\x00\x00\x11\x22\x33\x44\x55\x66\x77\x88", 13);
    std::string strStream;
    constexpr int kTelegrams = 100000;
    for (int i = 0; i < kTelegrams; ++i)
    {
        strStream += oIndication.Serialize();
    }
    std::vector<std::pair<size_t, uint32_t>> oBlocks;
    uint32_t nSeed = 12345;
    for (size_t nPos = 0; nPos < strStream.size();)
    {
        nSeed = nSeed * 1103515245u + 12345u;
        const uint32_t nLength = std::min<uint32_t>(1 + (nSeed >> 16) % 1024, uint32_t(strStream.size() - nPos));
        oBlocks.emplace_back(nPos, nLength);
        nPos += nLength;
    }
    for (auto _ : oState)
    {
        for (const auto& oBlock : oBlocks)
        {
            oClient.GetTCPIPConnection().DeliverReceived(strStream.data() + oBlock.first, oBlock.second);
        }
    }
    oState.SetItemsProcessed(static_cast<int64_t>(oState.iterations()) * kTelegrams);
    oState.counters["bad"] = static_cast<double>(oClient.m_nBad.load());
}
BENCHMARK(BM_FrameAndParseRandomCuts)->Unit(benchmark::kMillisecond);

void BM_GatewayIndicationsEndToEnd(benchmark::State& oState)
{
    CCorvexSim oSim(CCorvexClient::DEVICE_CAN);
    if (oSim.Start("127.0.0.1", 0) != 0)
    {
        oState.SkipWithError("sim did not start");
        return;
    }
    CCountingClient oClient;
    if (oClient.Connect("127.0.0.1", oSim.GetPort()) != 0 || !oSim.WaitForConnectionCount(1, 5000))
    {
        oState.SkipWithError("client did not connect");
        return;
    }
    // 32-bit identifier, flags, 8 data bytes: a full CAN data indication.
    CCorvexSimIndicationStream oStream = CountingDataIndications();
    const uint64_t nPerIteration = static_cast<uint64_t>(oState.range(0));
    long nRssStart = 0;
    uint64_t nTotal = 0;
    for (auto _ : oState)
    {
        StreamAndWait(
            oSim, oStream, nPerIteration, [&] { return oClient.m_nIndications.load(); }, PauseBriefly);
        nTotal += nPerIteration;
        if (nRssStart == 0)
        {
            nRssStart = ResidentKiB();
        }
    }
    oState.SetItemsProcessed(static_cast<int64_t>(nTotal));
    oState.counters["rss_start_kib"] = static_cast<double>(nRssStart);
    oState.counters["rss_end_kib"] = static_cast<double>(ResidentKiB());
    oState.counters["bad"] = static_cast<double>(oClient.m_nBad.load());
}
BENCHMARK(BM_GatewayIndicationsEndToEnd)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10.0);
}  // namespace
