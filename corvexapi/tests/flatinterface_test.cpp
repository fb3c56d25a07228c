// Flat C interface without a gateway: every handle function answers an
// unknown handle and a client of the wrong kind, null pointers and lengths
// beyond a frame are refused, texts are cut to the caller's buffer, and the
// interface's own trace server starts and stops.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "capturetraceserver.h"
#include "corvexapi.h"
#include "corvexclientcan.h"
#include "corvexclientspi.h"
#include "devicemanager.h"
#include "ludfiletraceserver.h"
#include "ludtraceserveraccess.h"

namespace
{
// The three codes below are the answers the tables and checks expect; each test compares against
// them and never decodes them.
constexpr int32_t INVALID_HANDLE = 0x900000;
constexpr int32_t WRONG_KIND = 0x910000;
constexpr int32_t INVALID_PARAMETER = 0x920000;
// Never given out in a test.
constexpr int32_t UNKNOWN = 0x7FFFFFF0;

// Do-nothing callbacks of each signature, passed only so that the callback setters get a non-null
// function of the right type.
void OnData(uint32_t, const uint8_t*, int32_t, int32_t, int32_t) {}
void OnDataEx(uint32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void OnSYNC(uint8_t, int32_t, int32_t, int32_t) {}

// One row per handle function: its name for the failure trace, a call that supplies fixed
// arguments around the handle, and the answer expected from each kind of added client.
struct SHandleCase
{
    const char* pszFunction;
    std::function<int32_t(int32_t)> fnCall;
    // Answer for a client of another device kind, and for a CAN client that
    // is not the callback client of an opened handle (not connected).
    int32_t nOtherKind;
    int32_t nPlainCAN;
};

// Every function that takes a handle.
std::vector<SHandleCase> HandleCases()
{
    // Static so that the capture-free lambdas can reach them and they outlive every call; the
    // outputs are scratch space whose contents no test reads.
    static uint8_t acData[8] = {};
    static CCANFilterEntry aoFilter[8];
    static uint8_t cFlag = 0, cMode = 0, cType = 0;
    static uint32_t nValue = 0, nSeconds = 0, nMicro = 0;
    static int32_t nFlag = 0, nSec = 0, nUsec = 0;
    static uint16_t nLength = 0;
    static uint8_t cCount = 0;
    static int16_t nShort = 0;
    // The answer the plain CAN client gives to most CAN commands; the rows list the exceptions,
    // such as CANGetConnectState answering 1, CANStartAlive answering 0, and the callback setters
    // answering WRONG_KIND.
    constexpr int32_t NOT_CONNECTED = 0x30000;
    return {
        {"CANGetFilter", [](int32_t h) { return CANGetFilter(h, aoFilter); }, WRONG_KIND, NOT_CONNECTED},
        {"CANSetFilter", [](int32_t h) { return CANSetFilter(h, aoFilter); }, WRONG_KIND, NOT_CONNECTED},
        {"CANSetGlobals", [](int32_t h) { return CANSetGlobals(h, 250000, 0, 1, 0, 0); }, WRONG_KIND, NOT_CONNECTED},
        {"CANGetGlobals", [](int32_t h) { return CANGetGlobals(h, &nValue, &cMode, &nFlag, &nFlag, &nFlag); },
         WRONG_KIND, NOT_CONNECTED},
        {"CANSetTime", [](int32_t h) { return CANSetTime(h, 1, 2); }, WRONG_KIND, NOT_CONNECTED},
        {"CANGetTime", [](int32_t h) { return CANGetTime(h, &cFlag, &nSeconds, &nMicro); }, WRONG_KIND,
         NOT_CONNECTED},
        {"CANGetPowerSupply",
         [](int32_t h) {
             // The last four outputs are null, yet each expected answer is the handle's answer and
             // not INVALID_PARAMETER.
             return CANGetPowerSupply(h, 0, &cCount, 0, &cCount, 0, &cCount, &nShort, &nShort, &nShort, &cFlag,
                                      nullptr, nullptr, nullptr, nullptr);
         },
         WRONG_KIND, NOT_CONNECTED},
        {"CANSetPowerRelay", [](int32_t h) { return CANSetPowerRelay(h, 1); }, WRONG_KIND, NOT_CONNECTED},
        {"CANSetPowerActiveSupplies", [](int32_t h) { return CANSetPowerActiveSupplies(h, 3); }, WRONG_KIND,
         NOT_CONNECTED},
        {"CANGetConnectState", [](int32_t h) { return CANGetConnectState(h); }, WRONG_KIND, 1},
        {"CANStartAlive", [](int32_t h) { return CANStartAlive(h, 0); }, WRONG_KIND, 0},
        {"CANWrite", [](int32_t h) { return CANWrite(h, 0x123, acData, 2, 0); }, WRONG_KIND, NOT_CONNECTED},
        {"CANWriteEx", [](int32_t h) { return CANWriteEx(h, 0x123, acData, 2, 0, &nSec, &nUsec); }, WRONG_KIND,
         NOT_CONNECTED},
        {"CANSetCallback", [](int32_t h) { return CANSetCallback(h, OnData); }, WRONG_KIND, WRONG_KIND},
        {"CANSetCallbackEx", [](int32_t h) { return CANSetCallbackEx(h, OnDataEx); }, WRONG_KIND, WRONG_KIND},
        {"CANReadDigital", [](int32_t h) { return CANReadDigital(h, &nValue, &nValue); }, WRONG_KIND,
         NOT_CONNECTED},
        {"CANWriteDigital", [](int32_t h) { return CANWriteDigital(h, 1); }, WRONG_KIND, NOT_CONNECTED},
        {"CANDeviceInfo",
         [](int32_t h) {
             CDeviceInfo oInfo;
             return CANDeviceInfo(h, &oInfo);
         },
         WRONG_KIND, NOT_CONNECTED},
        {"CANopenSetCallbacks", [](int32_t h) { return CANopenSetCallbacks(h, nullptr, OnSYNC, nullptr, nullptr, nullptr); },
         WRONG_KIND, WRONG_KIND},
        {"CANopenSetConfig", [](int32_t h) { return CANopenSetConfig(h, 1); }, WRONG_KIND, NOT_CONNECTED},
        {"CANopenGetConfig", [](int32_t h) { return CANopenGetConfig(h, &cMode); }, WRONG_KIND, NOT_CONNECTED},
        {"CANopenSetSYNCMode", [](int32_t h) { return CANopenSetSYNCMode(h, 100); }, WRONG_KIND, NOT_CONNECTED},
        {"CANopenSendNMT", [](int32_t h) { return CANopenSendNMT(h, 1, 1); }, WRONG_KIND, NOT_CONNECTED},
        {"CANopenSendSYNC", [](int32_t h) { return CANopenSendSYNC(h); }, WRONG_KIND, NOT_CONNECTED},
        {"CANopenSendTIME", [](int32_t h) { return CANopenSendTIME(h, 1, 2); }, WRONG_KIND, NOT_CONNECTED},
        {"CANopenSendPDO", [](int32_t h) { return CANopenSendPDO(h, 1, 1, 2, acData); }, WRONG_KIND, NOT_CONNECTED},
        {"CANopenSendSDORead", [](int32_t h) { return CANopenSendSDORead(h, 1, 0x1000, 0, 100, &cType, &nValue); },
         WRONG_KIND, NOT_CONNECTED},
        {"CANopenSendSDOWrite",
         [](int32_t h) { return CANopenSendSDOWrite(h, 1, 0x23, 0x2000, 0, 100, 5, &cType, &nValue); }, WRONG_KIND,
         NOT_CONNECTED},
        {"CANopenSendSDOReadBlock",
         [](int32_t h) { return CANopenSendSDOReadBlock(h, 1, 0x1008, 0, 100, 8, &cType, &nLength, acData); },
         WRONG_KIND, NOT_CONNECTED},
        {"CANopenSendSDOWriteBlock",
         [](int32_t h) { return CANopenSendSDOWriteBlock(h, 1, 0x2000, 0, 100, 8, acData, &cType, &nValue); },
         WRONG_KIND, NOT_CONNECTED},
    };
}

// An entry of the caller's own client, entered with AddDevice for the test.
class CAddedDevice
{
public:
    // Enters the caller's client into the device table; AddDevice fills in m_nHandle, which stays
    // -1 until then.
    CAddedDevice(CCorvexClient* poClient, int32_t nDeviceType)
    {
        m_oEntry.m_poClient = poClient;
        m_oEntry.m_nDeviceType = nDeviceType;
        // The same address the open calls in the parameter test use.
        m_oEntry.m_strAddress = "127.0.12.254";
        AddDevice(m_nHandle, &m_oEntry);
    }
    // Closes the handle first and only then deletes the client, so the table no longer refers to
    // the client once it is freed.
    ~CAddedDevice()
    {
        CloseDevice(m_nHandle);
        delete m_oEntry.m_poClient;
    }
    int32_t Handle() const { return m_nHandle; }

private:
    // Its address is handed to AddDevice, so the entry must live as long as the handle is open.
    CDeviceEntry m_oEntry;
    int32_t m_nHandle = -1;
};
}  // namespace

TEST(FlatInterface, UnknownHandleAndWrongKind)
{
    // One SPI client for the other-kind answers and one plain CAN client for the CAN answers, both
    // opened before the loop and closed when the test ends.
    CAddedDevice oSPI(new CCorvexClientSPI(1000), CCorvexClient::DEVICE_SPI);
    CAddedDevice oPlainCAN(new CCorvexClientCAN(1000), CCorvexClient::DEVICE_CAN);
    for (const SHandleCase& c : HandleCases())
    {
        SCOPED_TRACE(c.pszFunction);
        EXPECT_EQ(c.fnCall(UNKNOWN), INVALID_HANDLE);
        // -1 is also the value CAddedDevice holds before AddDevice, and it must be refused like
        // any unknown handle.
        EXPECT_EQ(c.fnCall(-1), INVALID_HANDLE);
        EXPECT_EQ(c.fnCall(oSPI.Handle()), c.nOtherKind);
        // A CAN client that the caller entered (the desktop program's own)
        // takes every CAN command but no callbacks.
        EXPECT_EQ(c.fnCall(oPlainCAN.Handle()), c.nPlainCAN);
    }
    // Kept out of the table because, run on the added handles, it would close them for the rows
    // after it.
    EXPECT_EQ(CANCloseDevice(UNKNOWN), INVALID_HANDLE);
}

TEST(FlatInterface, NullPointersAndOversizedFramesAreRefused)
{
    CAddedDevice oPlainCAN(new CCorvexClientCAN(1000), CCorvexClient::DEVICE_CAN);
    const int32_t h = oPlainCAN.Handle();
    const uint8_t acData[9] = {};
    // A marker value, so the check after the refused opens shows that they left the output handle
    // alone.
    int32_t nHandle = 5;
    EXPECT_EQ(CANOpenDevice(nullptr, 1, 1, 0, "127.0.12.254", 1000), INVALID_PARAMETER);
    EXPECT_EQ(CANOpenDevice(&nHandle, 1, 1, 0, nullptr, 1000), INVALID_PARAMETER);
    EXPECT_EQ(nHandle, 5);
    EXPECT_EQ(CANOpenDeviceEx(&nHandle, 1, 1, 0, "127.0.12.254", 1000, 7), INVALID_PARAMETER);
    EXPECT_EQ(CANRestartDevice(nullptr, 1000), INVALID_PARAMETER);
    // Lengths 9 and -1 lie outside 0 to 8, the size of a frame's data.
    EXPECT_EQ(CANWrite(h, 0x123, acData, 9, 0), INVALID_PARAMETER);
    EXPECT_EQ(CANWrite(h, 0x123, acData, -1, 0), INVALID_PARAMETER);
    EXPECT_EQ(CANWrite(h, 0x123, nullptr, 1, 0), INVALID_PARAMETER);
    EXPECT_EQ(CANWriteEx(h, 0x123, acData, 9, 0, nullptr, nullptr), INVALID_PARAMETER);
    EXPECT_EQ(CANSetFilter(h, nullptr), INVALID_PARAMETER);
    EXPECT_EQ(CANStartAlive(h, 0x80000000u), INVALID_PARAMETER);
    EXPECT_EQ(CANopenSendPDO(h, 1, 1, 9, acData), INVALID_PARAMETER);
    EXPECT_EQ(CANopenSendPDO(h, 1, 1, 1, nullptr), INVALID_PARAMETER);
    // A block write of one byte with null data is refused before the null outputs are looked at.
    EXPECT_EQ(CANopenSendSDOWriteBlock(h, 1, 0x2000, 0, 100, 1, nullptr, nullptr, nullptr), INVALID_PARAMETER);
    EXPECT_EQ(CANDeviceInfo(h, nullptr), INVALID_PARAMETER);
    // Null outputs are skipped, not written through.
    EXPECT_EQ(CANGetGlobals(UNKNOWN, nullptr, nullptr, nullptr, nullptr, nullptr), INVALID_HANDLE);
}

TEST(FlatInterface, DeviceInfoIsZeroedForAnUnknownHandle)
{
    CDeviceInfo oInfo;
    // Fills the whole object with 0xAB so that any byte the call leaves alone, padding included,
    // shows up; the cast to void* lets memset take the object whatever its type.
    std::memset(static_cast<void*>(&oInfo), 0xAB, sizeof(oInfo));
    EXPECT_EQ(CANDeviceInfo(UNKNOWN, &oInfo), INVALID_HANDLE);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&oInfo);
    for (size_t i = 0; i < sizeof(oInfo); ++i)
    {
        // Streams the offset, so a failure names the byte that was not cleared.
        EXPECT_EQ(p[i], 0) << i;
    }
}

TEST(FlatInterface, GetGlobalsWritesZerosWhateverTheResult)
{
    // Every output starts at 7 so the checks below prove that each one was overwritten with zero
    // even though the handle is refused.
    uint32_t nBaudrate = 7;
    uint8_t nMode = 7;
    int32_t bTerminated = 7, bHighSpeed = 7, bTimestampOn = 7;
    EXPECT_EQ(CANGetGlobals(UNKNOWN, &nBaudrate, &nMode, &bTerminated, &bHighSpeed, &bTimestampOn), INVALID_HANDLE);
    EXPECT_EQ(nBaudrate, 0u);
    EXPECT_EQ(nMode, 0);
    EXPECT_EQ(bTerminated, 0);
    EXPECT_EQ(bHighSpeed, 0);
    EXPECT_EQ(bTimestampOn, 0);
}

TEST(FlatInterface, ErrorMessageIsCutToTheBuffer)
{
    // nResult counts the bytes written including the terminating null, which is the smaller of
    // nLength and the text's length plus one, or 0 when nLength is zero or negative.
    struct Case
    {
        int32_t nCode;
        int32_t nLength;
        int32_t nResult;
        const char* pszText;  // null: nothing written
    };
    // For example, "CAN no valid baudrate" has 21 characters, so a length of 100 or 22 gives 22, a
    // length of 21 gives 20 characters plus the null, and a length of 1 gives only the null.
    const Case kCases[] = {
        {0x224, 8, 8, "CAN no "},
        {0x224, 100, 22, "CAN no valid baudrate"},
        {0x224, 22, 22, "CAN no valid baudrate"},
        {0x224, 21, 21, "CAN no valid baudrat"},
        {0x224, 1, 1, ""},
        {0x224, 0, 0, nullptr},
        {0x224, -5, 0, nullptr},
        {0, 100, 9, "no error"},
        {0x299, 100, 24, "Unknown error code: 153"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.nCode << " in " << std::dec << c.nLength);
        // One byte more than any length given, to see a write past it.
        char szBuffer[101];
        // Filling with 'x' makes both an untouched buffer and a byte written past nLength visible.
        std::memset(szBuffer, 'x', sizeof(szBuffer));
        EXPECT_EQ(CANErrorMessage(c.nCode, szBuffer, c.nLength), c.nResult);
        if (c.pszText != nullptr)
        {
            EXPECT_STREQ(szBuffer, c.pszText);
            // Index nLength is the first byte outside the caller's length, at most index 100 of
            // the 101 bytes.
            EXPECT_EQ(szBuffer[c.nLength], 'x') << "written past the buffer";
        }
        else
        {
            EXPECT_EQ(szBuffer[0], 'x');
        }
    }
    // A null buffer writes nothing and returns 0, whatever the length.
    EXPECT_EQ(CANErrorMessage(0x224, nullptr, 100), 0);
}

TEST(FlatInterface, DeviceStatusOfAnUnknownHandleLeavesTheBuffer)
{
    char szBuffer[16];
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    // An unknown handle answers 1 and leaves the buffer untouched, and a null buffer gets the same
    // answer.
    EXPECT_EQ(CANDeviceStatus(UNKNOWN, szBuffer, sizeof(szBuffer)), 1);
    EXPECT_EQ(szBuffer[0], 'x');
    EXPECT_EQ(CANDeviceStatus(UNKNOWN, nullptr, 16), 1);
}

TEST(FlatInterface, TraceStartMakesItsOwnServerOnlyWhenThereIsNone)
{
    // The test needs a process with no trace server published; the ASSERT stops it otherwise.
    ASSERT_EQ(GetTraceServer(), nullptr);
    CANTraceStart();
    // Each GetTraceServer result is paired with a Release.
    CLudTraceServer* poFirst = GetTraceServer();
    ASSERT_NE(poFirst, nullptr);
    EXPECT_NE(dynamic_cast<CLudFileTraceServer*>(poFirst), nullptr);
    const uint32_t nFirstSerial = poFirst->GetSerial();
    poFirst->Release();

    // A second start first stops the server of the first.
    CANTraceStart();
    CLudTraceServer* poSecond = GetTraceServer();
    ASSERT_NE(poSecond, nullptr);
    // A different serial shows that the second start made a new server and did not reuse the
    // first.
    EXPECT_NE(poSecond->GetSerial(), nFirstSerial);
    poSecond->Release();

    CANTraceStop();
    EXPECT_EQ(GetTraceServer(), nullptr);
    // A second stop with no server running changes nothing.
    CANTraceStop();
    EXPECT_EQ(GetTraceServer(), nullptr);

    // The process's own server stays, and no other is made.
    CCaptureTraceServer oOwn;
    // oOwn stays published while oPublished is in scope, and neither start nor stop replaces or
    // removes it.
    CPublishedServer oPublished(oOwn);
    CANTraceStart();
    CLudTraceServer* poServer = GetTraceServer();
    EXPECT_EQ(poServer, &oOwn);
    // The EXPECT above does not stop the test, so the Release is guarded against a null result.
    if (poServer != nullptr)
    {
        poServer->Release();
    }
    CANTraceStop();
    poServer = GetTraceServer();
    EXPECT_EQ(poServer, &oOwn);
    if (poServer != nullptr)
    {
        poServer->Release();
    }
}
