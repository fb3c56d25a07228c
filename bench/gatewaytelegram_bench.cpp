// Speed of the gateway telegram on the hot paths: parsing received CAN data
// indications (0x203) and serialising requests of the same shape.
#include "gatewaytelegram.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{
// A CAN data indication as the gateway sends it: 32-bit identifier, flags
// byte, 8 data bytes.
const uint8_t kPayload[] = {0x23, 0x01, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const uint16_t kCommand = 0x0203;

std::string IndicationFrame()
{
    return CGatewayTelegram(kCommand, 7, kPayload, sizeof(kPayload)).Serialize();
}

void TelegramParseReused(benchmark::State& oState)
{
    const std::string strFrame = IndicationFrame();
    CGatewayTelegram oTelegram;
    for (auto _ : oState)
    {
        benchmark::DoNotOptimize(strFrame.data());
        const bool bValid = oTelegram.Parse(strFrame.data(), strFrame.size());
        benchmark::DoNotOptimize(bValid);
        benchmark::ClobberMemory();
    }
    oState.SetItemsProcessed(oState.iterations());
    oState.SetBytesProcessed(oState.iterations() * static_cast<int64_t>(strFrame.size()));
}
BENCHMARK(TelegramParseReused);

// The receive path as a client runs it: a fresh telegram per frame, then the
// two checks.
void TelegramParseNewAndCheck(benchmark::State& oState)
{
    const std::string strFrame = IndicationFrame();
    for (auto _ : oState)
    {
        benchmark::DoNotOptimize(strFrame.data());
        CGatewayTelegram oTelegram;
        const bool bValid = oTelegram.Parse(strFrame.data(), strFrame.size());
        const bool bCheck = oTelegram.CheckOK();
        benchmark::DoNotOptimize(bValid);
        benchmark::DoNotOptimize(bCheck);
        benchmark::DoNotOptimize(oTelegram);
    }
    oState.SetItemsProcessed(oState.iterations());
}
BENCHMARK(TelegramParseNewAndCheck);

void TelegramSerializeIntoBuffer(benchmark::State& oState)
{
    const CGatewayTelegram oTelegram(kCommand, 7, kPayload, sizeof(kPayload));
    std::string strFrame;
    for (auto _ : oState)
    {
        const bool bDone = oTelegram.Serialize(strFrame);
        benchmark::DoNotOptimize(bDone);
        benchmark::DoNotOptimize(strFrame.data());
        benchmark::ClobberMemory();
    }
    oState.SetItemsProcessed(oState.iterations());
}
BENCHMARK(TelegramSerializeIntoBuffer);

// The send path as a client runs it: build the request, serialise to a new
// string.
void TelegramSetAndSerialize(benchmark::State& oState)
{
    CGatewayTelegram oTelegram;
    int16_t nNumber = 0;
    for (auto _ : oState)
    {
        oTelegram.Set(kCommand, nNumber++, kPayload, sizeof(kPayload));
        std::string strFrame = oTelegram.Serialize();
        benchmark::DoNotOptimize(strFrame.data());
        benchmark::ClobberMemory();
    }
    oState.SetItemsProcessed(oState.iterations());
}
BENCHMARK(TelegramSetAndSerialize);

// The largest telegram: the check byte runs over 65530 payload bytes.
void TelegramParseMaximal(benchmark::State& oState)
{
    const std::string strPayload(CGatewayTelegram::MAX_PAYLOAD_SIZE, '\x5A');
    const std::string strFrame = CGatewayTelegram(kCommand, 7, strPayload.data(), strPayload.size()).Serialize();
    CGatewayTelegram oTelegram;
    for (auto _ : oState)
    {
        const bool bValid = oTelegram.Parse(strFrame.data(), strFrame.size());
        const bool bCheck = oTelegram.CheckOK();
        benchmark::DoNotOptimize(bValid);
        benchmark::DoNotOptimize(bCheck);
    }
    oState.SetBytesProcessed(oState.iterations() * static_cast<int64_t>(strFrame.size()));
}
BENCHMARK(TelegramParseMaximal);
} // namespace
