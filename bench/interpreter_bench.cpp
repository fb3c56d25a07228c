// The receive path of a connection with its interpreter script: the
// stand-in gateway pushes CAN data indications over loopback as fast as the
// socket takes them, the connection hands every one to the script's
// interpret under the interpreter lock. Frames per second with the
// interpreter off (the frame's line into a counting sink) as the yardstick,
// with a script that does nothing, and with one that formats and adds a line
// for every frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "candevice.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "datastream.h"
#include "file_test_dir.h"
#include "luascriptpath.h"
#include "messagelinesink.h"
#include "residentmemory.h"

namespace
{
// Counts the lines; keeps nothing.
class CCountingSink : public CMessageLineSink
{
public:
    void AddLine(const char*, size_t, FX::FXColor, int32_t) override { m_nLines.fetch_add(1); }
    void PostScriptError(const char* pszText) override { m_strError = pszText; }
    std::atomic<uint64_t> m_nLines{0};
    std::string m_strError;
};

// lua/interpret with the two scripts, in the tests' scratch directory that
// goes with the object.
class CScriptDirectory
{
public:
    CScriptDirectory()
    {
        m_oDirectory.WriteFile("lua/interpret/nothing.lua", "function interpret() end\n");
        m_oDirectory.WriteFile("lua/interpret/lines.lua",
                               "function interpret(h, id, len, data, flags, received, t)\n"
                               "  local line = string.format('%d.%06d 0x%03X [%d] %02X %02X',\n"
                               "                             t[1], t[2], id, len, data[1], data[2])\n"
                               "  LS_AddMessageToQueue(h, line, 'White', id)\n"
                               "end\n");
        CLuaScriptPath::SetBaseDirectory(m_oDirectory.Path() + "/");
    }
    CScriptDirectory(const CScriptDirectory&) = delete;
    CScriptDirectory& operator=(const CScriptDirectory&) = delete;
    ~CScriptDirectory() { CLuaScriptPath::SetBaseDirectory(""); }

private:
    CFileTestDir m_oDirectory;
};

// Argument: 0 interpreter off, 1 a script that does nothing, 2 a line per frame.
void BM_ReceivePathThroughInterpreter(benchmark::State& oState)
{
    const int nMode = static_cast<int>(oState.range(0));
    const CScriptDirectory oScripts;
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    if (oSim.Start("127.0.0.1", 0) != 0)
    {
        oState.SkipWithError("sim did not start");
        return;
    }
    CCountingSink oSink;
    {
        CCANDevice oDevice;
        oDevice.Init("127.0.0.1", oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        oDevice.SetWindowSettings(10000, 1, false, false, false, "", false, false);
        oDevice.SetLuaSettings(nMode != 0, nMode == 1 ? "nothing.lua" : "lines.lua", false, "");
        if (oDevice.Connect() != 0 || oDevice.ApplyFilterAndConfig() != 0)
        {
            oState.SkipWithError("connection failed");
            return;
        }
        oDevice.SetWindow(&oSink);

        CCorvexSimIndicationStream oStream = CountingDataIndications();
        const uint64_t nPerIteration = 1000000;
        const long nRssBefore = ResidentKiB();
        uint64_t nTotal = 0;
        for (auto _ : oState)
        {
            StreamAndWait(
                oSim, oStream, nPerIteration, [&] { return uint64_t(oDevice.GetReceivedCount()); }, PauseBriefly);
            nTotal += nPerIteration;
        }
        oDevice.ClearWindow();
        oState.SetItemsProcessed(static_cast<int64_t>(nTotal));
        oState.counters["lines"] = static_cast<double>(oSink.m_nLines.load());
        oState.counters["rss_before_kib"] = static_cast<double>(nRssBefore);
        oState.counters["rss_end_kib"] = static_cast<double>(ResidentKiB());
    }
    if (!oSink.m_strError.empty())
    {
        oState.SkipWithError(oSink.m_strError.c_str());
    }
}
BENCHMARK(BM_ReceivePathThroughInterpreter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}  // namespace
