// CAN script functions against the stand-in gateway over loopback: opening
// with and without monitoring, the queue of received frames and its getter,
// every setting and command, closing and restarting.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "corvexclientcan.h"
#include "luacallbacknames.h"
#include "scripttestfixture.h"

using namespace ScriptTest;
using CANTest::Bytes;
using CANTest::Hex;

namespace
{
using CANScript = CScriptGateway;

// Builds a simulated bus frame; Bytes turns spaced text into data bytes, so "02 03" is read back
// as {2, 3} and "" gives an empty frame.
CCorvexSimCANFrame Frame(uint32_t nIdentifier, const char* pszData, uint8_t nFlags = 0)
{
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = nIdentifier;
    oFrame.m_strData = Bytes(pszData);
    oFrame.m_nFlags = nFlags;
    return oFrame;
}

// After a request's answer the client has handled every indication the
// gateway sent before it.
void Sync(CScriptState& oState)
{
    // The parentheses cut LS_CANReadDigital's results to the first, the return code, so only "0"
    // is compared and the digital values are not.
    EXPECT_EQ(oState.Run("return (LS_CANReadDigital(h))"), "0");
}
}  // namespace

TEST_F(CANScript, FramesQueueWhileMonitoringAndComeOutInArrivalOrder)
{
    StartGateway("127.0.12.50");
    ASSERT_EQ(Open(false, true), "0");
    const int32_t h = Handle();
    ASSERT_GT(h, 0);
    // No frame yet, and the queue does not exist.
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(h, 0)"), "-10, 0, 0, {}, 0, 0, 0");
    // -1 means no queue; once frames have been queued and all taken, the count is 0 instead.
    EXPECT_EQ(GetCANMessageList().GetMessageCount(h), -1);

    // PutOnBus returns 1 for all three frames together and 0 without monitoring, so it does not
    // count frames. Flags 1 of the second frame come back in the fifth result.
    EXPECT_EQ(m_oCAN.PutOnBus({Frame(0x100, "01"), Frame(0x1ABCDEF0, "02 03", 1), Frame(0x102, "")}), 1u);
    // Frames are queued asynchronously, so the count is polled until all three are in.
    ASSERT_TRUE(WaitUntil([&] { return GetCANMessageList().GetMessageCount(h) == 3; }));
    // Results: frames still queued after this one (2, then 1, then 0), identifier 0x100 = 256,
    // length, data, flags and the two time fields, 0 while no time stamps come.
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(h, 0)"), "2, 256, 1, {1}, 0, 0, 0");
    // 0x1ABCDEF0 reads as 448585456.
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(h, 0)"), "1, 448585456, 2, {2, 3}, 1, 0, 0");
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(h, 0)"), "0, 258, 0, {}, 0, 0, 0");
    // Nothing left: the wait runs out.
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(h, 100)"), "-10, 0, 0, {}, 0, 0, 0");
    EXPECT_EQ(GetCANMessageList().GetMessageCount(h), 0);
}

TEST_F(CANScript, FramesCarryTheGatewaysTimeStamp)
{
    StartGateway("127.0.12.51");
    ASSERT_EQ(Open(true, true), "0");
    // Rate 250000, mode 0; with these flags the frame below, put on the bus with flags 0, comes
    // back with flags 4 and a time stamp.
    EXPECT_EQ(m_oState.Run("return LS_CANSetGlobals(h, 250000, 0, false, false, true)"), "0");
    // The gateway's clock runs on from the set value, so the seconds are checked within ten
    // minutes rather than exactly; 0xAA comes back as 170.
    m_oCAN.SetClock(1700000000, 5);
    EXPECT_EQ(m_oCAN.PutOnBus(Frame(0x7, "AA")), 1u);
    EXPECT_EQ(m_oState.Run("local rc, id, n, d, f, s, us = LS_CANGetMessage(h, 20000); "
                           "return rc, id, n, d, f, s >= 1700000000 and s < 1700000600"),
              "0, 7, 1, {170}, 4, true");
}

TEST_F(CANScript, GetMessageWaitsForTheNextFrame)
{
    StartGateway("127.0.12.52");
    ASSERT_EQ(Open(false, true), "0");
    // The frame is put on the bus from another thread while the script blocks in its 20000 ms
    // wait; 0x42 is 66.
    std::thread oBus([this] { m_oCAN.PutOnBus(Frame(0x42, "01 02")); });
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(h, 20000)"), "0, 66, 2, {1, 2}, 0, 0, 0");
    oBus.join();
}

TEST_F(CANScript, WithoutMonitorNothingIsQueued)
{
    StartGateway("127.0.12.53");
    ASSERT_EQ(Open(false, false), "0");
    // Without monitoring PutOnBus returns 0, the gateway's monitor flag stays off and no queue is
    // made.
    EXPECT_EQ(m_oCAN.PutOnBus(Frame(0x42, "01")), 0u);
    EXPECT_FALSE(m_oCAN.GetMonitor());
    EXPECT_EQ(GetCANMessageList().GetMessageCount(Handle()), -1);
}

TEST_F(CANScript, EmptyCallbackNameStopsTheQueueing)
{
    StartGateway("127.0.12.54");
    ASSERT_EQ(Open(false, true), "0");
    const int32_t h = Handle();
    m_oCAN.PutOnBus(Frame(0x1, "01"));
    Sync(m_oState);
    EXPECT_EQ(GetCANMessageList().GetMessageCount(h), 1);
    // The empty name returns 0 and stops queueing: the second frame leaves the count at 1.
    EXPECT_EQ(m_oState.Run("return LS_CANSetCallback(h, '')"), "0");
    m_oCAN.PutOnBus(Frame(0x2, "02"));
    Sync(m_oState);
    EXPECT_EQ(GetCANMessageList().GetMessageCount(h), 1);
    // An empty name installs the queue path again only through a name or a new open.
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(h, 0)"), "0, 1, 1, {1}, 0, 0, 0");
}

TEST_F(CANScript, CallbackNameOfAnUnknownHandleIsKept)
{
    // The handle was never opened, so the call returns 9437184, yet the name is stored under it in
    // slot 0; an empty name erases the entry with the same return code.
    EXPECT_EQ(m_oState.Run("return LS_CANSetCallback(0x7FFFFFF1, 'OnFrame')"), "9437184");
    const auto poNames = GetCANCallbackNames().Find(0x7FFFFFF1);
    ASSERT_NE(poNames, nullptr);
    EXPECT_EQ(*poNames->m_apoNames[0], "OnFrame");
    EXPECT_EQ(m_oState.Run("return LS_CANSetCallback(0x7FFFFFF1, '')"), "9437184");
    EXPECT_EQ(GetCANCallbackNames().Find(0x7FFFFFF1), nullptr);
}

TEST_F(CANScript, SettingsReachTheGatewayAndComeBack)
{
    StartGateway("127.0.12.55");
    ASSERT_EQ(Open(true, true), "0");
    // Mode goes as its low 8 bits.
    EXPECT_EQ(m_oState.Run("return LS_CANSetGlobals(h, 500000, 0x102, true, false, true)"), "0");
    CCorvexSimCANGlobals oGlobals = m_oCAN.GetGlobals();
    EXPECT_EQ(oGlobals.m_nBaudrate, 500000u);
    EXPECT_EQ(oGlobals.m_nMode, 2);
    // Return code, rate, masked mode and the three flags as they were set.
    EXPECT_EQ(m_oState.Run("return LS_CANGetGlobals(h)"), "0, 500000, 2, true, false, true");
    // A user-defined rate written in hex.
    EXPECT_EQ(m_oState.Run("return LS_CANSetGlobals(h, 0x01C0FFEE, 0, false, true, false)"), "0");
    EXPECT_EQ(m_oCAN.GetGlobals().m_nBaudrate, 0x01C0FFEEu);

    // Values up to 0xFFFFFFFF go unchanged; the second entry lands at GetFilters()[0][1], and
    // 0x1FFFFFFF reads back as 536870911.
    EXPECT_EQ(m_oState.Run("return LS_CANSetFilter(h, {0x1FFFFFFF, 0xFFFFFFFF, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "
                           "14, 0, 0x1FFFFFFF})"),
              "0");
    EXPECT_EQ(m_oCAN.GetFilters()[0][1], 0xFFFFFFFFu);
    EXPECT_EQ(m_oState.Run("local rc, t = LS_CANGetFilter(h); return rc, #t, t[1], t[2], t[16]"),
              "0, 16, 536870911, 4294967295, 536870911");

    EXPECT_EQ(m_oState.Run("return LS_CANSetTime(h, 1700000000, 999999)"), "0");
    EXPECT_TRUE(m_oCAN.IsClockSet());

    m_oSim.SetDigitalInputs(0xFFFFFFFE);
    EXPECT_EQ(m_oState.Run("return LS_CANWriteDigital(h, 0x80000001)"), "0");
    // Return code, the gateway's inputs 0xFFFFFFFE = 4294967294, and the outputs just written,
    // 0x80000001 = 2147483649.
    EXPECT_EQ(m_oState.Run("return LS_CANReadDigital(h)"), "0, 4294967294, 2147483649");

    EXPECT_EQ(m_oState.Run("return LS_CANStartAlive(h, 4)"), "0");
    // The gateway must have received an alive message before its recorded period is checked.
    EXPECT_TRUE(m_oCAN.WaitForAliveCount(1, WAIT_MS));
    EXPECT_EQ(m_oCAN.GetAliveTime(), 4u);
    EXPECT_EQ(m_oState.Run("return LS_CANStartAlive(h, 0)"), "0");
    EXPECT_EQ(m_oState.Run("return LS_CANGetConnectState(h)"), "3");

    CCorvexSimDeviceInfo oInfo;
    oInfo.m_nSWVersion = 0x00020103;
    oInfo.m_nHWVersion = 7;
    oInfo.m_nDeviceID = 0xFE;
    oInfo.m_nSWDerivateID = 3;
    m_oSim.SetDeviceInfo(oInfo);
    // 0x00020103 comes back as 131331 and device ID 0xFE as -2, its value read as a signed byte.
    EXPECT_EQ(m_oState.Run("return LS_DeviceInfo(h)"),
              "0, 131331, 7, {1, 0, 0, 0}, {2, 0, 0, 0, 0, 1}, -2, 3");
}

TEST_F(CANScript, WritesSendTheBytesTheCountAllows)
{
    StartGateway("127.0.12.56");
    ASSERT_EQ(Open(true, true), "0");
    m_oOutput.Take();
    const std::string strHandle = std::to_string(Handle());
    // Count 3 with four table entries prints a table error and the handle, sends three bytes and
    // still returns 0.
    EXPECT_EQ(m_oState.Run("return LS_CANWrite(h, 0x123, 3, {1, 2, 3, 4})"), "0");
    EXPECT_EQ(m_oOutput.Take(), "Table Error: Table to long\nLS_CANWrite: Handle" + strHandle + "\n");
    EXPECT_EQ(m_oState.Run("return LS_CANWrite(h, 0x124, 0, nil)"), "0");
    // Bytes the table leaves out are 0.
    EXPECT_EQ(m_oState.Run("return LS_CANWrite(h, 0x18FFFFFF, 4, {[2] = 9}, 1)"), "0");
    ASSERT_TRUE(m_oCAN.WaitForWrittenCount(3, WAIT_MS));
    const auto oWritten = m_oCAN.GetWrittenFrames();
    EXPECT_EQ(Hex(oWritten[0].m_strData), "01 02 03");
    EXPECT_EQ(oWritten[1].m_strData.size(), 0u);
    EXPECT_EQ(Hex(oWritten[2].m_strData), "00 09 00 00");
    EXPECT_EQ(oWritten[2].m_nFlags, 1);
    m_oOutput.Take();

    m_oCAN.SetClock(1800000000, 123456);
    // LS_CANWriteEx also returns the gateway's time, checked within ten minutes of the clock just
    // set.
    EXPECT_EQ(m_oState.Run("local rc, s, us = LS_CANWriteEx(h, 0x7FF, 2, {0xAB, 0xCD}, 0); "
                           "return rc, s >= 1800000000 and s < 1800000600"),
              "0, true");
    EXPECT_EQ(m_oOutput.Take(), "LS_CANWriteEx: Anfang\nLS_CANWriteEx: Ende\n");
    ASSERT_TRUE(m_oCAN.WaitForWrittenCount(4, WAIT_MS));
    EXPECT_EQ(Hex(m_oCAN.GetWrittenFrames()[3].m_strData), "AB CD");
}

TEST_F(CANScript, CloseRemovesTheHandleAndKeepsItsQueue)
{
    StartGateway("127.0.12.57");
    ASSERT_EQ(Open(false, true), "0");
    const int32_t h = Handle();
    m_oCAN.PutOnBus(Frame(0x9, "09"));
    Sync(m_oState);
    EXPECT_EQ(m_oState.Run("return LS_CANCloseDevice(h)"), "0");
    EXPECT_EQ(m_oSim.GetDevice().GetCloseCount(), 1u);
    EXPECT_EQ(FindDevice(h), nullptr);
    // After the close the handle is unknown: both calls return 9437184, the code an unopened
    // handle gets.
    EXPECT_EQ(m_oState.Run("return LS_CANGetConnectState(h)"), "9437184");
    EXPECT_EQ(m_oState.Run("return LS_CANCloseDevice(h)"), "9437184");
    // The queue outlives the handle: the frame put before the close is still returned, with none
    // left.
    EXPECT_EQ(m_oState.Run("return LS_CANGetMessage(h, 0)"), "0, 9, 1, {9}, 0, 0, 0");
}

TEST_F(CANScript, CloseRefusesTheDesktopProgramsOwnHandle)
{
    StartGateway("127.0.12.58");
    CCorvexClientCAN oOwnClient(WAIT_MS);
    ASSERT_EQ(oOwnClient.Connect(m_strAddress, CAN_PORT), 0);
    CDeviceEntry oEntry;
    oEntry.m_poClient = &oOwnClient;
    oEntry.m_nDeviceType = CCorvexClient::DEVICE_CAN;
    int32_t nHandle = -1;
    // The client is registered from C++, not by a script open; AddDevice writes the new handle
    // into nHandle.
    AddDevice(nHandle, &oEntry);
    const std::string strHandle = std::to_string(nHandle);
    // Its CAN commands work; installing a callback or closing does not.
    EXPECT_EQ(m_oState.Run("return LS_CANGetConnectState(" + strHandle + ")"), "3");
    // Refused with 9502720, a different code from the unknown handle's 9437184.
    EXPECT_EQ(m_oState.Run("return LS_CANSetCallback(" + strHandle + ", 'f')"), "9502720");
    EXPECT_EQ(m_oState.Run("return LS_CANCloseDevice(" + strHandle + ")"), "9502720");
    EXPECT_EQ(FindDevice(nHandle), &oEntry);
    // The entry stays registered, so the test closes it itself and erases any callback names kept
    // for it.
    EXPECT_EQ(CloseDevice(nHandle), 0);
    GetCANCallbackNames().Erase(nHandle);
}

TEST_F(CANScript, RestartAndErrorTexts)
{
    StartGateway("127.0.12.59");
    // Restarts by address with a 20000 ms wait; the gateway then counts one restart and has no
    // connection left.
    EXPECT_EQ(m_oState.Run("return LS_CANRestartDevice('127.0.12.59', 20000)"), "0");
    EXPECT_EQ(m_oSim.GetDevice().GetRestartCount(), 1u);
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, WAIT_MS));
    EXPECT_EQ(m_oState.Run("return LS_CANErrorMessage(0x40000)"), "\"TCP/IP timeout occured\"");
}
