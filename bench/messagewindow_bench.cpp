// The receive path into a message window, on a real X display (skipped
// without one): the stand-in gateway pushes CAN data indications over
// loopback as fast as the socket takes them; the connection object prints
// every one into the continuous window's pending lines while the GUI thread
// refreshes the list every 50 ms. Reports frames per second into the queue,
// the most lines ever pending and the resident memory. A second benchmark
// times the GUI thread's refresh that moves 10,000 lines into a full list
// (and the grouped view's refresh of 2,048 changed identifiers).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "candevice.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "datastream.h"
#include "ludcolorlist.h"
#include "messagewindow.h"
#include "messagewindowlastvalue.h"
#include "residentmemory.h"

using namespace FX;

namespace
{
// One toolkit application with a main window and an MDI client; null without a display.
FXMDIClient* Client()
{
    static FXMDIClient* s_poClient = [] {
        static int s_nArgc = 1;
        static char s_szName[] = "messagewindow_bench";
        static char* s_apszArgv[] = {s_szName, nullptr};
        FXApp* poApp = new FXApp("messagewindow_bench", "Ludrafen GmbH");
        poApp->init(s_nArgc, s_apszArgv, false);
        if (!poApp->openDisplay())
        {
            return static_cast<FXMDIClient*>(nullptr);
        }
        FXMainWindow* poMain = new FXMainWindow(poApp, "bench", nullptr, nullptr, DECOR_ALL, 0, 0, 900, 700);
        FXMDIClient* poClient = new FXMDIClient(poMain, LAYOUT_FILL_X | LAYOUT_FILL_Y);
        poApp->create();
        poMain->show(PLACEMENT_SCREEN);
        return poClient;
    }();
    return s_poClient;
}

// The list font of the main window.
FXFont* ListFont()
{
    static FXFont* s_poFont = [] {
        FXFont* poFont = new FXFont(Client()->getApp(), "courier", 10, FXFont::Bold, FXFont::Straight,
                                    FONTENCODING_DEFAULT, FXFont::NonExpanded);
        poFont->create();
        return poFont;
    }();
    return s_poFont;
}

template <class TWindow>
TWindow* NewWindow(CCANDevice* poDevice)
{
    TWindow* poWindow = new TWindow(poDevice, Client(), nullptr, nullptr);
    poWindow->SetListFont(ListFont());
    poWindow->create();
    poWindow->show();
    return poWindow;
}

// Frames per second from the socket into the continuous window's pending
// lines, every frame shown, 10,000 lines kept, the GUI refreshing meanwhile.
void BM_ReceivePathIntoWindow(benchmark::State& oState)
{
    if (Client() == nullptr)
    {
        oState.SkipWithError("no X display");
        return;
    }
    FXApp* poApp = Client()->getApp();
    CCorvexSim oSim(CCorvexSim::DEVICE_TYPE_CAN);
    CCorvexSimCAN oCAN(oSim);
    if (oSim.Start("127.0.0.1", 0) != 0)
    {
        oState.SkipWithError("sim did not start");
        return;
    }
    CCANDevice* poDevice = new CCANDevice;
    poDevice->Init("127.0.0.1", oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
    poDevice->SetWindowSettings(10000, 1, false, false, false, "", false, false);
    if (poDevice->Connect() != 0 || poDevice->ApplyFilterAndConfig() != 0)
    {
        oState.SkipWithError("connection failed");
        delete poDevice;
        return;
    }
    CMessageWindow* poWindow = NewWindow<CMessageWindow>(poDevice);

    CCorvexSimIndicationStream oStream = CountingDataIndications();
    const uint64_t nPerIteration = 4000000;
    const long nRssBefore = ResidentKiB();
    long nRssFirst = 0;
    size_t nMostPending = 0;
    uint64_t nTotal = 0;
    for (auto _ : oState)
    {
        StreamAndWait(
            oSim, oStream, nPerIteration, [&] { return uint64_t(poDevice->GetReceivedCount()); },
            [&] {
                poApp->runWhileEvents();
                nMostPending = std::max(nMostPending, poWindow->GetPendingCount());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        nTotal += nPerIteration;
        if (nRssFirst == 0)
        {
            nRssFirst = ResidentKiB();
        }
    }
    oState.SetItemsProcessed(static_cast<int64_t>(nTotal));
    oState.counters["most_pending"] = static_cast<double>(nMostPending);
    oState.counters["list_items"] = static_cast<double>(poWindow->GetList()->getNumItems());
    oState.counters["rss_before_kib"] = static_cast<double>(nRssBefore);
    oState.counters["rss_after_first_kib"] = static_cast<double>(nRssFirst);
    oState.counters["rss_end_kib"] = static_cast<double>(ResidentKiB());
    delete poWindow;
}
BENCHMARK(BM_ReceivePathIntoWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// The GUI thread's refresh: 10,000 new lines onto a list that already
// holds 10,000 (the steady state at full bus load); timed alone.
void BM_ContinuousRefresh10000Lines(benchmark::State& oState)
{
    if (Client() == nullptr)
    {
        oState.SkipWithError("no X display");
        return;
    }
    CCANDevice* poDevice = new CCANDevice;
    poDevice->SetWindowSettings(10000, 1, false, false, false, "", false, false);
    CMessageWindow* poWindow = NewWindow<CMessageWindow>(poDevice);
    char acLine[CCANFrame::MAX_LINE_LENGTH];
    const uint8_t aData[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    uint64_t nLines = 0;
    for (auto _ : oState)
    {
        oState.PauseTiming();
        for (int i = 0; i < 10000; ++i)
        {
            const CCANFrame oFrame(0x100 + i % 0x700, aData, 8, 0, true);
            poWindow->AddLine(acLine, oFrame.Format(acLine, sizeof(acLine)), 0xFFFFFFFF, -1);
        }
        oState.ResumeTiming();
        poWindow->UpdateView();
        // The list's layout is part of the refresh: the toolkit does it before painting.
        poWindow->GetList()->layout();
        nLines += 10000;
    }
    oState.SetItemsProcessed(static_cast<int64_t>(nLines));
    oState.counters["list_items"] = static_cast<double>(poWindow->GetList()->getNumItems());
    delete poWindow;
}
BENCHMARK(BM_ContinuousRefresh10000Lines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The grouped view's refresh when all of 2,048 identifiers changed.
void BM_GroupedRefresh2048Identifiers(benchmark::State& oState)
{
    if (Client() == nullptr)
    {
        oState.SkipWithError("no X display");
        return;
    }
    CCANDevice* poDevice = new CCANDevice;
    CMessageWindowLastValue* poWindow = NewWindow<CMessageWindowLastValue>(poDevice);
    char acLine[CCANFrame::MAX_LINE_LENGTH];
    const uint8_t aData[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (auto _ : oState)
    {
        oState.PauseTiming();
        for (int32_t nId = 0; nId < 0x800; ++nId)
        {
            const CCANFrame oFrame(nId, aData, 8, 0, true);
            poWindow->AddLine(acLine, oFrame.Format(acLine, sizeof(acLine)), 0xFFFFFFFF, nId);
        }
        oState.ResumeTiming();
        poWindow->UpdateView();
        poWindow->GetList()->layout();
    }
    oState.counters["list_items"] = static_cast<double>(poWindow->GetList()->getNumItems());
    delete poWindow;
}
BENCHMARK(BM_GroupedRefresh2048Identifiers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace
