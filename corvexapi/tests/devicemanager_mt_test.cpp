// Device table against stand-in gateways over loopback: handles, the kinds
// and ports OpenDevice creates, owned and added entries, closing, traces,
// and use from several threads. Handles continue over the tests of this
// process, so each test works with the numbers it was given.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "capturetraceserver.h"
#include "corvexclientad.h"
#include "corvexclienti2c.h"
#include "corvexclientrenesas.h"
#include "corvexclientspi.h"
#include "corvexsim.h"
#include "corvexsimkinds.h"
#include "devicemanager.h"
#include "waituntil.h"

#include "corvexclientcandll.h"

namespace
{
// A gateway port of one type on a fixed address and port.
std::unique_ptr<CCorvexSim> StartSim(int32_t nDeviceType, const char* pszAddress, uint16_t nPort)
{
    auto poSim = std::make_unique<CCorvexSim>(nDeviceType);
    EXPECT_EQ(poSim->Start(pszAddress, nPort), 0) << pszAddress << ":" << nPort;
    return poSim;
}

// Checks the client's dynamic type for the three kinds used here; any other type, AD and CAN
// included, gives false.
bool IsOfKind(CCorvexClient* poClient, int32_t nDeviceType)
{
    switch (nDeviceType)
    {
    case CCorvexClient::DEVICE_I2C:
        return dynamic_cast<CCorvexClientI2C*>(poClient) != nullptr;
    case CCorvexClient::DEVICE_SPI:
        return dynamic_cast<CCorvexClientSPI*>(poClient) != nullptr;
    case CCorvexClient::DEVICE_RENESAS:
        return dynamic_cast<CCorvexClientRenesas*>(poClient) != nullptr;
    default:
        return false;
    }
}
}  // namespace

// An unknown type fails with 0x910000 but still uses up a handle number, so successive refusals
// return numbers one apart and none of them has an entry.
TEST(DeviceTable, UnknownDeviceTypeKeepsTheDrawnNumber)
{
    int32_t nFirst = 0;
    ASSERT_EQ(OpenDevice(nFirst, "127.0.0.9", 1000, 5, 0), 0x910000);
    EXPECT_GT(nFirst, 0);
    int32_t nExpected = nFirst;
    for (const int32_t nType : {0, 4, 5, 6, 7, 8, 10, -1, 0x102})
    {
        int32_t nHandle = 0;
        EXPECT_EQ(OpenDevice(nHandle, "127.0.0.9", 1000, nType, 0), 0x910000) << nType;
        EXPECT_EQ(nHandle, ++nExpected) << nType;
        EXPECT_EQ(FindDevice(nHandle), nullptr) << nType;
    }
    EXPECT_EQ(ErrorString(0x910000),
              "Device type invalid (handle is connected device type, which does not support called function");
}

TEST(DeviceTable, KindsConnectToTheirPorts)
{
    struct Case
    {
        int32_t nDeviceType;
        int32_t nPortIndex;
        uint16_t nPort;
    };
    // The port is a per-kind base plus 100 per port index: I2C 5000, SPI 5002, Renesas 5008, so
    // I2C index 1 is 5100, Renesas index 2 is 5208 and SPI index -1 is 4902.
    const Case kCases[] = {
        {CCorvexClient::DEVICE_I2C, 0, 5000},     {CCorvexClient::DEVICE_SPI, 0, 5002},
        {CCorvexClient::DEVICE_RENESAS, 0, 5008}, {CCorvexClient::DEVICE_I2C, 1, 5100},
        {CCorvexClient::DEVICE_RENESAS, 2, 5208}, {CCorvexClient::DEVICE_SPI, -1, 4902},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.nDeviceType << " index " << c.nPortIndex);
        auto poSim = StartSim(c.nDeviceType, "127.0.0.9", c.nPort);
        int32_t nHandle = 0;
        ASSERT_EQ(OpenDevice(nHandle, "127.0.0.9", 2000, c.nDeviceType, c.nPortIndex), 0);
        ASSERT_GT(nHandle, 0);
        CDeviceEntry* poEntry = FindDevice(nHandle);
        ASSERT_NE(poEntry, nullptr);
        EXPECT_EQ(poEntry->m_nHandle, nHandle);
        EXPECT_EQ(poEntry->m_nPort, c.nPort);
        EXPECT_EQ(poEntry->m_strAddress, "127.0.0.9");
        EXPECT_EQ(poEntry->m_nDeviceType, c.nDeviceType);
        // Entries made by OpenDevice are owned, so CloseDevice deletes their client.
        EXPECT_TRUE(poEntry->m_bOwned);
        EXPECT_TRUE(IsOfKind(poEntry->m_poClient, c.nDeviceType));
        EXPECT_EQ(poEntry->m_poClient->GetDeviceType(), c.nDeviceType);
        EXPECT_TRUE(poSim->WaitForConnectionCount(1, TEST_WAIT_MS));
        // Connected only: OPEN is the caller's to send.
        EXPECT_EQ(poSim->GetLog().GetCount(), 0u);
        EXPECT_EQ(poEntry->m_poClient->Open(), 0);
        EXPECT_EQ(CloseDevice(nHandle), 0);
        // The owned client is gone, and its link with it.
        EXPECT_TRUE(poSim->WaitForConnectionCount(0, TEST_WAIT_MS));
    }
}

TEST(DeviceTable, PortOutsideTheTcpRangeIsRefused)
{
    struct Case
    {
        int32_t nDeviceType;
        int32_t nPortIndex;
    };
    // Base plus 100 times the index must be a TCP port: Renesas 700 gives 75008 and I2C -50 gives
    // 0, both refused; INT_MAX and INT_MIN must also be refused, so the product must not wrap into
    // range.
    const Case kCases[] = {
        {CCorvexClient::DEVICE_RENESAS, 700},  // 75008
        {CCorvexClient::DEVICE_I2C, -50},      // 0
        {CCorvexClient::DEVICE_SPI, INT_MAX},
        {CCorvexClient::DEVICE_SPI, INT_MIN},
    };
    for (const Case& c : kCases)
    {
        int32_t nHandle = 0;
        EXPECT_EQ(OpenDevice(nHandle, "127.0.0.9", 1000, c.nDeviceType, c.nPortIndex), 0x920000) << c.nPortIndex;
        // Unlike an unknown type, a refused port returns the handle -1 rather than a drawn number.
        EXPECT_EQ(nHandle, -1) << c.nPortIndex;
    }
}

TEST(DeviceTable, ClosingTwiceFindsNoHandle)
{
    auto poSim = StartSim(CCorvexClient::DEVICE_RENESAS, "127.0.0.10", 5008);
    int32_t nHandle = 0;
    ASSERT_EQ(OpenDevice(nHandle, "127.0.0.10", 2000, CCorvexClient::DEVICE_RENESAS, 0), 0);
    EXPECT_EQ(CloseDevice(nHandle), 0);
    // The second close finds no entry and fails with 0x900000, as do 0, -1 and a handle never
    // given out.
    EXPECT_EQ(CloseDevice(nHandle), 0x900000);
    EXPECT_EQ(FindDevice(nHandle), nullptr);
    for (const int32_t nUnknown : {0, -1, nHandle + 1000})
    {
        EXPECT_EQ(CloseDevice(nUnknown), 0x900000) << nUnknown;
        EXPECT_EQ(FindDevice(nUnknown), nullptr) << nUnknown;
    }
    EXPECT_EQ(ErrorString(0x900000), "Device handle is invalid");
}

TEST(DeviceTable, AddedEntryStaysTheCallers)
{
    auto poI2C = StartSim(CCorvexClient::DEVICE_I2C, "127.0.0.11", 5000);
    auto poI2C2 = StartSim(CCorvexClient::DEVICE_I2C, "127.0.0.11", 5100);
    CCorvexSim oAD(CCorvexClient::DEVICE_AD);
    CCorvexSimKinds oADKinds(oAD);
    // One analog value, read back after the table lets go of the entry to show the client still
    // works.
    oADKinds.SetAnalogValues({42});
    ASSERT_EQ(oAD.Start("127.0.0.11", 0), 0);

    int32_t nFirst = 0, nSecond = 0;
    ASSERT_EQ(OpenDevice(nFirst, "127.0.0.11", 2000, CCorvexClient::DEVICE_I2C, 0), 0);
    ASSERT_EQ(OpenDevice(nSecond, "127.0.0.11", 2000, CCorvexClient::DEVICE_I2C, 1), 0);
    // Handles come from one counter, shared with AddDevice, so consecutive opens get consecutive
    // numbers.
    EXPECT_EQ(nSecond, nFirst + 1);

    CCorvexClientAD oClient(2000);
    ASSERT_EQ(oClient.Connect("127.0.0.11", oAD.GetPort()), 0);
    CDeviceEntry oEntry;
    oEntry.m_poClient = &oClient;
    oEntry.m_strAddress = "127.0.0.11";
    oEntry.m_nPort = oAD.GetPort();
    oEntry.m_nDeviceType = CCorvexClient::DEVICE_AD;
    // Set to true so the test shows AddDevice clearing it; an entry left owned would have its
    // client deleted at close, while oClient lives on the stack.
    oEntry.m_bOwned = true;  // the table clears it: the entry stays the caller's
    int32_t nAdded = 0;
    // AddDevice draws the next handle, writes it into the entry and keeps the caller's pointer in
    // the table rather than a copy, as FindDevice returning &oEntry shows.
    AddDevice(nAdded, &oEntry);
    EXPECT_EQ(nAdded, nSecond + 1);
    EXPECT_EQ(oEntry.m_nHandle, nAdded);
    EXPECT_FALSE(oEntry.m_bOwned);
    EXPECT_EQ(FindDevice(nAdded), &oEntry);
    EXPECT_EQ(FindDevice(nAdded)->m_poClient, &oClient);

    // Closing an added entry removes it from the table but leaves entry and client intact: the
    // fields keep their values and ReadAnalog still succeeds.
    EXPECT_EQ(CloseDevice(nAdded), 0);
    EXPECT_EQ(FindDevice(nAdded), nullptr);
    EXPECT_EQ(oEntry.m_poClient, &oClient);
    EXPECT_EQ(oEntry.m_strAddress, "127.0.0.11");
    std::vector<uint32_t> oValues;
    EXPECT_EQ(oClient.ReadAnalog(oValues), 0);
    EXPECT_EQ(oValues, std::vector<uint32_t>{42});

    EXPECT_EQ(CloseDevice(nFirst), 0);
    EXPECT_EQ(CloseDevice(nSecond), 0);
}

TEST(DeviceTable, CloseAllDevicesEmptiesTheTableAndKeepsAddedClients)
{
    // Captures trace lines from here on, so the closing lines can be read back.
    CTraceCapture oTraces;
    auto poSPI = StartSim(CCorvexClient::DEVICE_SPI, "127.0.0.12", 5002);
    auto poI2C = StartSim(CCorvexClient::DEVICE_I2C, "127.0.0.12", 5000);
    CCorvexSim oAD(CCorvexClient::DEVICE_AD);
    ASSERT_EQ(oAD.Start("127.0.0.12", 0), 0);

    int32_t nSPI = 0, nI2C = 0, nAdded = 0;
    ASSERT_EQ(OpenDevice(nSPI, "127.0.0.12", 2000, CCorvexClient::DEVICE_SPI, 0), 0);
    ASSERT_EQ(OpenDevice(nI2C, "127.0.0.12", 2000, CCorvexClient::DEVICE_I2C, 0), 0);
    CCorvexClientAD oClient(2000);
    ASSERT_EQ(oClient.Connect("127.0.0.12", oAD.GetPort()), 0);
    CDeviceEntry oEntry;
    oEntry.m_poClient = &oClient;
    AddDevice(nAdded, &oEntry);
    // Both owned clients must be connected before closing, so the later drop to zero connections
    // shows the close caused it.
    ASSERT_TRUE(poSPI->WaitForConnectionCount(1, TEST_WAIT_MS));
    ASSERT_TRUE(poI2C->WaitForConnectionCount(1, TEST_WAIT_MS));

    // Removes every entry: owned clients are deleted and their links drop, while the added client
    // keeps its link and still answers ReadDigital.
    CloseAllDevices();
    for (const int32_t nHandle : {nSPI, nI2C, nAdded})
    {
        EXPECT_EQ(FindDevice(nHandle), nullptr) << nHandle;
        EXPECT_EQ(CloseDevice(nHandle), 0x900000) << nHandle;
    }
    EXPECT_TRUE(poSPI->WaitForConnectionCount(0, TEST_WAIT_MS));
    EXPECT_TRUE(poI2C->WaitForConnectionCount(0, TEST_WAIT_MS));
    uint32_t nIn = 0, nOut = 0;
    EXPECT_EQ(oClient.ReadDigital(nIn, nOut), 0);

    // One "is closed." line per handle, in handle order.
    const auto oClosedLines = [&oTraces] {
        std::vector<std::string> oTexts;
        for (const auto& oLine : oTraces.Lines())
        {
            if (oLine.m_strText.find(" is closed.") != std::string::npos)
            {
                // Keeps the text before the tab, cutting off the file and line tail.
                oTexts.push_back(oLine.m_strText.substr(0, oLine.m_strText.find('\t')));
            }
        }
        return oTexts;
    };
    // Waits because the trace lines may arrive after CloseAllDevices has returned.
    WaitUntil([&] { return oClosedLines().size() >= 3; });
    const std::vector<std::string> oClosed = oClosedLines();
    std::vector<std::string> oExpected;
    for (const int32_t nHandle : {nSPI, nI2C, nAdded})
    {
        std::ostringstream oText;
        oText << "Device handle 0x" << std::hex << nHandle << " is closed.";
        oExpected.push_back(oText.str());
    }
    // The closed lines come one per handle in ascending handle order, the handle written in
    // lower-case hex after 0x.
    EXPECT_EQ(oClosed, oExpected);
}

TEST(DeviceTable, TraceLinesOfOpeningAndClosing)
{
    CTraceCapture oTraces;
    int32_t nRefused = 0;
    const int32_t nResult = OpenDevice(nRefused, "127.0.0.13", 2000, CCorvexClient::DEVICE_I2C, 0);
    ASSERT_NE(nResult, 0);
    auto poSim = StartSim(CCorvexClient::DEVICE_I2C, "127.0.0.13", 5000);
    int32_t nHandle = 0;
    ASSERT_EQ(OpenDevice(nHandle, "127.0.0.13", 2000, CCorvexClient::DEVICE_I2C, 0), 0);
    ASSERT_EQ(CloseDevice(nHandle), 0);

    std::ostringstream oFailed, oAllocated, oClosed;
    oFailed << "OpenDevice failed: RC =" << std::hex << nResult;
    oAllocated << "Device handle 0x" << std::hex << nHandle << " is allocted.\tFile devicemanager.cpp Line ";
    oClosed << "Device handle 0x" << std::hex << nHandle << " is closed.\tFile devicemanager.cpp Line ";
    struct Case
    {
        std::string strStart;
        int32_t nLevel;
        bool bWhole;
    };
    // The failure line is a WARNING and must match whole, with the result in hex right after "RC
    // ="; allocating and closing are DEBUG2 and only their start up to the file tail is fixed; all
    // three come from source Global/-.
    const Case kCases[] = {
        {oFailed.str(), CLudTrace::WARNING, true},
        {oAllocated.str(), CLudTrace::DEBUG2, false},
        {oClosed.str(), CLudTrace::DEBUG2, false},
    };
    for (const Case& c : kCases)
    {
        const CCaptureTraceServer::SLine oLine = oTraces.WaitForText(c.strStart);
        ASSERT_FALSE(oLine.m_strText.empty()) << c.strStart;
        EXPECT_EQ(oLine.m_nLevel, c.nLevel) << c.strStart;
        EXPECT_EQ(oLine.m_strSource, "Global/-");
        if (c.bWhole)
        {
            EXPECT_EQ(oLine.m_strText, c.strStart);
        }
    }
}

TEST(DeviceTable, ThreadsOpenFindAndCloseTogether)
{
    auto poSim = StartSim(CCorvexClient::DEVICE_SPI, "127.0.0.14", 5002);
    constexpr int kThreads = 4;
    constexpr int kRounds = 15;
    CCorvexSimKinds oKinds(*poSim);
    std::mutex oMutex;
    std::set<int32_t> oHandles;
    std::atomic<int> nFailures{0};
    std::vector<std::thread> oThreads;
    for (int t = 0; t < kThreads; ++t)
    {
        oThreads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                int32_t nHandle = 0;
                if (OpenDevice(nHandle, "127.0.0.14", 5000, CCorvexClient::DEVICE_SPI, 0) != 0)
                {
                    // Failures are counted here and checked only once every thread has been
                    // joined.
                    ++nFailures;
                    continue;
                }
                {
                    std::lock_guard<std::mutex> oGuard(oMutex);
                    // A handle seen twice, from any thread, counts as a failure, so the set must
                    // end with 60 distinct handles.
                    if (!oHandles.insert(nHandle).second)
                    {
                        ++nFailures;
                    }
                }
                // FindDevice must return this thread's own entry while other threads add and
                // remove theirs; static_cast holds because every entry here was opened as SPI.
                CDeviceEntry* poEntry = FindDevice(nHandle);
                if (poEntry == nullptr || poEntry->m_nHandle != nHandle ||
                    static_cast<CCorvexClientSPI*>(poEntry->m_poClient)->SetGlobals(1000, 1, 2, 3) != 0)
                {
                    ++nFailures;
                }
                if (CloseDevice(nHandle) != 0)
                {
                    ++nFailures;
                }
            }
        });
    }
    for (auto& oThread : oThreads)
    {
        oThread.join();
    }
    EXPECT_EQ(nFailures.load(), 0);
    EXPECT_EQ(oHandles.size(), size_t(kThreads * kRounds));
    EXPECT_TRUE(poSim->WaitForConnectionCount(0, TEST_WAIT_MS));
}

namespace
{
// Shared with the callback, which runs in the client's read thread, hence atomics.
std::atomic<int32_t> g_nCallbackHandle{0};
// Set by the test just before CloseDevice; until then the callback only records that it was
// called.
std::atomic<bool> g_bCloseCalled{false};
std::atomic<int> g_nCallbacks{0};
// Whether the callback, waiting in the read thread, saw its handle vanish from the table.
std::atomic<bool> g_bSawHandleGone{false};

// Runs in the client's read thread: looks its own handle up while another
// thread closes it.
void LookUpOwnHandle(uint32_t, const uint8_t*, int32_t, int32_t, int32_t nHandle)
{
    g_nCallbackHandle = nHandle;
    ++g_nCallbacks;
    if (!g_bCloseCalled.load())
    {
        return;
    }
    // Keeps the read thread inside the callback, looking its handle up, while CloseDevice runs on
    // another thread; the close must still finish, so these lookups must not be left waiting on
    // it.
    g_bSawHandleGone = WaitUntil([nHandle] { return FindDevice(nHandle) == nullptr; });
}
}  // namespace

TEST(DeviceTableCAN, PortIndexOutsideZeroToThreeConnectsTo5001)
{
    struct Case
    {
        int32_t nPortIndex;
        uint16_t nPort;
    };
    // CAN uses 5001 plus 100 per index for 2 and 3 (2 gives 5201), while index 0 and anything
    // outside 0 to 3, such as 7 or -1, connects to 5001.
    const Case kCases[] = {{7, 5001}, {-1, 5001}, {0, 5001}, {2, 5201}, {3, 5301}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.nPortIndex);
        auto poSim = StartSim(CCorvexClient::DEVICE_CAN, "127.0.0.15", c.nPort);
        int32_t nHandle = 0;
        ASSERT_EQ(OpenDevice(nHandle, "127.0.0.15", 2000, CCorvexClient::DEVICE_CAN, c.nPortIndex), 0);
        CDeviceEntry* poEntry = FindDevice(nHandle);
        ASSERT_NE(poEntry, nullptr);
        EXPECT_EQ(poEntry->m_nPort, c.nPort);
        auto* poClient = dynamic_cast<CCorvexClientCANDll*>(poEntry->m_poClient);
        ASSERT_NE(poClient, nullptr);
        // The CAN client holds the table handle, which it passes to its data callback as the last
        // argument.
        EXPECT_EQ(poClient->GetHandle(), nHandle);
        EXPECT_TRUE(poSim->WaitForConnectionCount(1, TEST_WAIT_MS));
        EXPECT_EQ(CloseDevice(nHandle), 0);
        EXPECT_TRUE(poSim->WaitForConnectionCount(0, TEST_WAIT_MS));
    }
}

TEST(DeviceTableCAN, ClosingWhileACallbackLooksUpHandlesDoesNotDeadlock)
{
    CCorvexSim oSim(CCorvexClient::DEVICE_CAN);
    ASSERT_EQ(oSim.Start("127.0.0.16", 5001), 0);
    int32_t nHandle = 0;
    ASSERT_EQ(OpenDevice(nHandle, "127.0.0.16", 2000, CCorvexClient::DEVICE_CAN, 0), 0);
    auto* poClient = dynamic_cast<CCorvexClientCANDll*>(FindDevice(nHandle)->m_poClient);
    ASSERT_NE(poClient, nullptr);
    // Registered before indications start, so the first indication already reaches the callback.
    poClient->SetDataCallback(&LookUpOwnHandle);
    CCorvexSimIndicationStream oStream;
    oStream.m_strPayload = std::string("\x23\x01\x00\x00\x00\x11\x22", 7);
    ASSERT_TRUE(oSim.StartIndications(oStream));
    // Waits for a first callback before setting the close flag, so the read thread is known to be
    // delivering calls.
    ASSERT_TRUE(WaitUntil([] { return g_nCallbacks.load() > 0; }));
    EXPECT_EQ(g_nCallbackHandle.load(), nHandle);

    g_bCloseCalled = true;
    // The close runs on another thread so the test can detect a deadlock instead of hanging in it.
    auto oClosed = std::async(std::launch::async, [nHandle] { return CloseDevice(nHandle); });
    if (oClosed.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    {
        ADD_FAILURE() << "CloseDevice did not return: deadlock with the read thread";
        // Aborts instead of returning, since the future from std::async would block in its
        // destructor on a close that never ends.
        std::abort();
    }
    EXPECT_EQ(oClosed.get(), 0);
    oSim.StopIndications();
    EXPECT_EQ(FindDevice(nHandle), nullptr);
}
