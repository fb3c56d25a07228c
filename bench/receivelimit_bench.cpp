// The receive path against its limit, over loopback: the stand-in gateway
// runs as its own process (the corvexsim tool) and puts CAN frames of 20
// bytes on the wire (standard identifier, 8 data bytes) as fast as its
// clients read them, on one port or eight. Each case first measures the
// limit, a reader that only receives and discards the same stream, and then
// the path in question on the same ports, so every figure stands beside
// the limit measured in the same run:
//   path 0  the limit itself (the raw reader)
//   path 1  gateway client base, counting in OnIndication
//   path 2  callback CAN client, counting in its data callback
//   path 3  callback CAN client, building the frame record and its line
// "trace" runs the path with a trace server published whose DEBUG is off,
// as in the desktop program. A second benchmark reports what a paced
// stream costs the gateway process per second at several rates.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canframe.h"
#include "corvexclient.h"
#include "corvexclientcandll.h"
#include "ludtraceserver.h"
#include "ludtraceserveraccess.h"
#include "simprocess.h"

namespace
{
const char kAddress[] = "127.0.17.10";
constexpr size_t kFrameBytes = 20;
constexpr auto kWarmUp = std::chrono::milliseconds(300);
constexpr auto kWindow = std::chrono::milliseconds(2000);

using CClock = std::chrono::steady_clock;

// The stand-in gateway tool with 20-byte frames at the rate (0: as fast as
// the clients read), monitoring from the start.
std::vector<std::string> SimArguments(uint32_t nRate)
{
    return {"--monitor", "--bus-rate", std::to_string(nRate), "--bus-length", "8"};
}

int ConnectRaw(uint16_t nPort)
{
    const int nSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    ::inet_pton(AF_INET, kAddress, &oAddress.sin_addr);
    if (::connect(nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
    {
        ::close(nSocket);
        return -1;
    }
    return nSocket;
}

// Frames counted per connection; a window reads the sum twice.
class CCounters
{
public:
    explicit CCounters(size_t n) : m_oCounts(n) {}
    void Add(size_t i, uint64_t n) { m_oCounts[i].m_nValue.fetch_add(n, std::memory_order_relaxed); }
    uint64_t Sum() const
    {
        uint64_t nSum = 0;
        for (const auto& oCount : m_oCounts)
        {
            nSum += oCount.m_nValue.load(std::memory_order_relaxed);
        }
        return nSum;
    }

private:
    struct alignas(64) SCount
    {
        std::atomic<uint64_t> m_nValue{0};
    };
    std::vector<SCount> m_oCounts;
};

// Frames per second over the window, after the warm-up.
double MeasureWindow(const CCounters& oCounters)
{
    std::this_thread::sleep_for(kWarmUp);
    const uint64_t nStart = oCounters.Sum();
    const CClock::time_point tStart = CClock::now();
    std::this_thread::sleep_for(kWindow);
    const uint64_t nEnd = oCounters.Sum();
    return static_cast<double>(nEnd - nStart) / std::chrono::duration<double>(CClock::now() - tStart).count();
}

// The limit: one thread per port that receives and discards.
double MeasureRaw(const std::vector<uint16_t>& oPorts)
{
    CCounters oBytes(oPorts.size());
    std::atomic<bool> bStop{false};
    std::vector<std::thread> oReaders;
    for (size_t i = 0; i < oPorts.size(); ++i)
    {
        oReaders.emplace_back([&, i] {
            const int nSocket = ConnectRaw(oPorts[i]);
            std::vector<char> oBuffer(256 << 10);
            while (nSocket >= 0 && !bStop.load(std::memory_order_relaxed))
            {
                const ssize_t n = ::recv(nSocket, oBuffer.data(), oBuffer.size(), 0);
                if (n <= 0)
                {
                    break;
                }
                oBytes.Add(i, static_cast<uint64_t>(n));
            }
            if (nSocket >= 0)
            {
                ::close(nSocket);
            }
        });
    }
    const double dBytesPerSecond = MeasureWindow(oBytes);
    bStop = true;
    for (auto& oReader : oReaders)
    {
        oReader.join();
    }
    return dBytesPerSecond / kFrameBytes;
}

CCounters* g_poFrames = nullptr;

void CountFrame(uint32_t, const uint8_t*, int32_t, int32_t, int32_t nHandle)
{
    g_poFrames->Add(static_cast<size_t>(nHandle), 1);
}

void PrintFrame(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle, int32_t,
                int32_t)
{
    const CCANFrame oFrame(static_cast<int32_t>(nIdentifier), pData, static_cast<uint32_t>(nLength), nFlags, true);
    char acLine[CCANFrame::MAX_LINE_LENGTH];
    benchmark::DoNotOptimize(oFrame.Format(acLine, sizeof(acLine)));
    benchmark::ClobberMemory();
    g_poFrames->Add(static_cast<size_t>(nHandle), 1);
}

class CCountingClient : public CCorvexClient
{
public:
    CCountingClient(CCounters& oCounters, size_t nIndex)
        : CCorvexClient(DEVICE_CAN, 5000), m_roCounters(oCounters), m_nIndex(nIndex)
    {
    }
    ~CCountingClient() override { GetTCPIPConnection().Shutdown(); }

protected:
    bool OnIndication(CGatewayTelegram*) override
    {
        m_roCounters.Add(m_nIndex, 1);
        return false;
    }

private:
    CCounters& m_roCounters;
    size_t m_nIndex;
};

// A trace server that keeps nothing, with DEBUG off: what the desktop
// program's server costs a channel whose levels are off.
class CSilentTraceServer : public CLudTraceServer
{
public:
    CSilentTraceServer() { SetMask(CLudTrace::ERROR | CLudTrace::WARNING); }
    ~CSilentTraceServer() override { Shutdown(); }
    bool Write(const CLudTraceMessage&, const std::string&) override { return true; }
};

double MeasurePath(int nPath, const std::vector<uint16_t>& oPorts)
{
    CCounters oFrames(oPorts.size());
    g_poFrames = &oFrames;
    std::vector<std::unique_ptr<CCorvexClient>> oClients;
    for (size_t i = 0; i < oPorts.size(); ++i)
    {
        if (nPath == 1)
        {
            oClients.emplace_back(new CCountingClient(oFrames, i));
        }
        else
        {
            auto* poClient = new CCorvexClientCANDll(static_cast<int32_t>(i), 5000);
            if (nPath == 2)
            {
                poClient->SetDataCallback(CountFrame);
            }
            else
            {
                poClient->SetDataCallbackEx(PrintFrame);
            }
            oClients.emplace_back(poClient);
        }
        if (oClients.back()->Connect(kAddress, oPorts[i]) != 0)
        {
            return 0;
        }
    }
    const double dRate = MeasureWindow(oFrames);
    oClients.clear();
    g_poFrames = nullptr;
    return dRate;
}

// range(0): path, range(1): connections, range(2): trace server published.
void BM_ReceivePathBesideItsLimit(benchmark::State& oState)
{
    const int nPath = static_cast<int>(oState.range(0));
    const size_t nConnections = static_cast<size_t>(oState.range(1));
    CSimProcess oSim(kAddress, nConnections, SimArguments(0));
    if (oSim.GetPorts().size() != nConnections)
    {
        oState.SkipWithError("the stand-in gateway did not start");
        return;
    }
    std::unique_ptr<CSilentTraceServer> poServer;
    if (oState.range(2) != 0)
    {
        poServer.reset(new CSilentTraceServer);
        SetTraceServer(poServer.get());
    }
    double dLimitSum = 0, dPathSum = 0, dLimitMin = 1e300, dLimitMax = 0, dPathMin = 1e300, dPathMax = 0;
    for (auto _ : oState)
    {
        const double dLimit = MeasureRaw(oSim.GetPorts());
        const double dPath = nPath == 0 ? dLimit : MeasurePath(nPath, oSim.GetPorts());
        dLimitSum += dLimit;
        dPathSum += dPath;
        dLimitMin = std::min(dLimitMin, dLimit);
        dLimitMax = std::max(dLimitMax, dLimit);
        dPathMin = std::min(dPathMin, dPath);
        dPathMax = std::max(dPathMax, dPath);
        oState.SetIterationTime(2 * std::chrono::duration<double>(kWindow).count());
    }
    if (poServer)
    {
        UnpublishTraceServer(poServer.get());
    }
    const double dIterations = static_cast<double>(oState.iterations());
    oState.counters["fps"] = dPathSum / dIterations;
    oState.counters["fps_min"] = dPathMin;
    oState.counters["fps_max"] = dPathMax;
    oState.counters["limit_fps"] = dLimitSum / dIterations;
    oState.counters["limit_min"] = dLimitMin;
    oState.counters["limit_max"] = dLimitMax;
    oState.counters["share"] = dPathSum / dLimitSum;
}
BENCHMARK(BM_ReceivePathBesideItsLimit)
    ->ArgNames({"path", "conns", "trace"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({2, 1, 0})
    ->Args({2, 1, 1})
    ->Args({3, 1, 0})
    ->Args({3, 1, 1})
    ->Args({0, 8, 0})
    ->Args({2, 8, 0})
    ->Args({2, 8, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A paced stream to one raw reader: CPU seconds the gateway process spends
// per second of stream, and the rate that arrived.
void BM_PacedStreamCost(benchmark::State& oState)
{
    const uint32_t nRate = static_cast<uint32_t>(oState.range(0));
    CSimProcess oSim(kAddress, 1, SimArguments(nRate));
    if (oSim.GetPorts().size() != 1)
    {
        oState.SkipWithError("the stand-in gateway did not start");
        return;
    }
    double dCpuShare = 0, dArrived = 0;
    for (auto _ : oState)
    {
        const double dCpuBefore = oSim.GetCpuSeconds();
        const CClock::time_point tStart = CClock::now();
        dArrived += MeasureRaw(oSim.GetPorts());
        dCpuShare += (oSim.GetCpuSeconds() - dCpuBefore) / std::chrono::duration<double>(CClock::now() - tStart).count();
        oState.SetIterationTime(std::chrono::duration<double>(kWindow).count());
    }
    const double dIterations = static_cast<double>(oState.iterations());
    oState.counters["cpu_per_s"] = dCpuShare / dIterations;
    oState.counters["arrived_fps"] = dArrived / dIterations;
}
BENCHMARK(BM_PacedStreamCost)
    ->ArgName("rate")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
}  // namespace
