// Flat C interface against the stand-in gateway over loopback: opening with
// the configuration it was given, every CAN and CANopen function reaching the
// gateway and bringing its answer back, the callbacks, closing, restarting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "boundedcall.h"
#include "cantestfixture.h"
#include "corvexapi.h"
#include "corvexsimcan.h"
#include "devicemanager.h"
#include "stalledgateway.h"

using namespace CANTest;

namespace
{
// Both the simulator and the stalled gateway listen on this port, so every test in the file
// reaches its server through the same address-and-port pairing and differs only in the loopback
// address.
constexpr uint16_t CAN_PORT = 5001;

// A stand-in CAN gateway port at 5001 (port index 0) of the test's address.
class FlatGateway : public ::testing::Test
{
protected:
    // The address is stored before the simulator starts so that Open connects where the server
    // listens. A failing ASSERT here returns only from Start, not from the test, so the test's own
    // later checks then fail as well. Each test uses its own 127.0.12.x address, so servers of
    // different tests never share an endpoint.
    void Start(const char* pszAddress)
    {
        m_strAddress = pszAddress;
        ASSERT_EQ(m_oSim.Start(pszAddress, CAN_PORT), 0);
    }
    // Opens a handle with confirmation and monitoring.
    int32_t Open(int32_t ConfirmData = 1, int32_t Monitor = 1, int32_t nTimeout = WAIT_MS)
    {
        // The handle starts at -1 so a failed open leaves a value that cannot pass as a table
        // entry. The checks are EXPECTs, so the handle is returned even on failure and the caller
        // decides whether to stop.
        int32_t nHandle = -1;
        EXPECT_EQ(CANOpenDevice(&nHandle, ConfirmData, Monitor, 0, m_strAddress.c_str(), nTimeout), 0);
        EXPECT_GT(nHandle, 0);
        return nHandle;
    }
    // Devices are closed before the simulator stops, so their close requests still find a running
    // gateway. Handles a test leaves open, as MonitorOffReceivesNothing does, are released here.
    void TearDown() override
    {
        CloseAllDevices();
        m_oSim.Stop();
    }

    std::string m_strAddress;
    CCorvexSim m_oSim{CCorvexSim::DEVICE_TYPE_CAN};
    // Members are built in declaration order, so m_oSim exists before m_oCAN takes a reference to
    // it; moving m_oCAN above m_oSim would hand it an unconstructed simulator.
    CCorvexSimCAN m_oCAN{m_oSim};
};

// Frames and events the callbacks saw, as text.
std::mutex g_oSeenMutex;
// The callbacks may run on a library thread rather than the test's, so every access to this vector
// goes through g_oSeenMutex. The vector persists from test to test, which is why tests with
// callbacks call ClearSeen after Open.
std::vector<std::string> g_oSeen;

void See(const std::string& strText)
{
    std::lock_guard<std::mutex> oGuard(g_oSeenMutex);
    g_oSeen.push_back(strText);
}

std::vector<std::string> Seen()
{
    // Returns a copy taken under the lock, so the caller can index it while callbacks keep
    // appending.
    std::lock_guard<std::mutex> oGuard(g_oSeenMutex);
    return g_oSeen;
}

void ClearSeen()
{
    std::lock_guard<std::mutex> oGuard(g_oSeenMutex);
    g_oSeen.clear();
}

std::string Data(const uint8_t* pData, int nLength)
{
    // Renders the bytes with Hex, e.g. {0xAA, 0xBB} becomes "AA BB", the form the expected strings
    // use.
    return Hex(std::string(reinterpret_cast<const char*>(pData), size_t(nLength)));
}

void OnData(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle)
{
    // The identifier is printed in decimal, so a frame with identifier 0x321 appears as "data
    // 801".
    See("data " + std::to_string(nIdentifier) + " [" + Data(pData, nLength) + "] " + std::to_string(nFlags) + " h" +
        std::to_string(nHandle));
}

void OnDataEx(uint32_t nIdentifier, const uint8_t* pData, int32_t nLength, int32_t nFlags, int32_t nHandle,
              int32_t nSeconds, int32_t nMicroseconds)
{
    // Real time stamps vary, so they are reduced to "stamped" when either part is nonzero and " 0
    // 0" when both are zero.
    See("dataex " + std::to_string(nIdentifier) + " [" + Data(pData, nLength) + "] " + std::to_string(nFlags) +
        " h" + std::to_string(nHandle) + (nSeconds != 0 || nMicroseconds != 0 ? " stamped" : " 0 0"));
}

void OnSYNC(uint8_t ReturnCode, int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    See("sync " + std::to_string(ReturnCode) + " h" + std::to_string(nHandle) + " " + std::to_string(nSeconds) + " " +
        std::to_string(nMicroseconds));
}

void OnPDO(uint8_t NodeID, uint8_t PDOTyp, uint8_t nLength, const uint8_t* pData, int32_t nHandle, int32_t nSeconds,
           int32_t nMicroseconds)
{
    See("pdo " + std::to_string(NodeID) + " " + std::to_string(PDOTyp) + " [" + Data(pData, nLength) + "] h" +
        std::to_string(nHandle) + " " + std::to_string(nSeconds) + " " + std::to_string(nMicroseconds));
}

void OnUndefined(uint32_t nIdentifier, uint8_t NodeID, uint8_t FunctionCode, uint8_t nLength, const uint8_t* pData,
                 int32_t nHandle, int32_t nSeconds, int32_t nMicroseconds)
{
    // Like OnDataEx, only whether a time stamp came is recorded, because the gateway's clock value
    // is not predictable.
    See("undefined " + std::to_string(nIdentifier) + " " + std::to_string(NodeID) + " " +
        std::to_string(FunctionCode) + " [" + Data(pData, nLength) + "] h" + std::to_string(nHandle) +
        (nSeconds != 0 || nMicroseconds != 0 ? " stamped" : " 0 0"));
}
}  // namespace

TEST_F(FlatGateway, OpenConfiguresWithTheFlagsGivenOnlyWhenTheyAreOne)
{
    Start("127.0.12.1");
    struct Case
    {
        int32_t ConfirmData;
        int32_t Monitor;
        const char* pszSetConfig;
    };
    // Each case pairs the two flags with the SET_CONFIG payload they must produce: a flag is sent
    // as 01 only when it equals 1, so 2 and -1 both give 00.
    const Case kCases[] = {{1, 1, "01 01"}, {0, 0, "00 00"}, {1, 0, "01 00"}, {2, -1, "00 00"}, {0, 1, "00 01"}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(::testing::Message() << c.ConfirmData << "/" << c.Monitor);
        // The log position before this open lets WaitForCommand see only the SET_CONFIG of this
        // iteration and not that of an earlier case.
        const uint64_t nFrom = m_oSim.GetLog().GetCount();
        const int32_t nHandle = Open(c.ConfirmData, c.Monitor);
        CCorvexSimRequest oRequest;
        ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(CCorvexSimCAN::SET_CONFIG, WAIT_MS, &oRequest, nFrom));
        EXPECT_EQ(Hex(oRequest.m_strPayload), c.pszSetConfig);
        // 3 is the state that flatclient also expects right after a successful open.
        EXPECT_EQ(CANGetConnectState(nHandle), 3);
        EXPECT_EQ(CANCloseDevice(nHandle), 0);
    }
    // Five cases, each opened and closed once, give five opens and five closes.
    EXPECT_EQ(m_oSim.GetDevice().GetOpenCount(), 5u);
    EXPECT_EQ(m_oSim.GetDevice().GetCloseCount(), 5u);
}

TEST_F(FlatGateway, MonitorOffReceivesNothing)
{
    Start("127.0.12.2");
    const int32_t nHandle = Open(1, 0);
    ASSERT_EQ(CANSetCallbackEx(nHandle, OnDataEx), 0);
    EXPECT_FALSE(m_oCAN.GetMonitor());
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x55;
    // With monitoring off, PutOnBus reports 0 deliveries, against 1 in WriteAndTheDataCallbacks,
    // where the handle was opened with Monitor 1.
    EXPECT_EQ(m_oCAN.PutOnBus(oFrame), 0u);
}

TEST_F(FlatGateway, OpenOfAnAddressWithoutGatewayGivesNoHandle)
{
    // Nothing listens on this address.
    int32_t nHandle = 0;
    // No server was started on this address, so the connect fails and the handle is set to -1
    // rather than left at 0.
    EXPECT_NE(CANOpenDevice(&nHandle, 1, 1, 0, "127.0.12.3", 2000), 0);
    EXPECT_EQ(nHandle, -1);
}

TEST_F(FlatGateway, CANCommandsReachTheGatewayAndBringItsAnswers)
{
    Start("127.0.12.4");
    const int32_t h = Open();

    EXPECT_EQ(CANSetGlobals(h, 500000, 2, 1, 0, 1), 0);
    CCorvexSimCANGlobals oGlobals = m_oCAN.GetGlobals();
    EXPECT_EQ(oGlobals.m_nBaudrate, 500000u);
    EXPECT_EQ(oGlobals.m_nMode, 2);
    EXPECT_TRUE(oGlobals.m_bTerminated);
    EXPECT_FALSE(oGlobals.m_bHighSpeed);
    EXPECT_TRUE(oGlobals.m_bTimestampOn);
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0;
    // bHighSpeed starts at 7 so the check proves CANGetGlobals wrote 0 rather than leaving the
    // variable alone.
    int32_t bTerminated = 0, bHighSpeed = 7, bTimestampOn = 0;
    EXPECT_EQ(CANGetGlobals(h, &nBaudrate, &nMode, &bTerminated, &bHighSpeed, &bTimestampOn), 0);
    EXPECT_EQ(nBaudrate, 500000u);
    EXPECT_EQ(nMode, 2);
    EXPECT_EQ(bTerminated, 1);
    EXPECT_EQ(bHighSpeed, 0);
    EXPECT_EQ(bTimestampOn, 1);
    // Flags are on only when they equal 1.
    EXPECT_EQ(CANSetGlobals(h, 125000, 0, 2, -1, 3), 0);
    oGlobals = m_oCAN.GetGlobals();
    EXPECT_FALSE(oGlobals.m_bTerminated || oGlobals.m_bHighSpeed || oGlobals.m_bTimestampOn);

    CCANFilterEntry aoFilter[8];
    for (int i = 0; i < 8; ++i)
    {
        // Entry i gets 0x100*i and 0x1FFFFFFF-i, so entry 7 is 0x700 and 0x1FFFFFF8, the value the
        // simulator is checked for.
        aoFilter[i].m_nFirst = 0x100u * i;
        aoFilter[i].m_nSecond = 0x1FFFFFFFu - i;
    }
    EXPECT_EQ(CANSetFilter(h, aoFilter), 0);
    EXPECT_EQ(m_oCAN.GetFilters()[7][1], 0x1FFFFFF8u);
    CCANFilterEntry aoRead[8];
    EXPECT_EQ(CANGetFilter(h, aoRead), 0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(aoRead[i], aoFilter[i]) << i;
    }

    // After the clock is set, it keeps running, so the read seconds must be at least the set value
    // and are allowed up to 600 seconds more.
    EXPECT_EQ(CANSetTime(h, 1700000000u, 250000u), 0);
    EXPECT_TRUE(m_oCAN.IsClockSet());
    uint8_t bFlag = 0;
    uint32_t nSeconds = 0, nMicroseconds = 0;
    EXPECT_EQ(CANGetTime(h, &bFlag, &nSeconds, &nMicroseconds), 0);
    EXPECT_GE(nSeconds, 1700000000u);
    EXPECT_LT(nSeconds, 1700000000u + 600u);

    // bPortRelay starts at 9 so the check at 405 proves it was overwritten. anSupplies has room
    // for one entry, the only one compared, and the call still succeeds with null pointers for the
    // last three outputs.
    uint8_t nSupplies = 0, nRelays = 0, nFans = 0, bPortRelay = 9;
    int16_t nTemperature = 0, nVoltage = 0, nCurrent = 0;
    uint16_t anSupplies[1] = {0};
    EXPECT_EQ(CANGetPowerSupply(h, 1, &nSupplies, 0, &nRelays, 0, &nFans, &nTemperature, &nVoltage, &nCurrent,
                                &bPortRelay, anSupplies, nullptr, nullptr, nullptr),
              0);
    const CCorvexSimCANPower oPower = m_oCAN.GetPower();
    EXPECT_EQ(nSupplies, oPower.m_oSupplies.size());
    EXPECT_EQ(anSupplies[0], oPower.m_oSupplies[0]);
    EXPECT_EQ(nTemperature, oPower.m_nTemperature);
    EXPECT_EQ(nVoltage, oPower.m_nOutputVoltage);
    EXPECT_EQ(bPortRelay, 0);
    EXPECT_EQ(CANSetPowerRelay(h, 1), 0);
    EXPECT_EQ(CANSetPowerActiveSupplies(h, 0x5), 0);
    EXPECT_EQ(m_oCAN.GetPower().m_nActiveSupplies, 0x5u);

    // Inputs come from the simulator and outputs from CANWriteDigital, so the read back shows both
    // sides: 0x12345678 and 0xA5.
    m_oSim.SetDigitalInputs(0x12345678);
    EXPECT_EQ(CANWriteDigital(h, 0xA5), 0);
    uint32_t nInputs = 0, nOutputs = 0;
    EXPECT_EQ(CANReadDigital(h, &nInputs, &nOutputs), 0);
    EXPECT_EQ(nInputs, 0x12345678u);
    EXPECT_EQ(nOutputs, 0xA5u);

    CCorvexSimDeviceInfo oSimInfo;
    // The version word goes through unchanged, so 0x00010203 must arrive as SWVersion.
    oSimInfo.m_nSWVersion = 0x00010203;
    oSimInfo.m_nDeviceID = 2;
    m_oSim.SetDeviceInfo(oSimInfo);
    CDeviceInfo oInfo;
    EXPECT_EQ(CANDeviceInfo(h, &oInfo), 0);
    EXPECT_EQ(oInfo.SWVersion, 0x00010203u);
    EXPECT_EQ(oInfo.DeviceID, 2);

    // At least one alive message must reach the gateway before the call with 0 ends the test's use
    // of it.
    EXPECT_EQ(CANStartAlive(h, 10), 0);
    EXPECT_TRUE(m_oCAN.WaitForAliveCount(1, WAIT_MS));
    EXPECT_EQ(CANStartAlive(h, 0), 0);
}

TEST_F(FlatGateway, DeviceStatusIsCutToTheBufferAndEmptyOnFailure)
{
    Start("127.0.12.5");
    const int32_t h = Open();
    m_oSim.SetStatusText("gateway running");
    char szBuffer[32];
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    // "gateway running" has 15 characters; the result 16 counts the terminating zero. With a
    // length of 8, seven characters and the zero fill the buffer, the result is 8, and byte 8
    // keeps its 'x'.
    EXPECT_EQ(CANDeviceStatus(h, szBuffer, sizeof(szBuffer)), 16);
    EXPECT_STREQ(szBuffer, "gateway running");
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    EXPECT_EQ(CANDeviceStatus(h, szBuffer, 8), 8);
    EXPECT_STREQ(szBuffer, "gateway");
    EXPECT_EQ(szBuffer[8], 'x');
    // Nothing written for a null buffer or a length of 0; the result stays.
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    EXPECT_EQ(CANDeviceStatus(h, szBuffer, 0), 1);
    EXPECT_EQ(CANDeviceStatus(h, nullptr, 10), 1);
    EXPECT_EQ(szBuffer[0], 'x');
    // A failed request clears the buffer, and the result does not tell.
    m_oSim.SetFault(m_oSim.GetCommandWord(CCorvexSimDevice::BASE_STATUS), CCorvexSimFault::ReturnByte(0xFF));
    EXPECT_EQ(CANDeviceStatus(h, szBuffer, 12), 1);
    // The failed request zeroes exactly the 12 bytes it was given, and byte 12 stays untouched.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(szBuffer[i], 0) << i;
    }
    EXPECT_EQ(szBuffer[12], 'x');
}

TEST_F(FlatGateway, WriteAndTheDataCallbacks)
{
    Start("127.0.12.6");
    const int32_t h = Open();
    ClearSeen();
    ASSERT_EQ(CANSetCallback(h, OnData), 0);
    const uint8_t acData[3] = {0x01, 0x02, 0x03};
    int32_t nSeconds = 0, nMicroseconds = 0;
    // The handle was opened with confirmation, so CANWriteEx waits for the gateway's confirmation
    // and fills in its time stamp, which must be nonzero.
    EXPECT_EQ(CANWriteEx(h, 0x123, acData, 3, 0, &nSeconds, &nMicroseconds), 0);
    ASSERT_TRUE(m_oCAN.WaitForWrittenCount(1, WAIT_MS));
    EXPECT_EQ(m_oCAN.GetWrittenFrames().at(0).m_nIdentifier, 0x123u);
    EXPECT_EQ(Hex(m_oCAN.GetWrittenFrames().at(0).m_strData), "01 02 03");
    EXPECT_GT(nSeconds, 0) << "the confirmation's time stamp";
    // A zero-length frame with flag 1 still goes out, and the gateway records the flag.
    EXPECT_EQ(CANWrite(h, 0x18FF0001, acData, 0, 1), 0);
    ASSERT_TRUE(m_oCAN.WaitForWrittenCount(2, WAIT_MS));
    EXPECT_EQ(m_oCAN.GetWrittenFrames().at(1).m_nFlags, 1);

    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x321;
    oFrame.m_strData = Bytes("AA BB");
    EXPECT_EQ(m_oCAN.PutOnBus(oFrame), 1u);
    // Callbacks arrive asynchronously, so the test polls until the text appears.
    ASSERT_TRUE(WaitUntil([] { return Seen().size() >= 1; }));
    EXPECT_EQ(Seen().at(0), "data 801 [AA BB] 0 h" + std::to_string(h));

    // The timed callback replaces the plain one.
    ASSERT_EQ(CANSetCallbackEx(h, OnDataEx), 0);
    EXPECT_EQ(m_oCAN.PutOnBus(oFrame), 1u);
    ASSERT_TRUE(WaitUntil([] { return Seen().size() >= 2; }));
    EXPECT_EQ(Seen().at(1), "dataex 801 [AA BB] 0 h" + std::to_string(h) + " 0 0");
    // Exactly two entries prove the plain callback was not called as well once the timed one was
    // set.
    EXPECT_EQ(Seen().size(), 2u);
}

TEST_F(FlatGateway, CANopenCommandsAndCallbacks)
{
    Start("127.0.12.7");
    const int32_t h = Open();
    ClearSeen();
    CCorvexSimCANopen& oCANopen = m_oCAN.GetCANopen();

    uint8_t nMode = 9;
    EXPECT_EQ(CANopenGetConfig(h, &nMode), 0);
    EXPECT_EQ(nMode, 0);
    // While the mode is off the master refuses, and the outputs stay.
    uint8_t nType = 0x77;
    uint32_t nValue = 0x77;
    // 0x2FE is the refusal while the CANopen mode is 0; nType and nValue start at 0x77 to show the
    // outputs are left as they were.
    EXPECT_EQ(CANopenSendSDORead(h, 1, 0x1000, 0, 100, &nType, &nValue), 0x2FE);
    EXPECT_EQ(nType, 0x77);
    EXPECT_EQ(nValue, 0x77u);

    EXPECT_EQ(CANopenSetConfig(h, 1), 0);
    EXPECT_EQ(CANopenGetConfig(h, &nMode), 0);
    EXPECT_EQ(nMode, 1);
    EXPECT_EQ(CANopenSetSYNCMode(h, 250), 0);
    EXPECT_EQ(oCANopen.GetSYNCPeriod(), 250);
    EXPECT_EQ(CANopenSendNMT(h, 5, 0x81), 0);
    ASSERT_EQ(oCANopen.GetNMTs().size(), 1u);
    EXPECT_EQ(oCANopen.GetNMTs()[0].m_nNode, 5);
    EXPECT_EQ(CANopenSendSYNC(h), 0);
    EXPECT_EQ(oCANopen.GetSYNCCount(), 1u);
    EXPECT_EQ(CANopenSendTIME(h, 10000, 3600000), 0);
    ASSERT_EQ(oCANopen.GetTIMEs().size(), 1u);
    EXPECT_EQ(oCANopen.GetTIMEs()[0].m_nDay, 10000);
    const uint8_t acPDO[2] = {0xDE, 0xAD};
    EXPECT_EQ(CANopenSendPDO(h, 3, 1, 2, acPDO), 0);
    ASSERT_EQ(oCANopen.GetPDOs().size(), 1u);
    EXPECT_EQ(Hex(oCANopen.GetPDOs()[0].m_strData), "DE AD");

    // The type 0x43 and value 0x191 come from the simulator's object 0x1000 of node 1, once the
    // mode is 1.
    EXPECT_EQ(CANopenSendSDORead(h, 1, 0x1000, 0, 100, &nType, &nValue), 0);
    EXPECT_EQ(nType, 0x43);
    EXPECT_EQ(nValue, 0x191u);
    EXPECT_EQ(CANopenSendSDOWrite(h, 1, 0x23, 0x2000, 1, 100, 0xCAFE, &nType, &nValue), 0);
    std::string strStored;
    ASSERT_TRUE(oCANopen.GetObject(1, 0x2000, 1, strStored));
    const uint8_t acBlock[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(CANopenSendSDOWriteBlock(h, 2, 0x2001, 0, 100, 5, acBlock, &nType, &nValue), 0);
    uint8_t acRead[16] = {};
    uint16_t nLength = 0;
    // The 5 bytes written by block to node 2, object 0x2001, come back whole when the buffer holds
    // 16.
    EXPECT_EQ(CANopenSendSDOReadBlock(h, 2, 0x2001, 0, 100, sizeof(acRead), &nType, &nLength, acRead), 0);
    EXPECT_EQ(nLength, 5);
    EXPECT_EQ(Data(acRead, nLength), "01 02 03 04 05");
    // A buffer smaller than the object takes what fits.
    EXPECT_EQ(CANopenSendSDOReadBlock(h, 2, 0x2001, 0, 100, 2, &nType, &nLength, acRead), 0);
    EXPECT_EQ(nLength, 2);

    // The two null pointers leave those callback slots unset. SYNC and PDO indications are sent
    // before the simulator's time stamps are switched on, so they arrive with 0 0.
    ASSERT_EQ(CANopenSetCallbacks(h, OnPDO, OnSYNC, nullptr, nullptr, OnUndefined), 0);
    oCANopen.SendSYNCIndication(7);
    oCANopen.SendPDOIndication(4, 2, Bytes("01 02 03"));
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x705;
    oFrame.m_strData = Bytes("7F");
    CCorvexSimCANGlobals oGlobals = m_oCAN.GetGlobals();
    oGlobals.m_bTimestampOn = true;
    m_oCAN.SetGlobals(oGlobals);
    m_oCAN.SendUndefinedIndication(oFrame);
    ASSERT_TRUE(WaitUntil([] { return Seen().size() >= 3; }));
    const std::string strH = " h" + std::to_string(h);
    EXPECT_EQ(Seen().at(0), "sync 7" + strH + " 0 0");
    EXPECT_EQ(Seen().at(1), "pdo 4 2 [01 02 03]" + strH + " 0 0");
    // Undefined indications carry the gateway's time stamp.
    EXPECT_EQ(Seen().at(2), "undefined 1797 5 7 [7F]" + strH + " stamped");
}

TEST_F(FlatGateway, CloseSendsCloseAndRemovesTheHandleEvenWithoutAnAnswer)
{
    Start("127.0.12.8");
    const int32_t h = Open();
    EXPECT_EQ(CANCloseDevice(h), 0);
    EXPECT_EQ(m_oSim.GetDevice().GetCloseCount(), 1u);
    // The handle was removed by the first close, so the second one gets 0x900000, the code
    // flatclient expects for an unknown handle.
    EXPECT_EQ(CANCloseDevice(h), 0x900000);
    EXPECT_EQ(FindDevice(h), nullptr);

    // The CLOSE that gets no answer waits this client's time-out.
    const int32_t h2 = Open(1, 1, 1000);
    m_oSim.SetFault(m_oSim.GetCommandWord(CCorvexSimDevice::BASE_CLOSE), CCorvexSimFault::NoReply());
    EXPECT_EQ(CANCloseDevice(h2), 0);
    EXPECT_EQ(FindDevice(h2), nullptr);
    // A connection count of 0 shows the client dropped its socket even though the CLOSE got no
    // answer.
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
}

TEST_F(FlatGateway, WriteToAGatewayThatStopsReadingFailsWithinTheTimeOutAndLaterCallsAtOnce)
{
    // The gateway answers OPEN and SET_CONFIG, then reads nothing more.
    constexpr int32_t kTimeoutMs = 1500;
    using CClock = std::chrono::steady_clock;
    m_strAddress = "127.0.12.217";
    CStalledGateway oGateway;
    ASSERT_TRUE(oGateway.Start(m_strAddress, CAN_PORT, 2));
    // The handle is opened without confirmation and monitoring, so writes do not wait for answers
    // and can fill the connection.
    const int32_t h = Open(0, 0, kTimeoutMs);
    ASSERT_GT(h, 0);
    // Writes without confirmation until one does not go out; the start of the
    // call under way tells when one waits.
    std::atomic<int64_t> nCallStart{-1};
    std::atomic<uint64_t> nWritten{0};
    CBoundedCall<int32_t> oWriter([&] {
        const uint8_t aData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (;;)
        {
            // The steady-clock tick count is stored before each call, so another thread can tell
            // how long the current call has been running.
            nCallStart.store(CClock::now().time_since_epoch().count());
            const int32_t nResult = CANWrite(h, 0x123, aData, 8, 0);
            if (nResult != 0)
            {
                return nResult;
            }
            nWritten.fetch_add(1);
        }
    });
    // A call is taken as blocked once it has run for more than 500 ms.
    const auto CallWaits = [&] {
        const int64_t nStart = nCallStart.load();
        return nStart >= 0 && CClock::now().time_since_epoch().count() - nStart >
                                  std::chrono::duration_cast<CClock::duration>(std::chrono::milliseconds(500)).count();
    };
    // Also ends early if the writer has already returned, e.g. with a failure before it ever
    // blocked. bStuck is false only if neither happened within 3*WAIT_MS.
    const bool bStuck = WaitUntil([&] { return CallWaits() || oWriter.Wait(0); }, 3 * WAIT_MS);
    // A request of another thread on the same handle meanwhile.
    CBoundedCall<int32_t> oRequest([&] {
        uint32_t nBaudrate = 0;
        uint8_t nMode = 0;
        int32_t bTerminated = 0, bHighSpeed = 0, bTimestamp = 0;
        return CANGetGlobals(h, &nBaudrate, &nMode, &bTerminated, &bHighSpeed, &bTimestamp);
    });
    // Both calls must come back within three times the handle's time-out, so a blocked write
    // cannot hold the other thread's request forever.
    const bool bWriterReturned = oWriter.Wait(3 * kTimeoutMs);
    const bool bRequestReturned = oRequest.Wait(3 * kTimeoutMs);
    if (!bWriterReturned || !bRequestReturned)
    {
        oGateway.Close();  // releases the calls, so that the test fails instead of hanging
    }
    ASSERT_TRUE(bStuck) << "the writes never filled the connection (" << nWritten.load() << " written)";
    ASSERT_TRUE(bWriterReturned) << "CANWrite still waits after three times the time-out";
    ASSERT_TRUE(bRequestReturned) << "CANGetGlobals still waits after three times the time-out";
    // The writer must end with 0x40000.
    EXPECT_EQ(oWriter.Get(), 0x40000) << "after " << nWritten.load() << " writes";
    const int32_t nRequest = oRequest.Get();
    // The request races the writer on the same handle, so any of three codes is accepted.
    EXPECT_TRUE(nRequest == 0x30000 || nRequest == 0x40000 || nRequest == 0x50000) << std::hex << nRequest;
    // Part of a telegram may have gone: the connection is dropped, and later calls say so at once.
    const uint8_t aData[1] = {9};
    const auto tLater = CClock::now();
    EXPECT_EQ(CANWrite(h, 0x124, aData, 1, 0), 0x30000);
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0;
    int32_t bTerminated = 0, bHighSpeed = 0, bTimestamp = 0;
    EXPECT_EQ(CANGetGlobals(h, &nBaudrate, &nMode, &bTerminated, &bHighSpeed, &bTimestamp), 0x30000);
    // Both later calls return 0x30000 well within one time-out, showing they did not wait on the
    // dropped connection.
    EXPECT_LT(CClock::now() - tLater, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_EQ(CANCloseDevice(h), 0);
}

TEST_F(FlatGateway, RestartUsesAConnectionOfItsOwnAndClosesIt)
{
    Start("127.0.12.9");
    // The restart needs no handle from the caller. g_nLastDeviceHandle is the last handle the
    // table gave out, and it must not be found afterwards, and the gateway's connection count must
    // return to 0.
    EXPECT_EQ(CANRestartDevice(m_strAddress.c_str(), WAIT_MS), 0);
    EXPECT_EQ(m_oSim.GetDevice().GetRestartCount(), 1u);
    EXPECT_EQ(FindDevice(g_nLastDeviceHandle), nullptr) << "the restart's handle stays in the table";
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
    // Without a gateway the connect's failure is the answer.
    EXPECT_NE(CANRestartDevice("127.0.12.10", 2000), 0);
}
