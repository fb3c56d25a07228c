// Closes of the flat C interface's handles while their read threads or other
// threads are busy, and callbacks that close handles or make requests, in the
// handles' read threads, against the stand-in gateway over loopback: a
// callback closing its own handle, requests on its own handle, two
// callbacks closing each other's handles, a close of a handle whose callback
// is busy, closing every handle while callbacks arrive, closing handles
// whose callbacks lag behind a busy gateway, and closing a handle that
// another thread is inside a call on.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "cantestfixture.h"
#include "corvexapi.h"
#include "corvexsimcan.h"
#include "devicemanager.h"
#include "boundedcall.h"
#include "handedcall.h"
#include "heldwait.h"
#include "ludtcpipbase.h"

using namespace CANTest;

namespace
{
constexpr uint16_t CAN_PORT = 5001;
// The code of a request or close refused in the handle's own read thread.
constexpr int32_t NOT_ALLOWED_NOW = 0x50000;
// A false time-out would take the whole client time-out.
constexpr int32_t CLIENT_TIMEOUT_MS = 3000;

// Something a callback does once, in its read thread, with the handle it
// was called for.
using CCallbackAction = CHandedCall<int32_t>;

CCallbackAction g_oAction;
std::atomic<int> g_nCalls{0};

void OnFrameAct(uint32_t, const uint8_t*, int32_t, int32_t, int32_t nHandle)
{
    ++g_nCalls;
    g_oAction.Run(nHandle);
}

// A gate the callbacks wait at until the test opens it (or the deadline passes).
class CGate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_bOpen = true;
        m_oChanged.notify_all();
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        return m_bOpen;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> oGuard(m_oMutex);
        m_bOpen = false;
    }
    // Counts the arrival, then waits until the gate is open.
    void Pass()
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        ++m_nArrived;
        m_oChanged.notify_all();
        m_oChanged.wait_for(oGuard, std::chrono::milliseconds(4 * WAIT_MS), [this] { return m_bOpen; });
    }
    bool WaitArrived(int nCount)
    {
        std::unique_lock<std::mutex> oGuard(m_oMutex);
        return m_oChanged.wait_for(oGuard, std::chrono::milliseconds(WAIT_MS), [&] { return m_nArrived >= nCount; });
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    bool m_bOpen = false;
    int m_nArrived = 0;
};

CCorvexSimCANFrame Frame(uint32_t nIdentifier)
{
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = nIdentifier;
    oFrame.m_strData = Bytes("01 02");
    return oFrame;
}

// A stand-in CAN gateway port at port index 0 of the test's address.
class FlatCallbacks : public ::testing::Test
{
protected:
    void Start(const char* pszAddress)
    {
        m_strAddress = pszAddress;
        ASSERT_EQ(m_oSim.Start(pszAddress, CAN_PORT), 0);
        g_nCalls = 0;
        m_nConnections = CLudTCPIPBase::GetInstanceCount();
    }
    // A handle with monitoring, so that frames on the bus reach its callback.
    int32_t Open(int32_t ConfirmData = 1, int32_t nTimeout = CLIENT_TIMEOUT_MS)
    {
        int32_t nHandle = -1;
        EXPECT_EQ(CANOpenDevice(&nHandle, ConfirmData, 1, 0, m_strAddress.c_str(), nTimeout), 0);
        EXPECT_GT(nHandle, 0);
        return nHandle;
    }
    // Requests the gateway logged up to a STATUS asked for now from this
    // thread (the log lags the answers by a moment).
    uint64_t RequestsBeforeAStatusOn(int32_t nHandle)
    {
        char szStatus[8];
        CANDeviceStatus(nHandle, szStatus, sizeof(szStatus));
        CCorvexSimRequest oRequest;
        EXPECT_TRUE(m_oSim.GetLog().WaitForCommand(m_oSim.GetCommandWord(CCorvexSimDevice::BASE_STATUS), WAIT_MS,
                                                  &oRequest, m_nStatusFrom));
        m_nStatusFrom = oRequest.m_nIndex + 1;
        return oRequest.m_nIndex;
    }
    // The clients that closes from callbacks left for later are all gone
    // once a later close has deleted them.
    bool WaitAllClientsGone()
    {
        return WaitUntil([&] {
            CloseDevice(DEVICE_HANDLE_NONE);
            return CLudTCPIPBase::GetInstanceCount() == m_nConnections;
        });
    }
    void TearDown() override
    {
        g_oAction.Set(nullptr);
        CloseAllDevices();
        m_oSim.Stop();
    }

    std::string m_strAddress;
    CCorvexSim m_oSim{CCorvexSim::DEVICE_TYPE_CAN};
    CCorvexSimCAN m_oCAN{m_oSim};
    int32_t m_nConnections = 0;
    uint64_t m_nStatusFrom = 0;
};
}  // namespace

TEST_F(FlatCallbacks, ACallbackClosingItsOwnHandleIsRefusedAndTheHandleStaysUsable)
{
    Start("127.0.38.1");
    const int32_t h = Open();
    ASSERT_EQ(CANSetCallback(h, OnFrameAct), 0);
    g_oAction.Set([](int32_t nHandle) { return CANCloseDevice(nHandle); });
    ASSERT_EQ(m_oCAN.PutOnBus(Frame(0x101)), 1u);
    int32_t nResult = -1;
    int64_t nMs = 0;
    ASSERT_TRUE(g_oAction.Wait(nResult, nMs, WAIT_MS));
    EXPECT_EQ(nResult, NOT_ALLOWED_NOW);
    EXPECT_LT(nMs, CLIENT_TIMEOUT_MS);

    // Nothing changed: the handle is open, its callback runs, no CLOSE went out.
    EXPECT_NE(FindDevice(h), nullptr);
    EXPECT_EQ(CANGetConnectState(h), 3);
    ASSERT_EQ(m_oCAN.PutOnBus(Frame(0x102)), 1u);
    EXPECT_TRUE(WaitUntil([] { return g_nCalls.load() == 2; }));
    EXPECT_EQ(m_oSim.GetDevice().GetCloseCount(), 0u);

    // Closed from outside it goes as always.
    EXPECT_EQ(CANCloseDevice(h), 0);
    EXPECT_EQ(m_oSim.GetDevice().GetCloseCount(), 1u);
    EXPECT_EQ(FindDevice(h), nullptr);
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
}

TEST_F(FlatCallbacks, RequestsOnTheCallbacksOwnHandleAreRefusedAtOnceAndSendNothing)
{
    Start("127.0.38.2");
    const int32_t h = Open();
    const int32_t hOther = Open();
    ASSERT_EQ(CANSetCallback(h, OnFrameAct), 0);
    ASSERT_EQ(CANopenSetConfig(h, 1), 0);
    struct Case
    {
        const char* pszName;
        std::function<int32_t(int32_t)> fnRequest;
    };
    const uint8_t acData[2] = {0x11, 0x22};
    const Case kCases[] = {
        {"CANGetGlobals",
         [](int32_t n) {
             uint32_t nBaudrate = 0;
             uint8_t nMode = 0;
             int32_t a = 0, b = 0, c = 0;
             return CANGetGlobals(n, &nBaudrate, &nMode, &a, &b, &c);
         }},
        {"CANWrite, ConfirmData on", [&](int32_t n) { return CANWrite(n, 0x321, acData, 2, 0); }},
        {"CANSetGlobals", [](int32_t n) { return CANSetGlobals(n, 250000, 0, 0, 0, 0); }},
        {"CANGetTime",
         [](int32_t n) {
             uint8_t bFlag = 0;
             uint32_t nSeconds = 0, nMicroseconds = 0;
             return CANGetTime(n, &bFlag, &nSeconds, &nMicroseconds);
         }},
        {"CANReadDigital",
         [](int32_t n) {
             uint32_t nIn = 0, nOut = 0;
             return CANReadDigital(n, &nIn, &nOut);
         }},
        {"CANDeviceInfo",
         [](int32_t n) {
             CDeviceInfo oInfo;
             return CANDeviceInfo(n, &oInfo);
         }},
        {"CANopenSendSDORead",
         [](int32_t n) {
             uint8_t nType = 0;
             uint32_t nValue = 0;
             return CANopenSendSDORead(n, 1, 0x1000, 0, 100, &nType, &nValue);
         }},
        {"CANopenSendNMT", [](int32_t n) { return CANopenSendNMT(n, 5, 1); }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        const uint64_t nBefore = RequestsBeforeAStatusOn(hOther);
        // The same request on another handle is answered as from any thread.
        int32_t nOtherResult = -1;
        g_oAction.Set([&](int32_t n) {
            nOtherResult = c.fnRequest(hOther);
            return c.fnRequest(n);
        });
        ASSERT_EQ(m_oCAN.PutOnBus(Frame(0x200)), 2u);
        int32_t nResult = -1;
        int64_t nMs = 0;
        ASSERT_TRUE(g_oAction.Wait(nResult, nMs, 4 * CLIENT_TIMEOUT_MS));
        EXPECT_EQ(nResult, NOT_ALLOWED_NOW);
        EXPECT_LT(nMs, CLIENT_TIMEOUT_MS);
        EXPECT_EQ(nOtherResult, 0);
        // Only the request on the other handle reached the gateway.
        EXPECT_EQ(RequestsBeforeAStatusOn(hOther) - nBefore, 2u);
    }
    // The handle itself answers as before.
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0;
    int32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(CANGetGlobals(h, &nBaudrate, &nMode, &a, &b, &c), 0);
}

TEST_F(FlatCallbacks, AWriteWithoutConfirmationFromTheCallbacksOwnHandleGoesOut)
{
    Start("127.0.38.3");
    const int32_t h = Open(0);
    ASSERT_EQ(CANSetCallback(h, OnFrameAct), 0);
    const uint8_t acData[3] = {0xA1, 0xB2, 0xC3};
    g_oAction.Set([&](int32_t n) { return CANWrite(n, 0x7FF, acData, 3, 0); });
    ASSERT_EQ(m_oCAN.PutOnBus(Frame(0x300)), 1u);
    int32_t nResult = -1;
    int64_t nMs = 0;
    ASSERT_TRUE(g_oAction.Wait(nResult, nMs, WAIT_MS));
    EXPECT_EQ(nResult, 0);
    ASSERT_TRUE(m_oCAN.WaitForWrittenCount(1, WAIT_MS));
    EXPECT_EQ(m_oCAN.GetWrittenFrames().at(0).m_nIdentifier, 0x7FFu);
    EXPECT_EQ(Hex(m_oCAN.GetWrittenFrames().at(0).m_strData), "A1 B2 C3");
}

namespace
{
// Two handles whose callbacks close each other's handle once both are inside.
std::atomic<int32_t> g_anPair[2];
CGate g_oBothInside;
CCallbackAction g_aoCloseOther[2];

void OnFrameCloseOther(uint32_t, const uint8_t*, int32_t, int32_t, int32_t nHandle)
{
    const int nSide = nHandle == g_anPair[0].load() ? 0 : 1;
    g_oBothInside.Pass();
    g_aoCloseOther[nSide].Run(g_anPair[1 - nSide].load());
}
}  // namespace

TEST_F(FlatCallbacks, TwoCallbacksClosingEachOthersHandleBothReturnAndBothHandlesClose)
{
    Start("127.0.38.4");
    const int nShutdownMs = static_cast<int>(SLudTCPIPTimings().m_nShutdownDisconnectMs);
    g_anPair[0] = Open();
    g_anPair[1] = Open();
    g_oBothInside.Reset();
    for (CCallbackAction& oAction : g_aoCloseOther)
    {
        oAction.Set([](int32_t nOther) { return CANCloseDevice(nOther); });
    }
    ASSERT_EQ(CANSetCallback(g_anPair[0], OnFrameCloseOther), 0);
    ASSERT_EQ(CANSetCallback(g_anPair[1], OnFrameCloseOther), 0);
    ASSERT_EQ(m_oCAN.PutOnBus(Frame(0x400)), 2u);
    ASSERT_TRUE(g_oBothInside.WaitArrived(2));
    g_oBothInside.Open();

    for (CCallbackAction& oAction : g_aoCloseOther)
    {
        int32_t nResult = -1;
        int64_t nMs = 0;
        ASSERT_TRUE(oAction.Wait(nResult, nMs, WAIT_MS + nShutdownMs * 5 / 2));
        EXPECT_EQ(nResult, 0);
        EXPECT_LT(nMs, nShutdownMs * 5 / 2);
    }
    EXPECT_EQ(FindDevice(g_anPair[0]), nullptr);
    EXPECT_EQ(FindDevice(g_anPair[1]), nullptr);
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
    // A client left to its read thread's return is deleted once it has returned.
    EXPECT_TRUE(WaitAllClientsGone());
}

namespace
{
// A callback held until the test lets it go, and one closing that one's handle.
std::atomic<int32_t> g_nBusyHandle{-1};
CGate g_oBusy;
CCallbackAction g_oCloseBusy;

void OnFrameHeldOrClosing(uint32_t, const uint8_t*, int32_t, int32_t, int32_t nHandle)
{
    if (nHandle == g_nBusyHandle.load())
    {
        g_oBusy.Pass();
        // Back in its own client, which must still be there.
        CANGetConnectState(nHandle);
        return;
    }
    g_oCloseBusy.Run(g_nBusyHandle.load());
}
}  // namespace

TEST_F(FlatCallbacks, ACloseFromACallbackWaitsAtMostTheShutdownTimeForABusyCallbackOfTheOtherHandle)
{
    Start("127.0.38.5");
    const int nShutdownMs = static_cast<int>(SLudTCPIPTimings().m_nShutdownDisconnectMs);
    const int32_t hClosing = Open();
    g_nBusyHandle = Open();
    g_oBusy.Reset();
    ASSERT_EQ(CANSetCallback(g_nBusyHandle, OnFrameHeldOrClosing), 0);
    ASSERT_EQ(m_oCAN.PutOnBus(Frame(0x500)), 2u);
    ASSERT_TRUE(g_oBusy.WaitArrived(1));

    // The busy handle's callback goes on for longer than the shutdown time.
    g_oCloseBusy.Set([](int32_t nBusy) { return CANCloseDevice(nBusy); });
    ASSERT_EQ(CANSetCallback(hClosing, OnFrameHeldOrClosing), 0);
    ASSERT_EQ(m_oCAN.PutOnBus(Frame(0x501)), 2u);
    int32_t nResult = -1;
    int64_t nMs = 0;
    ASSERT_TRUE(g_oCloseBusy.Wait(nResult, nMs, WAIT_MS + nShutdownMs * 5 / 2));
    EXPECT_EQ(nResult, 0);
    EXPECT_LT(nMs, nShutdownMs * 5 / 2);
    EXPECT_EQ(FindDevice(g_nBusyHandle), nullptr);
    EXPECT_EQ(CANGetConnectState(g_nBusyHandle), 0x900000);

    // Its client is still there for the callback to return into, and goes
    // once it has: its connection ends, and a later close deletes it.
    g_oBusy.Open();
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(1, WAIT_MS));
    EXPECT_EQ(CANCloseDevice(hClosing), 0);
    EXPECT_TRUE(WaitAllClientsGone());
}

// A callback that does not come back: a close from another thread waits for
// CLOSE's answer (which that read thread cannot take) at most the handle's
// time-out, and for the read thread at most the shutdown time.
TEST_F(FlatCallbacks, ACloseFromAnotherThreadWaitsAtMostTheShutdownTimeForACallbackThatDoesNotComeBack)
{
    Start("127.0.38.8");
    const int nShutdownMs = static_cast<int>(SLudTCPIPTimings().m_nShutdownDisconnectMs);
    constexpr int32_t kTimeoutMs = 1000;
    const int nBoundMs = kTimeoutMs + nShutdownMs * 5 / 2;
    g_nBusyHandle = Open(1, kTimeoutMs);
    g_oBusy.Reset();
    ASSERT_EQ(CANSetCallback(g_nBusyHandle, OnFrameHeldOrClosing), 0);
    ASSERT_EQ(m_oCAN.PutOnBus(Frame(0x502)), 1u);
    ASSERT_TRUE(g_oBusy.WaitArrived(1));

    CBoundedCall<int32_t> oClose([] { return CANCloseDevice(g_nBusyHandle.load()); });
    const bool bReturned = oClose.Wait(nBoundMs + 2000);
    if (!bReturned)
    {
        g_oBusy.Open();  // so that the test fails instead of hanging
    }
    ASSERT_TRUE(bReturned) << "the close still waits for the callback";
    EXPECT_EQ(oClose.Get(), 0);
    EXPECT_LT(oClose.ElapsedMs(), nBoundMs);
    EXPECT_EQ(FindDevice(g_nBusyHandle), nullptr);
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));

    // Its client is still there for the callback to return into, and goes once it has.
    g_oBusy.Open();
    EXPECT_TRUE(WaitAllClientsGone());
}

namespace
{
// Every handle's first callback waits at the gate; any callback that starts
// once the gate is open started after closing had begun.
constexpr int UNLOAD_HANDLES = 8;
CGate g_oUnloadGate;
std::atomic<int> g_nLateCallbacks{0};

void OnFrameAtGate(uint32_t, const uint8_t*, int32_t, int32_t, int32_t)
{
    if (g_oUnloadGate.IsOpen())
    {
        ++g_nLateCallbacks;
        return;
    }
    g_oUnloadGate.Pass();
}
}  // namespace

TEST_F(FlatCallbacks, ClosingAllHandlesStartsNoCallbackOnceItHasBegun)
{
    Start("127.0.38.6");
    std::array<int32_t, UNLOAD_HANDLES> anHandles{};
    for (int32_t& nHandle : anHandles)
    {
        nHandle = Open(0);
        ASSERT_EQ(CANSetCallback(nHandle, OnFrameAtGate), 0);
    }
    g_oUnloadGate.Reset();
    g_nLateCallbacks = 0;
    // Each read thread waits in its first callback with a second frame behind it.
    ASSERT_EQ(m_oCAN.PutOnBus({Frame(0x600), Frame(0x601)}), size_t(UNLOAD_HANDLES));
    ASSERT_TRUE(g_oUnloadGate.WaitArrived(UNLOAD_HANDLES));

    // The callbacks are let go the moment the handles have left the table,
    // as a program's callbacks go on while the library is being unloaded.
    std::thread oWatcher([&] {
        WaitUntil([&] { return FindDevice(anHandles.back()) == nullptr; });
        g_oUnloadGate.Open();
    });
    CloseAllDevices();
    oWatcher.join();
    EXPECT_EQ(g_nLateCallbacks.load(), 0);
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
}

namespace
{
// Handles whose callbacks take longer per indication than a busy gateway
// leaves between them, so that indications wait for them in the client and
// the socket.
constexpr int LAGGING_HANDLES = 8;
constexpr uint32_t BUSY_RATE = 5000;
constexpr auto CALLBACK_WORK = std::chrono::microseconds(500);
// Indications each handle's callbacks are behind when the closes begin: more
// than two seconds of their work.
constexpr uint64_t LAG_INDICATIONS = 4000;
// Long enough that a close waiting for the callbacks to catch up, or for the
// whole time-out, stands out from one that waits for nothing.
constexpr int32_t LAGGING_TIMEOUT_MS = 5000;
constexpr int64_t CLOSE_BOUND_MS = 1000;

struct SLagging
{
    std::atomic<int32_t> m_nHandle{-1};
    // Callbacks started in all, when the gateway got the handle's CLOSE, and
    // after the close had returned.
    std::atomic<uint64_t> m_nStarted{0};
    std::atomic<uint64_t> m_nStartedAtClose{0};
    std::atomic<bool> m_bClosed{false};
    std::atomic<uint64_t> m_nStartedAfterClose{0};

    void Reset(int32_t nHandle)
    {
        m_nStarted = 0;
        m_nStartedAtClose = 0;
        m_bClosed = false;
        m_nStartedAfterClose = 0;
        m_nHandle = nHandle;
    }
};
std::array<SLagging, LAGGING_HANDLES> g_aoLagging;
std::atomic<int> g_nClosingSlot{-1};

void Lag(int32_t nHandle)
{
    for (SLagging& oLagging : g_aoLagging)
    {
        if (oLagging.m_nHandle.load() == nHandle)
        {
            ++oLagging.m_nStarted;
            if (oLagging.m_bClosed.load())
            {
                ++oLagging.m_nStartedAfterClose;
            }
        }
    }
    std::this_thread::sleep_for(CALLBACK_WORK);
}

void OnFrameLagging(uint32_t, const uint8_t*, int32_t, int32_t, int32_t nHandle)
{
    Lag(nHandle);
}
void OnPDOLagging(uint8_t, uint8_t, uint8_t, const uint8_t*, int32_t nHandle, int32_t, int32_t)
{
    Lag(nHandle);
}
void OnSYNCLagging(uint8_t, int32_t nHandle, int32_t, int32_t)
{
    Lag(nHandle);
}
void OnEMCYLagging(uint8_t, uint16_t, uint8_t, const uint8_t*, int32_t nHandle, int32_t, int32_t)
{
    Lag(nHandle);
}
void OnGUARDLagging(uint8_t, uint8_t, int32_t nHandle, int32_t, int32_t)
{
    Lag(nHandle);
}
void OnUndefinedLagging(uint32_t, uint8_t, uint8_t, uint8_t, const uint8_t*, int32_t nHandle, int32_t, int32_t)
{
    Lag(nHandle);
}
}  // namespace

TEST_F(FlatCallbacks, HandlesWhoseCallbacksLagBehindABusyGatewayCloseAtOnceAndNoCallbackStartsOnceClosingBegan)
{
    Start("127.0.38.7");
    g_nClosingSlot = -1;
    for (SLagging& oLagging : g_aoLagging)
    {
        int32_t nHandle = -1;
        ASSERT_EQ(CANOpenDevice(&nHandle, 0, 1, 0, m_strAddress.c_str(), LAGGING_TIMEOUT_MS), 0);
        oLagging.Reset(nHandle);
        ASSERT_EQ(CANSetCallback(nHandle, OnFrameLagging), 0);
        ASSERT_EQ(CANopenSetCallbacks(nHandle, OnPDOLagging, OnSYNCLagging, OnEMCYLagging, OnGUARDLagging,
                                      OnUndefinedLagging),
                  0);
    }
    // CLOSE goes out once the handle's callbacks are cleared: one that starts
    // after the gateway got it can only be one whose start was under way then.
    const uint16_t nCloseWord = m_oSim.GetCommandWord(CCorvexSimDevice::BASE_CLOSE);
    m_oSim.SetRequestObserver([nCloseWord](const CCorvexSimRequest& oRequest) {
        const int nSlot = g_nClosingSlot.load();
        if (oRequest.m_nCommand == nCloseWord && nSlot >= 0)
        {
            g_aoLagging[nSlot].m_nStartedAtClose = g_aoLagging[nSlot].m_nStarted.load();
        }
    });
    // Every frame is followed by a CANopen indication of each kind in turn.
    CCorvexSimCANTraffic oTraffic;
    oTraffic.m_nRate = BUSY_RATE;
    oTraffic.m_nCANopenEvery = 1;
    ASSERT_TRUE(m_oCAN.StartTraffic(oTraffic));
    ASSERT_TRUE(WaitUntil([&] {
        for (const SLagging& oLagging : g_aoLagging)
        {
            if (2 * m_oCAN.GetTrafficGenerated() < oLagging.m_nStarted.load() + LAG_INDICATIONS)
            {
                return false;
            }
        }
        return true;
    }));

    for (int nSlot = 0; nSlot < LAGGING_HANDLES; ++nSlot)
    {
        SCOPED_TRACE(nSlot);
        SLagging& oLagging = g_aoLagging[nSlot];
        g_nClosingSlot = nSlot;
        const auto oStart = std::chrono::steady_clock::now();
        EXPECT_EQ(CANCloseDevice(oLagging.m_nHandle), 0);
        const int64_t nMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                   oStart)
                                .count();
        oLagging.m_bClosed = true;
        EXPECT_LT(nMs, CLOSE_BOUND_MS);
        EXPECT_EQ(FindDevice(oLagging.m_nHandle), nullptr);
        // At most the one whose start was under way when its callbacks were cleared.
        EXPECT_LE(oLagging.m_nStarted.load() - oLagging.m_nStartedAtClose.load(), 1u);
    }
    m_oCAN.StopTraffic();
    m_oSim.SetRequestObserver(nullptr);
    for (const SLagging& oLagging : g_aoLagging)
    {
        EXPECT_EQ(oLagging.m_nStartedAfterClose.load(), 0u);
    }
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
}

// A CANWrite of one thread waits for a confirmation that never comes while
// the handle is closed: the close drops the link, which wakes the write, and
// the seam holds the write inside the client right after that wake. The
// client must not go while the write is inside (the address sanitizer would
// see the write touch freed memory once it goes on).
TEST_F(FlatCallbacks, ACloseWhileAnotherThreadIsInsideACallOnTheHandleNeverFreesTheClientUnderIt)
{
    const int nShutdownMs = static_cast<int>(SLudTCPIPTimings().m_nShutdownDisconnectMs);
    enum EClose
    {
        FROM_A_THREAD,    // CANCloseDevice from a thread of the program's
        FROM_A_CALLBACK,  // CANCloseDevice in another handle's callback
        ALL,              // CloseAllDevices, as the library's unload runs it
    };
    struct Case
    {
        const char* pszName;
        const char* pszAddress;
        EClose eClose;
        // The held write goes on only once the close has returned; else at once.
        bool bHeldPastTheClose;
        // Longest the close may take: it waits for the write at most the shutdown time.
        int nCloseBoundMs;
    };
    const Case kCases[] = {
        {"CANCloseDevice, the write held past the close", "127.0.38.30", FROM_A_THREAD, true, nShutdownMs + 2000},
        {"CANCloseDevice, the write going on at once", "127.0.38.31", FROM_A_THREAD, false, nShutdownMs},
        // A read thread waits for no call: the client goes later.
        {"CANCloseDevice in another handle's callback", "127.0.38.32", FROM_A_CALLBACK, true, nShutdownMs},
        {"closing all", "127.0.38.33", ALL, true, nShutdownMs + 2000},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        Start(c.pszAddress);
        const int32_t h = Open(1, 3 * WAIT_MS);
        const int32_t hOther = c.eClose == FROM_A_CALLBACK ? Open() : DEVICE_HANDLE_NONE;
        if (hOther != DEVICE_HANDLE_NONE)
        {
            ASSERT_EQ(CANSetCallback(hOther, OnFrameAct), 0);
            g_oAction.Set([h](int32_t) { return CANCloseDevice(h); });
        }
        m_oSim.SetFault(0x203, CCorvexSimFault::NoReply());
        CHeldWait oHeld(FindDevice(h)->m_poClient);
        const uint64_t nFrom = m_oSim.GetLog().GetCount();
        CBoundedCall<int32_t> oWrite([h] {
            const uint8_t aData[2] = {1, 2};
            return CANWrite(h, 0x321, aData, 2, 0);
        });
        ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(0x203, WAIT_MS, nullptr, nFrom));

        CBoundedCall<int32_t> oClose([&] {
            switch (c.eClose)
            {
            case FROM_A_CALLBACK:
            {
                int32_t nResult = -1;
                int64_t nMs = 0;
                return m_oCAN.PutOnBus(Frame(0x123)) == 2u && g_oAction.Wait(nResult, nMs, WAIT_MS) ? nResult : -1;
            }
            case ALL:
                CloseAllDevices();
                return 0;
            default:
                return CANCloseDevice(h);
            }
        });
        const bool bHeld = oHeld.WaitHeld(WAIT_MS);
        if (!c.bHeldPastTheClose)
        {
            oHeld.Release();
        }
        const bool bClosed = oClose.Wait(WAIT_MS);
        const bool bStillHeld = oHeld.IsHolding();
        oHeld.Release();
        ASSERT_TRUE(bHeld) << "the dropped link did not wake the write";
        ASSERT_TRUE(bClosed) << "the close waits for the held write";
        EXPECT_EQ(oClose.Get(), 0);
        EXPECT_LT(oClose.ElapsedMs(), c.nCloseBoundMs);
        EXPECT_EQ(bStillHeld, c.bHeldPastTheClose);
        EXPECT_EQ(FindDevice(h), nullptr);
        // Released, the write comes back with the connection's end.
        ASSERT_TRUE(oWrite.Wait(WAIT_MS));
        EXPECT_EQ(oWrite.Get(), 0x30000);
        EXPECT_EQ(CANCloseDevice(h), 0x900000);
        if (c.eClose != ALL)
        {
            // A client kept for the write goes with a later close once the write has left it.
            if (hOther != DEVICE_HANDLE_NONE)
            {
                EXPECT_EQ(CANCloseDevice(hOther), 0);
            }
            EXPECT_TRUE(WaitAllClientsGone());
        }
        m_oSim.Stop();
    }
}
