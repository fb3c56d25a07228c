// The connection object against the stand-in gateway over loopback, with a
// recording line sink in place of its window: the connect and configure
// sequences the gateway sees, the lines, counters and data-file lines of
// received and sent telegrams, CANopen lines, the disconnect line, the
// device table, destruction while traffic flows, and a data file that
// fails (a device without space, a file-size limit).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "candevice.h"
#include "capturetraceserver.h"
#include "corvexsim.h"
#include "corvexsimcan.h"
#include "file_test_dir.h"
#include "filesizelimit.h"
#include "hexbytes.h"
#include "linecolors.h"
#include "recordingsink.h"

using hexbytes::Bytes;
using hexbytes::Hex;

namespace
{
// Payload of a data indication: identifier, flags, data.
std::string DataPayload(uint32_t nIdentifier, uint8_t nFlags, const std::string& strData)
{
    // The identifier goes out low byte first, so 0x123 becomes 23 01 00 00, followed by one flags
    // byte and the data. Callers pass the length as 5 plus the data length, for example 8 for
    // three data bytes.
    std::string s;
    for (int i = 0; i < 4; ++i)
    {
        s.push_back(static_cast<char>(nIdentifier >> (8 * i)));
    }
    s.push_back(static_cast<char>(nFlags));
    return s + strData;
}

// A file that does not exist yields an empty vector, because the stream fails and getline never
// succeeds.
std::vector<std::string> ReadLines(const std::string& strFile)
{
    std::ifstream oFile(strFile);
    std::vector<std::string> oLines;
    for (std::string strLine; std::getline(oFile, strLine);)
    {
        oLines.push_back(strLine);
    }
    return oLines;
}

bool EndsWith(const std::string& s, const std::string& strEnd)
{
    // The size check comes first so that the offset given to compare cannot underflow.
    return s.size() >= strEnd.size() && s.compare(s.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

class CANDevice : public ::testing::Test
{
protected:
    // A gateway on the address and a device set up for it (not connected).
    void Start(const char* pszAddress)
    {
        // The device is given the port that the simulator reports, not the 0 passed here.
        ASSERT_EQ(m_oSim.Start(pszAddress, 0), 0);
        m_poDevice = std::make_unique<CCANDevice>();
        m_poDevice->Init(pszAddress, m_oSim.GetPort(), CLudTCPIPBase::SOCKET_TCP);
        // Every telegram is shown (every 1st), logging is off and no data file is named; the tests
        // change these later through SetWindowSettings.
        m_poDevice->SetWindowSettings(100, 1, false, true, true, "", false, false);
    }
    // Start, connect, monitor on, the sink attached.
    void StartCapturing(const char* pszAddress)
    {
        Start(pszAddress);
        ASSERT_EQ(m_poDevice->Connect(), 0);
        // ApplyFilterAndConfig switches the monitor on, as the SET_CONFIG payload 01 01 later
        // shows; the sink is attached last, so it records only lines from after configuration.
        ASSERT_EQ(m_poDevice->ApplyFilterAndConfig(), 0);
        m_poDevice->SetWindow(&m_oSink);
    }
    void TearDown() override
    {
        // The device goes before the simulator stops, so its destruction still reaches a listening
        // gateway and can send CLOSE.
        m_poDevice.reset();
        m_oSim.Stop();
    }
    // Each test opens a single TCP connection; at(0) throws if none has been accepted yet.
    uint32_t Connection() const { return m_oSim.GetConnections().at(0).m_nId; }
    // Command words of the requests logged so far.
    std::vector<uint16_t> Commands() const
    {
        std::vector<uint16_t> oWords;
        for (const CCorvexSimRequest& oRequest : m_oSim.GetLog().GetRequests())
        {
            oWords.push_back(oRequest.m_nCommand);
        }
        return oWords;
    }
    std::string LastPayload(uint16_t nCommand) const
    {
        const auto oRequests = m_oSim.GetLog().GetRequests(nCommand);
        return oRequests.empty() ? std::string("<none>") : Hex(oRequests.back().m_strPayload);
    }

    CRecordingSink m_oSink;
    CCorvexSim m_oSim{CCorvexSim::DEVICE_TYPE_CAN};
    // m_oCAN is built from m_oSim, so it must be declared after it: members are initialised in
    // declaration order.
    CCorvexSimCAN m_oCAN{m_oSim};
    std::unique_ptr<CCANDevice> m_poDevice;
};
}  // namespace

TEST_F(CANDevice, ConnectOpensWithMonitorOffAndEntersTheDeviceTable)
{
    Start("127.0.10.10");
    ASSERT_EQ(m_poDevice->Connect(), 0);
    // Connect sends exactly OPEN and then SET_CONFIG, and the 00 00 payload leaves the monitor
    // off.
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x201, 0x205}));
    EXPECT_EQ(LastPayload(0x205), "00 00");
    EXPECT_FALSE(m_oCAN.GetMonitor());
    // Connect enters the device table, and the entry records the client, address, port and device
    // type.
    const int32_t nHandle = m_poDevice->GetHandle();
    ASSERT_NE(nHandle, DEVICE_HANDLE_NONE);
    CDeviceEntry* poEntry = FindDevice(nHandle);
    ASSERT_NE(poEntry, nullptr);
    EXPECT_EQ(poEntry->m_poClient, m_poDevice->GetClient());
    EXPECT_EQ(poEntry->m_strAddress, "127.0.10.10");
    EXPECT_EQ(poEntry->m_nPort, m_oSim.GetPort());
    EXPECT_EQ(poEntry->m_nDeviceType, CCorvexClient::DEVICE_CAN);

    // A second Connect on the open connection: OPEN and SET_CONFIG again, a
    // further handle; destruction removes both.
    ASSERT_EQ(m_poDevice->Connect(), 0);
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{0x201, 0x205, 0x201, 0x205}));
    // The second Connect reuses the existing TCP connection instead of opening another.
    EXPECT_EQ(m_oSim.GetConnectionCount(), 1u);
    const int32_t nSecond = m_poDevice->GetHandle();
    EXPECT_GT(nSecond, nHandle);
    EXPECT_NE(FindDevice(nSecond), nullptr);
    EXPECT_NE(FindDevice(nHandle), nullptr);
    m_poDevice.reset();
    EXPECT_EQ(FindDevice(nHandle), nullptr);
    EXPECT_EQ(FindDevice(nSecond), nullptr);
    // Destruction sent CLOSE while connected.
    EXPECT_TRUE(m_oSim.GetLog().WaitForCommand(0x202, TEST_WAIT_MS));
}

TEST_F(CANDevice, RefusalsGiveTheGatewaysResultCodes)
{
    Start("127.0.10.11");
    m_oSim.GetDevice().SetOpenRefused(true);
    const int32_t nRefused = m_poDevice->Connect();
    // The refused OPEN comes back as the result code 0x201, and the error text is looked up from
    // that code.
    EXPECT_EQ(nRefused, 0x201);
    EXPECT_EQ(m_poDevice->GetErrorText(nRefused), "Open failed, maximum number of connections reached");
    EXPECT_EQ(m_poDevice->GetHandle(), DEVICE_HANDLE_NONE);
    // Accept again connects the open TCP connection from OPEN on.
    m_oSim.GetDevice().SetOpenRefused(false);
    ASSERT_EQ(m_poDevice->Connect(), 0);

    // With 125000 refused by the gateway, ApplyGlobals reports its own RESULT_INVALID_BAUDRATE
    // code.
    m_oCAN.SetRefusedBaudrates({125000});
    m_poDevice->SetGlobals(125000, 0, false, false, false, true);
    EXPECT_EQ(m_poDevice->ApplyGlobals(), CCANDevice::RESULT_INVALID_BAUDRATE);
    EXPECT_EQ(m_poDevice->GetErrorText(CCANDevice::RESULT_INVALID_BAUDRATE), "CAN no valid baudrate");
}

TEST_F(CANDevice, ConnectToNoGatewayFails)
{
    // Nothing listens there: the TCP connect's result, no handle.
    CCANDevice oDevice;
    // Port 1 on loopback has no listener, so the TCP connect itself fails.
    oDevice.Init("127.0.10.12", 1, CLudTCPIPBase::SOCKET_TCP);
    EXPECT_NE(oDevice.Connect(), 0);
    EXPECT_EQ(oDevice.GetHandle(), DEVICE_HANDLE_NONE);
}

TEST_F(CANDevice, ApplyGlobals)
{
    struct Case
    {
        const char* pszName;
        bool bApply;
        int32_t nSetTimeReturn;  // -1: answered 0
        std::vector<uint16_t> oSent;
        int32_t nResult;
    };
    // A SET_TIME answer of 0xFF still lets SET_GLOBALS follow with result 0, while 0x21 stops
    // after SET_TIME and yields 0x221.
    const Case kCases[] = {
        {"apply off", false, -1, {}, 0},
        {"apply on", true, -1, {0x20B, 0x207}, 0},
        {"SET_TIME command failed", true, 0xFF, {0x20B, 0x207}, 0},
        {"SET_TIME other failure", true, 0x21, {0x20B}, 0x221},
    };
    Start("127.0.10.13");
    ASSERT_EQ(m_poDevice->Connect(), 0);
    for (const Case& c : kCases)
    {
        // The log and faults are reset for each case; otherwise the previous case's fault and
        // requests would leak into this one.
        m_oSim.GetLog().Clear();
        m_oSim.ClearFaults();
        if (c.nSetTimeReturn >= 0)
        {
            m_oSim.SetFault(0x20B, CCorvexSimFault::ReturnByte(static_cast<uint8_t>(c.nSetTimeReturn)));
        }
        // Only the last argument, the apply flag, differs between cases.
        m_poDevice->SetGlobals(500000, 2, true, false, true, c.bApply);
        EXPECT_EQ(m_poDevice->ApplyGlobals(), c.nResult) << c.pszName;
        EXPECT_EQ(Commands(), c.oSent) << c.pszName;
    }
    // SET_GLOBALS carries the stored values: mode, baud rate, termination,
    // high speed, time stamps; SET_TIME the computer's time.
    m_oSim.ClearFaults();
    // The last case left apply on, so this call sends SET_TIME and SET_GLOBALS again, now without
    // faults.
    ASSERT_EQ(m_poDevice->ApplyGlobals(), 0);
    EXPECT_EQ(LastPayload(0x207), "02 20 A1 07 00 01 00 01");
    int32_t nSeconds = 0, nMicroseconds = 0;
    m_oCAN.GetClock(nSeconds, nMicroseconds);
    // A tolerance of 60 s allows for the time between setting the clock and reading it back.
    EXPECT_LE(std::abs(static_cast<long>(nSeconds) - static_cast<long>(time(nullptr))), 60);
}

TEST_F(CANDevice, ApplyFilterAndConfigChecksHighSpeedAgainstTheGatewaysGlobals)
{
    struct Case
    {
        const char* pszName;
        bool bGatewayHighSpeed;
        int nEntry;  // -1: all neutral
        CCANFilterEntry oEntry;
        int32_t nResult;
    };
    // A mask pair is neutral as {0, 0} and a range pair as {0, 0x1FFFFFFF}; any change to either
    // kind fails when the gateway runs at high speed.
    const Case kCases[] = {
        {"high speed, neutral filters", true, -1, {}, 0},
        {"high speed, mask set", true, 0, {0x7FF, 0}, CCANDevice::RESULT_HIGHSPEED_FILTER},
        {"high speed, mask value set", true, 3, {0, 0x100}, CCANDevice::RESULT_HIGHSPEED_FILTER},
        {"high speed, range from set", true, 4, {0x100, 0x1FFFFFFF}, CCANDevice::RESULT_HIGHSPEED_FILTER},
        {"high speed, range till lowered", true, 7, {0, 0x7FF}, CCANDevice::RESULT_HIGHSPEED_FILTER},
        {"no high speed, mask set", false, 0, {0x7FF, 0x123}, 0},
    };
    Start("127.0.10.14");
    ASSERT_EQ(m_poDevice->Connect(), 0);
    for (const Case& c : kCases)
    {
        CCorvexSimCANGlobals oGlobals;
        oGlobals.m_bHighSpeed = c.bGatewayHighSpeed;
        // The gateway's own globals are what the check uses.
        m_oCAN.SetGlobals(oGlobals);
        // The object's own high-speed field does not count.
        m_poDevice->SetGlobals(250000, 0, false, !c.bGatewayHighSpeed, false, false);
        // A freshly built device supplies the neutral table, undoing the entry that the previous
        // case changed.
        CCANDevice oNeutral;
        std::copy(oNeutral.GetFilters(), oNeutral.GetFilters() + CCANFilterEntry::COUNT, m_poDevice->GetFilters());
        if (c.nEntry >= 0)
        {
            m_poDevice->GetFilters()[c.nEntry] = c.oEntry;
        }
        m_poDevice->SetConfirmData(true);
        m_poDevice->SetMonitor(true);
        m_oSim.GetLog().Clear();
        EXPECT_EQ(m_poDevice->ApplyFilterAndConfig(), c.nResult) << c.pszName;
        const std::vector<uint16_t> oExpected =
            c.nResult == 0 ? std::vector<uint16_t>{0x208, 0x220, 0x205} : std::vector<uint16_t>{0x208};
        EXPECT_EQ(Commands(), oExpected) << c.pszName;
    }
    // The last case reached the gateway: filter table and configuration.
    EXPECT_EQ(m_oCAN.GetFilters()[0][0], 0x7FFu);
    EXPECT_EQ(m_oCAN.GetFilters()[0][1], 0x123u);
    // SetConfirmData(true) and SetMonitor(true) give the SET_CONFIG payload 01 01.
    EXPECT_EQ(LastPayload(0x205), "01 01");
    EXPECT_TRUE(m_oCAN.GetMonitor());
}

TEST_F(CANDevice, ReceivedTelegramsBecomeLinesGroupedByIdentifier)
{
    StartCapturing("127.0.10.15");
    const uint32_t nConnection = Connection();
    // The lengths are 5 plus the data length: 8 for three data bytes and 6 for one.
    m_oSim.SendIndication(nConnection, 0x203, DataPayload(0x123, 0, Bytes("01 02 0A")).data(), 8);
    m_oSim.SendIndication(nConnection, 0x203, DataPayload(0x1ABCDEF, 1, Bytes("FF")).data(), 6);
    ASSERT_TRUE(m_oSink.WaitForCount(2));
    const auto oLines = m_oSink.Lines();
    // The identifier is shown in decimal and then in hex, for example 291 and 0x0123, and the data
    // bytes in lowercase hex.
    EXPECT_TRUE(EndsWith(oLines[0].m_strText, " 291 (0x0123) :  0x01  0x02  0x0a ")) << oLines[0].m_strText;
    EXPECT_EQ(oLines[0].m_nGroup, 0x123);
    EXPECT_EQ(oLines[0].m_nColor, CLineColors::White());
    // 0x1ABCDEF is 28036591 in decimal; with flags 1, an E follows the number.
    EXPECT_TRUE(EndsWith(oLines[1].m_strText, " 28036591E(0x1abcdef) :  0xff ")) << oLines[1].m_strText;
    EXPECT_EQ(oLines[1].m_nGroup, 0x1ABCDEF);
    // The counter is checked separately because it may be updated after the line is delivered.
    EXPECT_TRUE(WaitUntil([&] { return m_poDevice->GetReceivedCount() == 2; }));
}

TEST_F(CANDevice, WrongCheckByteShowsRedWithCRCInvalidAndIsCountedAndLogged)
{
    CFileTestDir oDir;
    StartCapturing("127.0.10.16");
    ASSERT_TRUE(m_poDevice->SetWindowSettings(100, 1, true, true, true, oDir.Path("data.dat"), false, false));
    std::string strFrame =
        CGatewayTelegram(0x203, 7, DataPayload(0x10, 0, Bytes("55")).data(), 6).Serialize();
    // XOR with a nonzero value always changes the last byte, so the frame's check byte no longer
    // matches.
    strFrame.back() = static_cast<char>(strFrame.back() ^ 0x5A);
    m_oSim.SendRaw(Connection(), strFrame.data(), strFrame.size());
    ASSERT_TRUE(m_oSink.WaitForCount(1));
    const auto oLine = m_oSink.Lines()[0];
    // The window line carries the CRC invalid suffix in red, and the telegram still counts as
    // received.
    EXPECT_TRUE(EndsWith(oLine.m_strText, "(0x0010) :  0x55 CRC invalid")) << oLine.m_strText;
    EXPECT_EQ(oLine.m_nColor, CLineColors::Red());
    EXPECT_TRUE(WaitUntil([&] { return m_poDevice->GetReceivedCount() == 1; }));
    // Switching logging off before the file is read makes buffered lines reach it.
    m_poDevice->SetWindowSettings(100, 1, false, true, true, oDir.Path("data.dat"), false, false);
    const auto oFileLines = ReadLines(oDir.Path("data.dat"));
    ASSERT_EQ(oFileLines.size(), 1u);
    // The data-file line has no CRC suffix.
    EXPECT_TRUE(EndsWith(oFileLines[0], "(0x0010) :  0x55 ")) << oFileLines[0];
}

TEST_F(CANDevice, EveryNthShowsAndLogsCountsZeroThreeSix)
{
    CFileTestDir oDir;
    StartCapturing("127.0.10.17");
    // Every 3rd telegram is shown and logged: of receive counts 0 to 7, only 0, 3 and 6, which are
    // identifiers 0x200, 0x203 and 0x206.
    ASSERT_TRUE(m_poDevice->SetWindowSettings(100, 3, true, true, true, oDir.Path("data.dat"), false, false));
    const uint32_t nConnection = Connection();
    for (uint8_t n = 0; n < 8; ++n)
    {
        m_oSim.SendIndication(nConnection, 0x203, DataPayload(0x200 + n, 0, std::string(1, char(n))).data(), 6);
    }
    // The test waits for all eight telegrams to be counted, so that a late fourth line could still
    // appear before the lines are checked.
    ASSERT_TRUE(WaitUntil([&] { return m_poDevice->GetReceivedCount() == 8; }));
    const auto oLines = m_oSink.Lines();
    ASSERT_EQ(oLines.size(), 3u);
    EXPECT_EQ(oLines[0].m_nGroup, 0x200);
    EXPECT_EQ(oLines[1].m_nGroup, 0x203);
    EXPECT_EQ(oLines[2].m_nGroup, 0x206);
    m_poDevice->SetWindowSettings(100, 3, false, true, true, oDir.Path("data.dat"), false, false);
    const auto oFileLines = ReadLines(oDir.Path("data.dat"));
    ASSERT_EQ(oFileLines.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // The data file gets the same text as the window lines.
        EXPECT_EQ(oFileLines[i], oLines[i].m_strText);
    }
}

TEST_F(CANDevice, CANopenIndicationsAreBlueLinesNeitherCountedNorLogged)
{
    CFileTestDir oDir;
    StartCapturing("127.0.10.18");
    ASSERT_TRUE(m_poDevice->SetWindowSettings(100, 1, true, true, true, oDir.Path("data.dat"), false, false));
    const std::string strEmergency = Bytes("05 10 81 11 00 00 00 00");
    m_oSim.SendIndication(Connection(), 0x266, strEmergency.data(), strEmergency.size());
    ASSERT_TRUE(m_oSink.WaitForCount(1));
    const auto oLine = m_oSink.Lines()[0];
    // The error code comes from bytes 10 81 taken low byte first: 0x8110, which is 33040; the
    // error register 0x11 shows as 17.
    EXPECT_TRUE(EndsWith(oLine.m_strText, " EMCY Ind: NodeID:05  ErrorCode:33040  ErrorReg:17  ErrorDesc:0"))
        << oLine.m_strText;
    EXPECT_EQ(oLine.m_nColor, CLineColors::Blue());
    // CANopen lines belong to no identifier group, which the value -1 marks.
    EXPECT_EQ(oLine.m_nGroup, -1);
    // CANopen lines do not raise the received count, and none reaches the data file.
    EXPECT_EQ(m_poDevice->GetReceivedCount(), 0u);
    m_poDevice->SetWindowSettings(100, 1, false, true, true, oDir.Path("data.dat"), false, false);
    EXPECT_TRUE(ReadLines(oDir.Path("data.dat")).empty());
}

TEST_F(CANDevice, DroppedConnectionShowsAndLogsTheDisconnectLine)
{
    CFileTestDir oDir;
    StartCapturing("127.0.10.19");
    ASSERT_TRUE(m_poDevice->SetWindowSettings(100, 1, true, false, false, oDir.Path("data.dat"), false, false));
    // Here the gateway side drops the connection, not the device.
    ASSERT_TRUE(m_oSim.CloseConnection(Connection()));
    ASSERT_TRUE(m_oSink.WaitForCount(1));
    const auto oLine = m_oSink.Lines()[0];
    EXPECT_EQ(oLine.m_strText, "Corvex device disconnected.");
    EXPECT_EQ(oLine.m_nGroup, -1);
    // The object stays, unconnected; requests fail with "not connected".
    EXPECT_EQ(m_poDevice->ApplyFilterAndConfig(), 0x30000);
    m_poDevice->SetWindowSettings(100, 1, false, false, false, oDir.Path("data.dat"), false, false);
    // The disconnect line is written to the data file as well as shown.
    EXPECT_EQ(ReadLines(oDir.Path("data.dat")), (std::vector<std::string>{"Corvex device disconnected."}));
}

namespace
{
// A file that refuses every write with ENOSPC.
const char* const FULL_DEVICE = "/dev/full";

class CANDeviceDataFile : public CANDevice
{
protected:
    // Capturing, logging received telegrams into strFile.
    void StartLogging(const char* pszAddress, const std::string& strFile)
    {
        StartCapturing(pszAddress);
        ASSERT_TRUE(m_poDevice->SetWindowSettings(100, 1, true, true, true, strFile, false, false));
    }
    // Puts nCount frames on the bus and waits until the device counted them.
    void Receive(uint32_t nCount)
    {
        // The target is relative to the current count, so repeated calls add up.
        const uint32_t nTarget = m_poDevice->GetReceivedCount() + nCount;
        CCorvexSimCANFrame oFrame;
        oFrame.m_nIdentifier = 0x123;
        oFrame.m_strData = Bytes("01 02 03 04 05 06 07 08");
        for (uint32_t n = 0; n < nCount; ++n)
        {
            ASSERT_EQ(m_oCAN.PutOnBus(oFrame), 1u);
        }
        ASSERT_TRUE(WaitUntil([&] { return m_poDevice->GetReceivedCount() >= nTarget; }));
    }
    // One report naming the file and the system's reason for nError, the
    // WARNING traced, logging off; later telegrams change none of it.
    void ExpectOneReport(const std::string& strFile, int nError)
    {
        // The first report is awaited; the 200 further frames below then show that no second
        // report, trace entry or renewed logging follows.
        ASSERT_TRUE(WaitUntil([&] { return !m_oSink.DataFileErrors().empty(); }));
        EXPECT_FALSE(m_poDevice->IsLogOn());
        const std::string strText = m_oSink.DataFileErrors()[0];
        EXPECT_NE(strText.find("The data file cannot be written"), std::string::npos) << strText;
        EXPECT_NE(strText.find(strFile), std::string::npos) << strText;
        EXPECT_NE(strText.find(std::strerror(nError)), std::string::npos) << strText;
        // The trace entry is worded differently from the report but names the same file and
        // reason.
        const std::string strTrace = "Datendatei " + strFile + " kann nicht geschrieben werden: ";
        EXPECT_EQ(m_oTrace.WaitForText(strTrace + std::strerror(nError)).m_nLevel, CLudTrace::WARNING);
        Receive(200);
        EXPECT_EQ(m_oSink.DataFileErrors().size(), 1u);
        EXPECT_EQ(m_oTrace.CountTexts(strTrace), 1u);
        EXPECT_FALSE(m_poDevice->IsLogOn());
    }

    // m_oTrace collects the trace entries that ExpectOneReport checks.
    CTraceCapture m_oTrace;
};

off_t FileSize(const std::string& strFile)
{
    struct stat oInfo;
    // The result is -1 when stat fails, for example for a missing file.
    return stat(strFile.c_str(), &oInfo) == 0 ? oInfo.st_size : -1;
}

}  // namespace

TEST_F(CANDeviceDataFile, FullDeviceSwitchesLoggingOffAndIsReportedOnce)
{
    // /dev/full opens, but every write to it fails with ENOSPC.
    StartLogging("127.0.46.1", FULL_DEVICE);
    Receive(3);
    ExpectOneReport(FULL_DEVICE, ENOSPC);
}

TEST_F(CANDeviceDataFile, ANameWithALineBreakKeepsItInTheBoxButNotInTheTraceEntry)
{
    CFileTestDir oDir;
    StartCapturing("127.0.46.6");
    // A file that cannot be opened: its directory is missing.
    const std::string strMissing = oDir.Path("no\r\nsuch/data.dat");
    // Opening fails and SetWindowSettings returns false; the error text keeps the line break in
    // the name.
    EXPECT_FALSE(m_poDevice->SetWindowSettings(100, 1, true, true, true, strMissing, false, false));
    EXPECT_EQ(m_poDevice->GetDataFileErrorText(),
              "The data file cannot be opened:\n" + strMissing + "\n" + std::strerror(ENOENT));
    // In the trace entry, the CR LF in the name appears as one space, and a tab follows the
    // reason.
    const std::string strOpenTrace = "Datendatei " + oDir.Path("no such/data.dat") + " kann nicht geoeffnet werden: ";
    EXPECT_EQ(m_oTrace.WaitForText(strOpenTrace + std::strerror(ENOENT) + "\t").m_nLevel, CLudTrace::WARNING);

    // A file that opens but takes no byte: a full device under a name with a line break.
    const std::string strFull = oDir.Path("full\ndevice");
    // The symlink gives /dev/full a name that contains a line break.
    ASSERT_EQ(symlink(FULL_DEVICE, strFull.c_str()), 0);
    ASSERT_TRUE(m_poDevice->SetWindowSettings(100, 1, true, true, true, strFull, false, false));
    Receive(1);
    ASSERT_TRUE(WaitUntil([&] { return !m_oSink.DataFileErrors().empty(); }));
    EXPECT_EQ(m_oSink.DataFileErrors()[0], "The data file cannot be written; logging is switched off:\n" + strFull +
                                               "\n" + std::strerror(ENOSPC));
    // The line break in the name appears as a space in the trace entry.
    const std::string strWriteTrace = "Datendatei " + oDir.Path("full device") + " kann nicht geschrieben werden: ";
    EXPECT_EQ(m_oTrace.WaitForText(strWriteTrace + std::strerror(ENOSPC) + "\t").m_nLevel, CLudTrace::WARNING);
}

TEST_F(CANDeviceDataFile, FileSizeLimitEndsLoggingNotTheProgram)
{
    CFileTestDir oDir;
    const std::string strFile = oDir.Path("data.dat");
    constexpr rlim_t LIMIT = 1000;
    // CFileSizeLimit sets a limit of 1000 bytes; the test expects EFBIG and the test process
    // itself to go on.
    CFileSizeLimit oLimit(LIMIT);
    ASSERT_TRUE(oLimit.IsSet());
    StartLogging("127.0.46.2", strFile);
    // Some 60 bytes a line: the limit lies within the first 20 lines.
    Receive(100);
    // At about 60 bytes a line, 100 lines would be some 6000 bytes, well past the limit.
    ExpectOneReport(strFile, EFBIG);
    // Bytes up to the limit are still written, so the file stops at exactly 1000.
    EXPECT_EQ(FileSize(strFile), static_cast<off_t>(LIMIT));
}

TEST_F(CANDeviceDataFile, SwitchingOffReportsTheLastLinesThatFailed)
{
    StartLogging("127.0.46.3", FULL_DEVICE);
    Receive(1);
    // The buffered line fails at the flush or, at the latest, at the close.
    m_poDevice->SetWindowSettings(100, 1, false, true, true, FULL_DEVICE, false, false);
    // A single telegram fails only when the buffer is written out, and switching logging off
    // forces that.
    ExpectOneReport(FULL_DEVICE, ENOSPC);
}

TEST_F(CANDeviceDataFile, FailureBeforeTheWindowIsAttachedIsShownByIt)
{
    // As in the connection dialog: logging on, capturing, no window yet.
    Start("127.0.46.5");
    ASSERT_TRUE(m_poDevice->SetWindowSettings(100, 1, true, true, true, FULL_DEVICE, false, false));
    ASSERT_EQ(m_poDevice->Connect(), 0);
    ASSERT_EQ(m_poDevice->ApplyFilterAndConfig(), 0);
    Receive(1);
    // Logging must already be off before the window is attached, so the failure happens while no
    // window is set.
    ASSERT_TRUE(WaitUntil([&] { return !m_poDevice->IsLogOn(); }));
    // Attaching the window delivers the report that was kept back.
    m_poDevice->SetWindow(&m_oSink);
    ExpectOneReport(FULL_DEVICE, ENOSPC);
}

TEST_F(CANDeviceDataFile, LinesReachTheFileWhileLoggingGoesOn)
{
    CFileTestDir oDir;
    const std::string strFile = oDir.Path("data.dat");
    StartLogging("127.0.46.4", strFile);
    Receive(1);
    // The line reaches the file while logging stays on; no switch-off is needed to flush it.
    ASSERT_TRUE(WaitUntil([&] { return ReadLines(strFile).size() == 1; }));
    EXPECT_TRUE(EndsWith(ReadLines(strFile)[0], "(0x0123) :  0x01  0x02  0x03  0x04  0x05  0x06  0x07  0x08 "))
        << ReadLines(strFile)[0];
    // The line is written with its newline.
    EXPECT_EQ(CFileTestDir::Read(strFile).back(), '\n');
    EXPECT_TRUE(m_poDevice->IsLogOn());
    EXPECT_TRUE(m_oSink.DataFileErrors().empty());
}


TEST_F(CANDevice, SentTelegramsAreWrittenShownLoggedAndCounted)
{
    CFileTestDir oDir;
    StartCapturing("127.0.10.20");
    ASSERT_TRUE(m_poDevice->SetWindowSettings(100, 2, true, true, false, oDir.Path("data.dat"), false, false));
    const uint8_t aData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int n = 0; n < 3; ++n)
    {
        // A length of 2 sends only the first two bytes.
        ASSERT_EQ(m_poDevice->SendTelegram(0x321, aData, 2, 0), 0);
    }
    // The three-argument call writes all eight bytes, as frame 3 shows.
    EXPECT_EQ(m_poDevice->SendTelegram(0x322, aData, 0), 0);
    ASSERT_TRUE(m_oCAN.WaitForWrittenCount(4, TEST_WAIT_MS));
    const auto oWritten = m_oCAN.GetWrittenFrames();
    EXPECT_EQ(oWritten[0].m_nIdentifier, 0x321u);
    EXPECT_EQ(Hex(oWritten[0].m_strData), "01 02");
    EXPECT_EQ(Hex(oWritten[3].m_strData), "01 02 03 04 05 06 07 08");
    EXPECT_EQ(m_poDevice->GetSentCount(), 4u);
    // Every 2nd: sent counts 0 and 2.
    const auto oLines = m_oSink.Lines();
    // With every 2nd shown, sent counts 0 and 2 appear, which are the first and third sends of
    // 0x321.
    ASSERT_EQ(oLines.size(), 2u);
    EXPECT_TRUE(EndsWith(oLines[0].m_strText, "(0x0321) :  0x01  0x02  - Sended to partner")) << oLines[0].m_strText;
    EXPECT_EQ(oLines[0].m_nGroup, 0x321);
    m_poDevice->SetWindowSettings(100, 2, false, true, false, oDir.Path("data.dat"), false, false);
    const auto oFileLines = ReadLines(oDir.Path("data.dat"));
    ASSERT_EQ(oFileLines.size(), 2u);
    // The data-file line has no "Sended to partner" suffix.
    EXPECT_TRUE(EndsWith(oFileLines[0], "(0x0321) :  0x01  0x02 ")) << oFileLines[0];

    // A failed write shows and logs nothing but counts.
    m_oSim.CloseConnection(Connection());
    ASSERT_TRUE(m_oSink.WaitForCount(3));
    // After the disconnect line, a failed send returns nonzero, still raises the sent count to 5,
    // and adds no line.
    EXPECT_NE(m_poDevice->SendTelegram(0x321, aData, 2, 0), 0);
    EXPECT_EQ(m_poDevice->GetSentCount(), 5u);
    EXPECT_EQ(m_oSink.Count(), 3u);
}

TEST_F(CANDevice, PerSecondValueFollowsTheTraffic)
{
    StartCapturing("127.0.10.21");
    // Before any traffic, the per-second value is 0.
    EXPECT_EQ(m_poDevice->GetRatePerSecond(), 0u);
    CCorvexSimCANTraffic oTraffic;
    // The simulator sends 2000 telegrams a second.
    oTraffic.m_nRate = 2000;
    ASSERT_TRUE(m_oCAN.StartTraffic(oTraffic));
    // The first interval ends at the first indication after one second.
    EXPECT_TRUE(WaitUntil([&] { return m_poDevice->GetRatePerSecond() > 0; }));
    // Without telegrams the title's rate falls to 0 after a second; the
    // per-second value waits for the next indication.
    m_oCAN.StopTraffic();
    EXPECT_TRUE(WaitUntil([&] { return m_poDevice->GetCurrentRate() == 0; }));
    // The per-second value keeps its last value until the next indication.
    EXPECT_GT(m_poDevice->GetRatePerSecond(), 0u);
}

TEST_F(CANDevice, NoLineReachesADetachedWindowAndDestructionWithTrafficIsClean)
{
    StartCapturing("127.0.10.22");
    CCorvexSimCANTraffic oTraffic;
    // A rate of 0 means as fast as the client reads, with a CANopen indication every 50th
    // telegram.
    oTraffic.m_nRate = 0;  // as fast as the client reads
    oTraffic.m_nCANopenEvery = 50;
    ASSERT_TRUE(m_oCAN.StartTraffic(oTraffic));
    ASSERT_TRUE(m_oSink.WaitForCount(1000));
    m_poDevice->ClearWindow();
    // The count is taken after ClearWindow; 1000 more received telegrams must then add no line.
    const size_t nAtDetach = m_oSink.Count();
    const uint32_t nReceived = m_poDevice->GetReceivedCount();
    ASSERT_TRUE(WaitUntil([&] { return m_poDevice->GetReceivedCount() > nReceived + 1000; }));
    EXPECT_EQ(m_oSink.Count(), nAtDetach);
    // Attached again, lines flow again; then the object goes while they do.
    m_poDevice->SetWindow(&m_oSink);
    ASSERT_TRUE(m_oSink.WaitForCount(nAtDetach + 1000));
    // The device is destroyed while traffic flows, and the sink count taken right after must not
    // grow.
    m_poDevice.reset();
    const size_t nAtEnd = m_oSink.Count();
    m_oCAN.StopTraffic();
    // Equality shows that no line arrived after destruction.
    EXPECT_EQ(m_oSink.Count(), nAtEnd);
}
