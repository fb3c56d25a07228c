// The flat C interface's cost per call on an open handle, against the
// stand-in gateway over loopback: the lookup of the handle's client alone
// (CANGetConnectState), and a CAN write that waits for no confirmation
// (the telegram goes through the socket).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "corvexapi.h"
#include "corvexsim.h"

namespace
{
// The port of CAN port index 0 on an address of this benchmark's own.
const char* const ADDRESS = "127.0.63.1";
constexpr uint16_t CAN_PORT = 5001;

// range(0): 0 the lookup alone, 1 a write without confirmation.
void BM_FlatCallOnAnOpenHandle(benchmark::State& oState)
{
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    if (oSim.Start(ADDRESS, CAN_PORT) != 0)
    {
        oState.SkipWithError("sim did not start");
        return;
    }
    int32_t nHandle = -1;
    if (CANOpenDevice(&nHandle, 0, 0, 0, ADDRESS, 5000) != 0)
    {
        oState.SkipWithError("handle did not open");
        return;
    }
    const uint8_t aData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int64_t nFailed = 0;
    for (auto _ : oState)
    {
        const int32_t nResult =
            oState.range(0) == 0 ? CANGetConnectState(nHandle) - 3 : CANWrite(nHandle, 0x123, aData, 8, 0);
        nFailed += nResult != 0 ? 1 : 0;
    }
    oState.SetItemsProcessed(oState.iterations());
    oState.counters["failed"] = static_cast<double>(nFailed);
    CANCloseDevice(nHandle);
}
BENCHMARK(BM_FlatCallOnAnOpenHandle)->ArgName("write")->Arg(0)->Arg(1)->UseRealTime();
}  // namespace
