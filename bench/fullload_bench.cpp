// The desktop program under full load: the stand-in gateway (its own
// process) sends counting bus traffic on eight CAN ports, as fast as the
// connections read or at a set rate; the program's own application object,
// main window and eight connections with their message windows (four
// continuous, four grouped, line limit 10,000, the first writing the data
// file) run in this process on a real X display. It reports per connection
// and in total the frames the gateway sent, counted and lost; the event
// loop's lateness (a repeating 10 ms timer); resident memory every second;
// CPU time; and how long quitting with eight busy connections takes. It
// ends with one summary line for scripts.
//
// Usage: fullload_bench [--seconds N] [--rate R]   (R frames/s per port, 0 = as fast as possible)
// Needs an X display; without a desktop: xvfb-run -a -s "-screen 0 1280x1024x24" fullload_bench
//
// Notes:
// - Frames are checked on their way into the window (CCountingCheck): a
//   frame missing from the sequence is lost, whatever the reason.
// - At the end of the run every connection suspends capturing (SET_CONFIG
//   without monitor, as the Suspend command does); once the connections
//   have read what was under way, the gateway's counts (SIGUSR1) are final
//   and are compared with the connections' counts. Then capturing resumes
//   on all eight, and the program quits while they are busy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tools/busvane/tests/countingcheck.h"
#include "busvaneapp.h"
#include "candevice.h"
#include "file_test_dir.h"
#include "loadfigures.h"
#include "mainframe.h"
#include "messagewindowbase.h"
#include "simprocess.h"

using namespace FX;
using namespace loadfigures;

namespace
{
const char kAddress[] = "127.0.19.10";
constexpr size_t kConnections = 8;
constexpr uint16_t kLineLimit = 10000;
constexpr FXuint kTickMs = 10;
// The connections have read everything under way when no count moved for this long.
constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr auto kDeadline = std::chrono::seconds(30);
// Resident memory from this point on is compared with its end value.
constexpr double kSettledSeconds = 60;
// The event loop is also reported without the first seconds, in which the
// lists get their items.
constexpr double kFillSeconds = 2;

struct SOptions
{
    unsigned m_nSeconds = 60;
    uint32_t m_nRate = 0;
};

bool ParseOptions(int argc, char** argv, SOptions& oOptions)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string strName = argv[i];
        if ((strName != "--seconds" && strName != "--rate") || i + 1 >= argc)
        {
            return false;
        }
        char* pEnd = nullptr;
        const unsigned long nValue = std::strtoul(argv[++i], &pEnd, 10);
        if (*pEnd != '\0' || nValue > 100000000)
        {
            return false;
        }
        (strName == "--seconds" ? oOptions.m_nSeconds : oOptions.m_nRate) = static_cast<uint32_t>(nValue);
    }
    return oOptions.m_nSeconds > 0;
}

// One connection of the run and its window's check.
struct SConnection
{
    CCANDevice* m_poDevice = nullptr;
    std::unique_ptr<CCountingCheck> m_poCheck;
    bool m_bGrouped = false;
    bool m_bDataFile = false;
    uint16_t m_nPort = 0;
    // At the end of the run, once the gateway's counts are final.
    uint64_t m_nSent = 0;
    uint64_t m_nCounted = 0;
    uint64_t m_nLost = 0;
};

// The GUI thread's part: the repeating 10 ms timer whose lateness is the
// event loop's delay, and the steps after the run (suspend, final counts,
// resume, quit).
class CLoadDriver : public FXObject
{
    FXDECLARE(CLoadDriver)

protected:
    CLoadDriver() = default;

public:
    enum
    {
        ID_TICK = 1
    };
    enum EPhase
    {
        PHASE_RUN,
        PHASE_DRAIN,
        PHASE_BUSY,
        PHASE_DONE
    };

    CLoadDriver(FXApp* poApp, std::vector<SConnection>& oConnections, CSimProcess& oSim, CMemorySampler& oSampler,
                double dSeconds)
        : m_poApp(poApp), m_poConnections(&oConnections), m_poSim(&oSim), m_poSampler(&oSampler), m_dSeconds(dSeconds)
    {
    }
    ~CLoadDriver() override { m_poApp->removeTimeout(this, ID_TICK); }

    void Start()
    {
        m_tStart = CClock::now();
        m_dCpuStart = CpuSeconds();
        m_dSimCpuStart = m_poSim->GetCpuSeconds();
        m_oCountsAtStart = Counts();
        // The figures of the run take no memory while it runs.
        m_oLateness.reserve(static_cast<size_t>(m_dSeconds * 1000 / kTickMs) + 1000);
        m_oTickTimes.reserve(m_oLateness.capacity());
        m_oTickCpu.reserve(m_oLateness.capacity());
        m_dThreadCpu = ThreadCpuSeconds();
        Schedule();
    }

    long onTick(FXObject*, FXSelector, void*)
    {
        const CClock::time_point tNow = CClock::now();
        if (m_ePhase == PHASE_RUN)
        {
            m_oLateness.push_back(Seconds(tNow - m_tDue) * 1000);
            m_oTickTimes.push_back(Seconds(tNow - m_tStart));
            const double dThreadCpu = ThreadCpuSeconds();
            m_oTickCpu.push_back((dThreadCpu - m_dThreadCpu) * 1000);
            m_dThreadCpu = dThreadCpu;
            if (m_poSampler->IsDataFileFull())
            {
                m_strError = "the run ended early: the data file reached 16 GiB or its disk has less than 4 GiB left";
            }
            if (Seconds(tNow - m_tStart) >= m_dSeconds || m_poSampler->IsDataFileFull())
            {
                EndRun(tNow);
            }
        }
        else if (m_ePhase == PHASE_DRAIN && IsQuiet(tNow))
        {
            TakeCounts();
            SetCapturing(true);
            m_ePhase = PHASE_BUSY;
            m_tPhase = tNow;
            m_oBusyFrom = Counts();
        }
        else if (m_ePhase == PHASE_BUSY && (AllMovedSince(m_oBusyFrom) || tNow - m_tPhase > kDeadline))
        {
            // Quitting, as the program does: the event loop ends, then its windows go.
            m_bBusyAtQuit = AllMovedSince(m_oBusyFrom);
            m_ePhase = PHASE_DONE;
            m_tQuit = CClock::now();
            m_poApp->exit(0);
            return 1;
        }
        else if (tNow - m_tPhase > kDeadline)
        {
            m_strError = "the connections did not go quiet after the run";
            m_tQuit = CClock::now();
            m_poApp->exit(1);
            return 1;
        }
        Schedule();
        return 1;
    }

    double GetRunSeconds() const { return m_dRunSeconds; }
    double GetCpuSecondsOfRun() const { return m_dCpuRun; }
    double GetSimCpuSecondsOfRun() const { return m_dSimCpuRun; }
    // Lateness of every tick in ms, and when it fired (seconds into the run).
    const std::vector<double>& GetLateness() const { return m_oLateness; }
    const std::vector<double>& GetTickTimes() const { return m_oTickTimes; }
    // CPU ms the GUI thread used between a tick and the one before: a late
    // tick with little of it waited (for a processor, the X server, a lock).
    const std::vector<double>& GetTickCpu() const { return m_oTickCpu; }
    // Frames every connection had counted when the run ended.
    const std::vector<uint32_t>& GetCountsAtEnd() const { return m_oCountsAtEnd; }
    CClock::time_point GetQuitStart() const { return m_tQuit; }
    bool WereBusyAtQuit() const { return m_bBusyAtQuit; }
    const std::string& GetError() const { return m_strError; }

private:
    void Schedule()
    {
        m_tDue = CClock::now() + std::chrono::milliseconds(kTickMs);
        m_poApp->addTimeout(this, ID_TICK, kTickMs);
    }
    void EndRun(CClock::time_point tNow)
    {
        m_dRunSeconds = Seconds(tNow - m_tStart);
        m_dCpuRun = CpuSeconds() - m_dCpuStart;
        m_dSimCpuRun = m_poSim->GetCpuSeconds() - m_dSimCpuStart;
        m_oCountsAtEnd = Counts();
        for (size_t i = 0; i < m_oCountsAtEnd.size(); ++i)
        {
            m_oCountsAtEnd[i] -= m_oCountsAtStart[i];
        }
        m_poSampler->Stop();
        SetCapturing(false);
        m_ePhase = PHASE_DRAIN;
        m_tPhase = tNow;
        m_oLastCounts = Counts();
        m_tLastMove = CClock::now();
    }
    // What the Suspend and Resume commands do, without their error boxes.
    void SetCapturing(bool bOn)
    {
        for (SConnection& oConnection : *m_poConnections)
        {
            oConnection.m_poDevice->SetMonitor(bOn);
            const int32_t nResult = oConnection.m_poDevice->ApplyFilterAndConfig();
            if (nResult != 0 && m_strError.empty())
            {
                m_strError = "SET_CONFIG failed: " + oConnection.m_poDevice->GetErrorText(nResult);
            }
        }
    }
    std::vector<uint32_t> Counts() const
    {
        std::vector<uint32_t> oCounts;
        for (const SConnection& oConnection : *m_poConnections)
        {
            oCounts.push_back(oConnection.m_poDevice->GetReceivedCount());
        }
        return oCounts;
    }
    bool AllMovedSince(const std::vector<uint32_t>& oFrom) const
    {
        const std::vector<uint32_t> oNow = Counts();
        for (size_t i = 0; i < oNow.size(); ++i)
        {
            if (oNow[i] - oFrom[i] < 1000)
            {
                return false;
            }
        }
        return true;
    }
    bool IsQuiet(CClock::time_point tNow)
    {
        const std::vector<uint32_t> oCounts = Counts();
        if (oCounts != m_oLastCounts)
        {
            m_oLastCounts = oCounts;
            m_tLastMove = tNow;
        }
        return tNow - m_tLastMove >= kQuiet;
    }
    // The gateway's counts are final now: nothing passes while no port monitors.
    void TakeCounts()
    {
        std::map<uint16_t, CSimProcess::SPortCounts> oCounts;
        if (!m_poSim->ReadCounts(oCounts))
        {
            m_strError = "the stand-in gateway did not report its counts";
        }
        for (SConnection& oConnection : *m_poConnections)
        {
            const CSimProcess::SPortCounts& oPort = oCounts[oConnection.m_nPort];
            oConnection.m_nSent = oPort.m_nPassed;
            // The connection's count is 32 bits wide; the gateway's count
            // gives its wraps.
            const uint32_t nShort = oConnection.m_poDevice->GetReceivedCount();
            const int64_t nBehind = static_cast<int32_t>(static_cast<uint32_t>(oPort.m_nPassed) - nShort);
            oConnection.m_nCounted = static_cast<uint64_t>(static_cast<int64_t>(oPort.m_nPassed) - nBehind);
            const uint64_t nShort64 = nBehind > 0 ? static_cast<uint64_t>(nBehind) : 0;
            oConnection.m_nLost = std::max(oConnection.m_poCheck->GetMissing(), nShort64) +
                                  oConnection.m_poCheck->GetBad() + oPort.m_nDropped;
        }
    }

    FXApp* m_poApp = nullptr;
    std::vector<SConnection>* m_poConnections = nullptr;
    CSimProcess* m_poSim = nullptr;
    CMemorySampler* m_poSampler = nullptr;
    double m_dSeconds = 0;
    EPhase m_ePhase = PHASE_RUN;
    CClock::time_point m_tStart, m_tDue, m_tPhase, m_tLastMove, m_tQuit;
    double m_dRunSeconds = 0, m_dCpuStart = 0, m_dCpuRun = 0, m_dSimCpuStart = 0, m_dSimCpuRun = 0;
    std::vector<double> m_oLateness, m_oTickTimes, m_oTickCpu;
    double m_dThreadCpu = 0;
    std::vector<uint32_t> m_oCountsAtStart, m_oCountsAtEnd;
    std::vector<uint32_t> m_oLastCounts, m_oBusyFrom;
    bool m_bBusyAtQuit = false;
    std::string m_strError;
};

FXDEFMAP(CLoadDriver) CLoadDriverMap[] = {FXMAPFUNC(SEL_TIMEOUT, CLoadDriver::ID_TICK, CLoadDriver::onTick)};
FXIMPLEMENT(CLoadDriver, FXObject, CLoadDriverMap, ARRAYNUMBER(CLoadDriverMap))

// Opens the connection on the port with its window; the check sits between them.
bool OpenConnection(CMainFrame* poFrame, SConnection& oConnection, const std::string& strDataFile)
{
    CCANDevice* poDevice = new CCANDevice;
    poDevice->Init(kAddress, oConnection.m_nPort, CLudTCPIPBase::SOCKET_TCP);
    poDevice->SetName("CMessageWindow:m_pCANDevice");
    poDevice->SetViewMode(oConnection.m_bGrouped ? CCANDevice::VIEW_GROUPED : CCANDevice::VIEW_CONTINUOUS);
    if (!poDevice->SetWindowSettings(kLineLimit, 1, oConnection.m_bDataFile, false, oConnection.m_bDataFile,
                                     strDataFile, false, false) ||
        poDevice->Connect() != 0)
    {
        delete poDevice;
        return false;
    }
    CMessageWindowBase* poWindow = poFrame->ShowConnection(poDevice);
    oConnection.m_poDevice = poDevice;
    oConnection.m_poCheck.reset(new CCountingCheck(poWindow));
    poDevice->SetWindow(oConnection.m_poCheck.get());
    return true;
}

void ReportLoop(const CLoadDriver& oDriver, const SLoopFigures& oAll)
{
    const std::vector<double>& oLateness = oDriver.GetLateness();
    const std::vector<double>& oTimes = oDriver.GetTickTimes();
    const size_t nOver50 = static_cast<size_t>(
        std::count_if(oLateness.begin(), oLateness.end(), [](double d) { return d >= 50; }));
    const size_t nOver100 = static_cast<size_t>(
        std::count_if(oLateness.begin(), oLateness.end(), [](double d) { return d >= 100; }));
    std::printf("event loop (10 ms timer, %zu ticks): lateness p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
                "%zu ticks 50 ms late or more, %zu 100 ms or more\n",
                oLateness.size(), oAll.m_dP50, oAll.m_dP99, oAll.m_dMax, nOver50, nOver100);
    std::vector<size_t> oWorst(oLateness.size());
    for (size_t i = 0; i < oWorst.size(); ++i)
    {
        oWorst[i] = i;
    }
    const size_t nShown = std::min<size_t>(5, oWorst.size());
    std::partial_sort(oWorst.begin(), oWorst.begin() + static_cast<std::ptrdiff_t>(nShown), oWorst.end(),
                      [&](size_t a, size_t b) { return oLateness[a] > oLateness[b]; });
    std::printf("  worst ticks:");
    for (size_t i = 0; i < nShown; ++i)
    {
        std::printf(" %.1f ms at %.2f s (GUI thread CPU %.1f ms);", oLateness[oWorst[i]], oTimes[oWorst[i]],
                    oDriver.GetTickCpu()[oWorst[i]]);
    }
    std::printf("\n");
    const SLoopFigures oLater = LoopFigures(oLateness, oTimes, kFillSeconds);
    std::printf("  from %.0f s on (the lists filled): p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", kFillSeconds,
                oLater.m_dP50, oLater.m_dP99, oLater.m_dMax);
}

void Report(const SOptions& oOptions, const std::vector<SConnection>& oConnections, const CLoadDriver& oDriver,
            const CMemorySampler& oSampler, double dQuitMs, uintmax_t nDataFileBytes, double dSimCpuTotal)
{
    const double dSeconds = oDriver.GetRunSeconds();
    uint64_t nSent = 0, nCounted = 0, nLost = 0, nInRun = 0;
    std::printf("\n%-4s %-11s %14s %14s %10s %12s\n", "conn", "view", "sent", "counted", "lost", "frames/s");
    for (size_t i = 0; i < oConnections.size(); ++i)
    {
        const SConnection& o = oConnections[i];
        const uint32_t nRun = oDriver.GetCountsAtEnd()[i];
        std::printf("%-4zu %-11s %14llu %14llu %10llu %12.0f%s\n", i + 1, o.m_bGrouped ? "grouped" : "continuous",
                    static_cast<unsigned long long>(o.m_nSent), static_cast<unsigned long long>(o.m_nCounted),
                    static_cast<unsigned long long>(o.m_nLost), static_cast<double>(nRun) / dSeconds,
                    o.m_bDataFile ? "  (data file)" : "");
        nSent += o.m_nSent;
        nCounted += o.m_nCounted;
        nLost += o.m_nLost;
        nInRun += nRun;
    }
    const double dFramesPerSecond = static_cast<double>(nInRun) / dSeconds;
    std::printf("%-4s %-11s %14llu %14llu %10llu %12.0f\n", "all", "", static_cast<unsigned long long>(nSent),
                static_cast<unsigned long long>(nCounted), static_cast<unsigned long long>(nLost), dFramesPerSecond);
    std::printf("(sent and counted until the connections suspended capturing and read what was under way; "
                "frames/s over the %.1f s of the run)\n",
                dSeconds);
    std::printf("data file: %.1f MB\n", static_cast<double>(nDataFileBytes) / 1e6);

    const SLoopFigures oLoop = LoopFigures(oDriver.GetLateness(), oDriver.GetTickTimes(), 0);
    ReportLoop(oDriver, oLoop);
    const double dP50 = oLoop.m_dP50, dP99 = oLoop.m_dP99, dMax = oLoop.m_dMax;

    const auto& oSamples = oSampler.GetSamples();
    const double dStart = oSamples.empty() ? 0 : static_cast<double>(oSamples.front().second) / 1024;
    const double dEnd = oSamples.empty() ? 0 : static_cast<double>(oSamples.back().second) / 1024;
    double dPeak = 0, dSettledLow = 1e300, dSettledHigh = 0;
    for (const auto& oSample : oSamples)
    {
        const double dMb = static_cast<double>(oSample.second) / 1024;
        dPeak = std::max(dPeak, dMb);
        if (oSample.first >= kSettledSeconds)
        {
            dSettledLow = std::min(dSettledLow, dMb);
            dSettledHigh = std::max(dSettledHigh, dMb);
        }
    }
    const bool bSettled = dSettledHigh > 0;
    std::printf("resident memory (%zu samples, 1/s): start %.1f MB, peak %.1f MB, end %.1f MB", oSamples.size(), dStart,
                dPeak, dEnd);
    if (bSettled)
    {
        std::printf(", from %.0f s on %.1f-%.1f MB", kSettledSeconds, dSettledLow, dSettledHigh);
    }
    std::printf("\n");
    std::printf("CPU during the run: program %.1f s (%.2f cores), stand-in gateway %.1f s (%.2f cores); "
                "program in all %.1f s, gateway in all %.1f s\n",
                oDriver.GetCpuSecondsOfRun(), oDriver.GetCpuSecondsOfRun() / dSeconds, oDriver.GetSimCpuSecondsOfRun(),
                oDriver.GetSimCpuSecondsOfRun() / dSeconds, CpuSeconds(), dSimCpuTotal);
    std::printf("quit with %zu busy connections: %.1f ms%s\n", oConnections.size(), dQuitMs,
                oDriver.WereBusyAtQuit() ? "" : " (not all were receiving)");
    std::printf("load average at the end: %.1f\n", LoadAverage());

    const bool bMemoryOk = !bSettled || (dSettledHigh <= dEnd * 1.1 && dSettledLow >= dEnd * 0.9);
    std::printf("goal: no frame lost %s; loop p99 < 50 ms %s; loop max < 100 ms %s; memory after %.0f s within 10%% "
                "of the end %s; quit < 1 s %s\n",
                nLost == 0 ? "met" : "MISSED", dP99 < 50 ? "met" : "MISSED", dMax < 100 ? "met" : "MISSED",
                kSettledSeconds, bSettled ? (bMemoryOk ? "met" : "MISSED") : "n/a (shorter run)",
                dQuitMs < 1000 ? "met" : "MISSED");
    std::printf("load: connections=%zu seconds=%u sent=%llu counted=%llu lost=%llu frames_per_s=%.0f loop_p50_ms=%.2f "
                "loop_p99_ms=%.2f loop_max_ms=%.2f rss_start_mb=%.1f rss_peak_mb=%.1f rss_end_mb=%.1f quit_ms=%.1f\n",
                oConnections.size(), oOptions.m_nSeconds, static_cast<unsigned long long>(nSent),
                static_cast<unsigned long long>(nCounted), static_cast<unsigned long long>(nLost),
                dFramesPerSecond, dP50, dP99, dMax, dStart, dPeak, dEnd, dQuitMs);
}
}  // namespace

int main(int argc, char** argv)
{
    SOptions oOptions;
    if (!ParseOptions(argc, argv, oOptions))
    {
        std::fprintf(stderr, "Usage: %s [--seconds N] [--rate R]\n"
                             "  --seconds N  length of the run (default 60)\n"
                             "  --rate R     frames per second on each of the 8 ports (default 0: as fast as the\n"
                             "               connections read; 21277 is a saturated 1 Mbit/s bus)\n",
                     argv[0]);
        return 2;
    }
    // A settings store and a data file of the run's own.
    const CFileTestDir oDirectory;
    if (!oDirectory.IsValid())
    {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("HOME", oDirectory.Path().c_str(), 1);
    const std::string strDataFile = oDirectory.Path("busvane.dat");

    int nExitCode = 0;
    {
        CSimProcess oSim(kAddress, kConnections,
                         {"--bus-rate", std::to_string(oOptions.m_nRate), "--bus-length", "8", "--bus-ids", "count"});
        if (oSim.GetPorts().size() != kConnections)
        {
            std::fprintf(stderr, "fullload_bench: the stand-in gateway did not start on %s\n", kAddress);
            return 1;
        }
        CBusvaneApp oApp;
        int nArgc = 1;
        oApp.init(nArgc, argv, false);
        if (!oApp.openDisplay())
        {
            std::fprintf(stderr,
                         "fullload_bench needs an X display; without a desktop run it as\n"
                         "  xvfb-run -a -s \"-screen 0 1280x1024x24\" %s ...\n",
                         argv[0]);
            return 2;
        }
        oApp.ReadSettings();
        CMainFrame* poFrame = new CMainFrame(&oApp);
        oApp.create();
        poFrame->resize(1280, 1000);

        std::vector<SConnection> oConnections(kConnections);
        for (size_t i = 0; i < kConnections; ++i)
        {
            oConnections[i].m_nPort = oSim.GetPorts()[i];
            oConnections[i].m_bGrouped = i >= kConnections / 2;
            oConnections[i].m_bDataFile = i == 0;
            if (!OpenConnection(poFrame, oConnections[i], strDataFile))
            {
                std::fprintf(stderr, "fullload_bench: connection %zu to %s:%u failed\n", i + 1, kAddress,
                             oConnections[i].m_nPort);
                delete poFrame;
                return 1;
            }
        }
        poFrame->GetMDIClient()->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIClient::ID_MDI_TILEVERTICAL), nullptr);
        // The windows are laid out and drawn once before the traffic starts.
        oApp.runWhileEvents();

        std::printf("fullload_bench: %zu connections to the stand-in gateway on %s, %s, %u s; load average %.1f\n",
                    kConnections, kAddress,
                    oOptions.m_nRate == 0 ? "as fast as possible"
                                          : (std::to_string(oOptions.m_nRate) + " frames/s per port").c_str(),
                    oOptions.m_nSeconds, LoadAverage());
        std::fflush(stdout);
        CMemorySampler oSampler(
            [&oConnections] {
                uint64_t nCounted = 0;
                for (const SConnection& oConnection : oConnections)
                {
                    nCounted += oConnection.m_poCheck->GetFrames();
                }
                return nCounted;
            },
            strDataFile);
        CLoadDriver oDriver(&oApp, oConnections, oSim, oSampler, oOptions.m_nSeconds);
        // Capturing starts on every connection, then the run.
        for (SConnection& oConnection : oConnections)
        {
            if (oConnection.m_poDevice->ApplyFilterAndConfig() != 0)
            {
                std::fprintf(stderr, "fullload_bench: SET_CONFIG failed on port %u\n", oConnection.m_nPort);
            }
        }
        oSampler.Start();
        oDriver.Start();
        oApp.run();
        delete poFrame;
        const double dQuitMs = Seconds(CClock::now() - oDriver.GetQuitStart()) * 1000;
        if (!oDriver.GetError().empty())
        {
            std::fprintf(stderr, "fullload_bench: %s\n", oDriver.GetError().c_str());
            nExitCode = 1;
        }
        std::error_code oError;
        const uintmax_t nDataFileBytes = std::filesystem::file_size(strDataFile, oError);
        Report(oOptions, oConnections, oDriver, oSampler, dQuitMs, oError ? 0 : nDataFileBytes, oSim.GetCpuSeconds());
    }
    return nExitCode;
}
