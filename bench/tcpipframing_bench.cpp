// Throughput of one TCP/IP connection over loopback: receiving small
// telegrams with 2-byte little-endian framing, and sending one per call.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ludtcpipbase.h"

namespace
{
// Counts frames and checks their size; wakes the benchmark when a batch is in.
class CCountingConnection : public CLudTCPIPBase
{
public:
    // Shutdown is called here, while the mutex and condition variable still exist, because OnData
    // uses them and derived members are destroyed before the base.
    ~CCountingConnection() override { Shutdown(); }

    // The target is relative to the current count, so batches stack up: after two batches of
    // 100000 the count is 200000 and the next target is 300000.
    void Expect(uint64_t nFrames)
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_nTarget = m_nFrames.load() + nFrames;
    }
    void WaitForTarget()
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        // The predicate also covers frames that all arrived before the wait began, and spurious
        // wakeups.
        m_oDone.wait(oGuard, [this] { return m_nFrames.load() >= m_nTarget; });
    }
    uint64_t GetBadFrames() const { return m_nBad.load(); }

protected:
    void OnData(const char* pData, uint32_t nLength) override
    {
        // The first byte is the low byte of the 2-byte length field, and the length field counts
        // only the payload. A 7-byte frame carries 5, and 5 + 2 = 7.
        if (nLength != static_cast<uint32_t>(static_cast<uint8_t>(pData[0])) + 2)
        {
            m_nBad.fetch_add(1, std::memory_order_relaxed);
        }
        // Only the frame that makes the count equal the target notifies. Taking the mutex first
        // means the waiter is either already waiting or has not yet checked the predicate, so the
        // wakeup is not lost.
        const uint64_t nNow = m_nFrames.fetch_add(1, std::memory_order_relaxed) + 1;
        if (nNow == m_nTarget.load(std::memory_order_relaxed))
        {
            std::lock_guard<std::mutex> oGuard(m_oMutex);
            m_oDone.notify_all();
        }
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oDone;
    std::atomic<uint64_t> m_nFrames{0};
    std::atomic<uint64_t> m_nTarget{0};
    std::atomic<uint64_t> m_nBad{0};
};

void BM_FramedReceive(benchmark::State& oState)
{
    const size_t nFrameSize = static_cast<size_t>(oState.range(0));
    constexpr size_t kFramesPerBatch = 100000;
    std::string strBatch;
    for (size_t i = 0; i < kFramesPerBatch; ++i)
    {
        // Low byte of the length is the payload size and the high byte is 0, so an nFrameSize of 2
        // gives an empty payload.
        strBatch.push_back(static_cast<char>(nFrameSize - 2));
        strBatch.push_back('\0');
        strBatch.append(nFrameSize - 2, static_cast<char>(i));
    }

    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname then reads
    // back.
    const int hListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(hListener, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress));
    listen(hListener, 1);
    socklen_t nLength = sizeof(oAddress);
    getsockname(hListener, reinterpret_cast<sockaddr*>(&oAddress), &nLength);

    CCountingConnection oConnection;
    // Native order matches the little-endian lengths of the batch on a little-endian host.
    oConnection.SetFraming(2, CLudTCPIPBase::BYTE_ORDER_NATIVE);
    if (oConnection.ConnectActive("127.0.0.1", ntohs(oAddress.sin_port), 5000) != CLudTCPIPBase::RESULT_OK)
    {
        oState.SkipWithError("connect failed");
        close(hListener);
        return;
    }
    // The listen backlog holds the connection made by ConnectActive until it is accepted here.
    const int hPeer = accept(hListener, nullptr, nullptr);
    for (auto _ : oState)
    {
        // The target is set before sending, so no frame of this batch is counted against the old
        // target.
        oConnection.Expect(kFramesPerBatch);
        size_t nDone = 0;
        while (nDone < strBatch.size())
        {
            const ssize_t nSent = send(hPeer, strBatch.data() + nDone, strBatch.size() - nDone, MSG_NOSIGNAL);
            if (nSent <= 0)
            {
                break;
            }
            nDone += static_cast<size_t>(nSent);
        }
        oConnection.WaitForTarget();
    }
    // Each iteration is one whole batch, for example 3 iterations count 300000 items.
    oState.SetItemsProcessed(static_cast<int64_t>(oState.iterations() * kFramesPerBatch));
    oState.SetBytesProcessed(static_cast<int64_t>(oState.iterations() * strBatch.size()));
    oState.counters["bad_frames"] = static_cast<double>(oConnection.GetBadFrames());
    oConnection.Disconnect(2000);
    close(hPeer);
    close(hListener);
}

// One Send per telegram: the cost of the send path itself, the peer drains.
void BM_SendPerTelegram(benchmark::State& oState)
{
    const int hListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(hListener, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress));
    listen(hListener, 1);
    socklen_t nLength = sizeof(oAddress);
    getsockname(hListener, reinterpret_cast<sockaddr*>(&oAddress), &nLength);
    CCountingConnection oConnection;
    if (oConnection.ConnectActive("127.0.0.1", ntohs(oAddress.sin_port), 5000) != CLudTCPIPBase::RESULT_OK)
    {
        oState.SkipWithError("connect failed");
        close(hListener);
        return;
    }
    const int hPeer = accept(hListener, nullptr, nullptr);
    // Draining keeps the socket buffers from filling, so Send measures its own path. The loop ends
    // when recv returns 0 or an error after Disconnect.
    std::thread oDrain([&] {
        char aBuffer[65536];
        while (recv(hPeer, aBuffer, sizeof(aBuffer), 0) > 0)
        {
        }
    });
    // Length 5, little-endian, followed by 5 payload bytes gives 7 bytes in all.
    const char aTelegram[7] = {5, 0, 1, 2, 3, 4, 5};
    for (auto _ : oState)
    {
        if (oConnection.Send(aTelegram, sizeof(aTelegram)) != CLudTCPIPBase::RESULT_OK)
        {
            oState.SkipWithError("send failed");
            break;
        }
    }
    oState.SetItemsProcessed(static_cast<int64_t>(oState.iterations()));
    // Disconnect comes before join so that the drain thread's recv sees the end of the stream.
    oConnection.Disconnect(2000);
    oDrain.join();
    close(hPeer);
    close(hListener);
}
}  // namespace

// Real time is used because the receiving and draining happen on other threads.
BENCHMARK(BM_SendPerTelegram)->UseRealTime();
// 2-byte frames carry only their empty length field; 7 bytes is the smallest telegram.
BENCHMARK(BM_FramedReceive)->Arg(2)->Arg(7)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);
