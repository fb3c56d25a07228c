// CANopen script functions against the stand-in gateway over loopback: the
// mode that installs the callbacks, the five queues and their getters, the
// named functions per handle, and the master's commands and SDO transfers.
#include <gtest/gtest.h>

#include <string>

#include "luacallbacknames.h"
#include "scripttestfixture.h"

using namespace ScriptTest;
using CANTest::Bytes;
using CANTest::Hex;

namespace
{
using CANopenScript = CScriptGateway;

// The five description bytes of the EMCY indications, returned by the getter as {1, 2, 3, 4, 5}.
const uint8_t kDescription[5] = {1, 2, 3, 4, 5};

// After a request's answer the client has handled every indication the
// gateway sent before it.
void Sync(CScriptState& oState)
{
    // The parentheses keep only LS_CANopenGetConfig's return code, so the mode it also returns is
    // not compared.
    EXPECT_EQ(oState.Run("return (LS_CANopenGetConfig(h))"), "0");
}
}  // namespace

TEST_F(CANopenScript, ModeOneInstallsTheQueuesAndTheGettersCountThem)
{
    StartGateway("127.0.12.90");
    // Confirm data on, monitoring off; no CANopen queue exists until mode 1 is set.
    ASSERT_EQ(Open(true, false), "0");
    m_oOutput.Take();
    // Never queued: -2.
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetSYNC(h, 0)"), "-2, 0, 0, 0");
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetConfig(h, 1)"), "0");
    // LS_CANopenSetConfig prints these two lines for each call.
    EXPECT_EQ(m_oOutput.Take(), "LS_CANopenSetConfig: Anfang\nLS_CANopenSetConfig: Ende\n");
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetConfig(h)"), "0, 1");
    CCorvexSimCANopen& oCANopen = m_oCAN.GetCANopen();
    oCANopen.SendSYNCIndication(0x11);
    // 0x11 comes back as 17; the 20000 ms wait ends as soon as the SYNC is queued.
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetSYNC(h, 20000)"), "0, 17, 0, 0");
    // Had one, none now: -1.
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetSYNC(h, 0)"), "-1, 0, 0, 0");

    oCANopen.SendPDOIndication(3, 1, Bytes("0A 0B"));
    oCANopen.SendPDOIndication(4, 2, Bytes("0C"));
    oCANopen.SendEMCYIndication(5, 0x8110, 0x11, kDescription);
    // The three indications are read only with a zero wait below, so Sync makes sure they are
    // queued first.
    Sync(m_oState);
    // The first result counts the PDOs still queued after this one, 1 and then 0; the 3, the 1 and
    // the data come back as sent.
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetPDO(h, 0)"), "1, 3, 1, {10, 11}, 0, 0");
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetPDO(h, 0)"), "0, 4, 2, {12}, 0, 0");
    // GUARD counts GUARD records only.
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetGUARD(h, 0)"), "-2, 0, 0, 0, 0");
    // 0x7F comes back as 127; the EMCY sent earlier still waits in its own queue.
    oCANopen.SendGUARDIndication(6, 0x7F);
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetGUARD(h, 20000)"), "0, 6, 127, 0, 0");
    // 0x8110 is 33040 and 0x11 is 17.
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetEMCY(h, 0)"), "0, 5, 33040, 17, {1, 2, 3, 4, 5}, 0, 0");

    // Undefined messages carry the gateway's time stamp.
    CCorvexSimCANGlobals oGlobals = m_oCAN.GetGlobals();
    oGlobals.m_bTimestampOn = true;
    // The time stamp setting is changed on the gateway directly, not through a script.
    m_oCAN.SetGlobals(oGlobals);
    m_oCAN.SetClock(1700000000, 42);
    CCorvexSimCANFrame oFrame;
    oFrame.m_nIdentifier = 0x185;
    oFrame.m_strData = Bytes("01 02 03");
    m_oCAN.SendUndefinedIndication(oFrame);
    // 0x185 is 389; the next two results, 133 and 1, equal its low byte and 389 >> 8. The seconds
    // are checked within ten minutes of the clock just set.
    EXPECT_EQ(m_oState.Run("local n, id, node, fc, d, s, us = LS_CANopenGetUndefined(h, 20000); "
                           "return n, id, node, fc, d, s >= 1700000000 and s < 1700000600"),
              "0, 389, 133, 1, {1, 2, 3}, true");
}

TEST_F(CANopenScript, OtherModesInstallNothing)
{
    StartGateway("127.0.12.91");
    ASSERT_EQ(Open(true, false), "0");
    const int32_t h = Handle();
    // Mode 2 returns 0 too, but a SYNC sent afterwards finds no queue for the handle.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetConfig(h, 2)"), "0");
    m_oCAN.GetCANopen().SendSYNCIndication(1);
    Sync(m_oState);
    EXPECT_EQ(GetCANopenSYNCMessageList().GetMessageCount(h), -1);
}

TEST_F(CANopenScript, EmptyNameRemovesTheCallbacksAndModeOneBringsTheQueuesBack)
{
    StartGateway("127.0.12.92");
    ASSERT_EQ(Open(true, false), "0");
    const int32_t h = Handle();
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetConfig(h, 1)"), "0");
    // One empty name among the four removes the handle's whole entry, not just the third name, and
    // with it the queueing until mode 1 is set again.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetCallbacks(h, 'a', 'b', '', 'd')"), "0");
    EXPECT_EQ(GetCANopenCallbackNames().Find(h), nullptr);
    m_oCAN.GetCANopen().SendSYNCIndication(1);
    Sync(m_oState);
    EXPECT_EQ(GetCANopenSYNCMessageList().GetMessageCount(h), -1);
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetConfig(h, 1)"), "0");
    m_oCAN.GetCANopen().SendSYNCIndication(2);
    EXPECT_EQ(m_oState.Run("return LS_CANopenGetSYNC(h, 20000)"), "0, 2, 0, 0");
}

TEST_F(CANopenScript, FiveNamesServeGuardAndUndefinedWithTheFifth)
{
    // The handle is unknown, so the call returns 9437184, yet all five names are stored.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetCallbacks(0x7FFFFFF2, 'p', 's', 'e', 'g', 'u')"), "9437184");
    auto poNames = GetCANopenCallbackNames().Find(0x7FFFFFF2);
    ASSERT_NE(poNames, nullptr);
    EXPECT_EQ(*poNames->m_apoNames[3], "g");
    EXPECT_EQ(*poNames->m_apoNames[4], "u");
    // With four names the fifth slot takes the fourth, 'g', so guard and undefined messages share
    // one function.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetCallbacks(0x7FFFFFF2, 'p', 's', 'e', 'g')"), "9437184");
    poNames = GetCANopenCallbackNames().Find(0x7FFFFFF2);
    ASSERT_NE(poNames, nullptr);
    EXPECT_EQ(*poNames->m_apoNames[0], "p");
    EXPECT_EQ(*poNames->m_apoNames[3], "g");
    EXPECT_EQ(*poNames->m_apoNames[4], "g");
    // Erases the names so they do not outlive the test.
    GetCANopenCallbackNames().Erase(0x7FFFFFF2);
}

TEST_F(CANopenScript, MasterCommandsAndTransfers)
{
    StartGateway("127.0.12.93");
    ASSERT_EQ(Open(true, false), "0");
    CCorvexSimCANopen& oCANopen = m_oCAN.GetCANopen();
    // While the mode is off the master refuses with 0x2FE.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDORead(h, 1, 0x1000, 0, 100)"), "766, 0, 0");
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetConfig(h, 1)"), "0");

    // Each command is checked on the gateway's side: SYNC period 1000, an NMT of type 0x80, one
    // SYNC, and a TIME whose second value, 3600000, is recorded as milliseconds.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetSYNCMode(h, 1000)"), "0");
    EXPECT_EQ(oCANopen.GetSYNCPeriod(), 1000);
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendNMT(h, 7, 0x80)"), "0");
    ASSERT_EQ(oCANopen.GetNMTs().size(), 1u);
    EXPECT_EQ(oCANopen.GetNMTs()[0].m_nType, 0x80);
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSYNC(h)"), "0");
    EXPECT_EQ(oCANopen.GetSYNCCount(), 1u);
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendTIME(h, 10000, 3600000)"), "0");
    ASSERT_EQ(oCANopen.GetTIMEs().size(), 1u);
    EXPECT_EQ(oCANopen.GetTIMEs()[0].m_nMs, 3600000u);

    m_oOutput.Take();
    // Count 3 with five table entries prints the table error twice, sends 01 02 03 and still
    // returns 0.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendPDO(h, 2, 1, 3, {1, 2, 3, 4, 5})"), "0");
    EXPECT_EQ(m_oOutput.Take(), "Table Error: Table to long\nTable Error: Table to long\n");
    ASSERT_EQ(oCANopen.GetPDOs().size(), 1u);
    EXPECT_EQ(Hex(oCANopen.GetPDOs()[0].m_strData), "01 02 03");

    // SDO results: return code, then 67 and the value read; 401 is what the gateway holds under
    // 0x1000 subindex 0.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDORead(h, 1, 0x1000, 0, 100)"), "0, 67, 401");
    // The written value, 0xDEADBEEF = 3735928559, is echoed with 96 and read back unchanged, so
    // the gateway keeps it.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDOWrite(h, 1, 0x23, 0x2000, 1, 100, 0xDEADBEEF)"), "0, 96, 3735928559");
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDORead(h, 1, 0x2000, 1, 100)"), "0, 67, 3735928559");
    // A block write of 4 bytes answers 96 and the length; the block read returns the same bytes
    // with 193.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDOWriteBlock(h, 1, 0x2001, 0, 100, 4, {9, 8, 7, 6})"), "0, 96, 4");
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDOReadBlock(h, 1, 0x2001, 0, 100, 4)"), "0, 193, 4, {9, 8, 7, 6}");
    // Only as many as asked for.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDOReadBlock(h, 1, 0x1008, 0, 100, 6)"),
              "0, 193, 6, {67, 111, 114, 118, 101, 120}");
    // An object that does not exist: the gateway's answer, nothing else.
    EXPECT_EQ(m_oState.Run("return LS_CANopenSendSDOReadBlock(h, 1, 0x3000, 0, 100, 4)"), "765, 0, 0, {}");
}

TEST_F(CANopenScript, CloseDeviceQueuesNothingThatArrivesWhileItWaitsForTheAnswerToClose)
{
    StartGateway("127.0.12.95");
    ASSERT_EQ(Open(true, true), "0");
    const int32_t h = Handle();
    EXPECT_EQ(m_oState.Run("return LS_CANopenSetConfig(h, 1)"), "0");
    // The gateway sends a message of every kind between CLOSE and its answer.
    CCorvexSimCANopen& oCANopen = m_oCAN.GetCANopen();
    // The handler runs when the gateway receives CLOSE and sends each indication on the closing
    // request's own connection before the reply.
    m_oSim.SetHandler(m_oSim.GetCommandWord(CCorvexSimDevice::BASE_CLOSE),
                      [&](const CCorvexSimRequest& oRequest, CCorvexSimReply&) {
                          CCorvexSimCANFrame oFrame;
                          oFrame.m_nIdentifier = 0x185;
                          oFrame.m_strData = Bytes("01 02");
                          m_oCAN.PutOnBus(oFrame, oRequest.m_nConnection);
                          oCANopen.SendSYNCIndication(1, oRequest.m_nConnection);
                          oCANopen.SendPDOIndication(3, 1, Bytes("0A"), oRequest.m_nConnection);
                          oCANopen.SendEMCYIndication(5, 0x8110, 0x11, kDescription, oRequest.m_nConnection);
                          oCANopen.SendGUARDIndication(6, 0x7F, oRequest.m_nConnection);
                          m_oCAN.SendUndefinedIndication(oFrame, oRequest.m_nConnection);
                      });
    // The close still succeeds and the handle is gone.
    EXPECT_EQ(m_oState.Run("return LS_CANCloseDevice(h)"), "0");
    EXPECT_EQ(FindDevice(h), nullptr);
    // The handle never had a queue (-1), so nothing reached its callbacks.
    struct Case
    {
        const char* pszKind;
        int32_t nCount;
    };
    const Case kCases[] = {
        {"CAN", GetCANMessageList().GetMessageCount(h)},
        {"SYNC", GetCANopenSYNCMessageList().GetMessageCount(h)},
        {"PDO", GetCANopenPDOMessageList().GetMessageCount(h)},
        {"EMCY", GetCANopenEMCYMessageList().GetMessageCount(h)},
        {"GUARD", GetCANopenGUARDMessageList().GetMessageCount(h)},
        {"undefined", GetCANopenUndefinedMessageList().GetMessageCount(h)},
    };
    for (const Case& c : kCases)
    {
        // The kind goes into the failure text so that a failing case names its queue.
        EXPECT_EQ(c.nCount, -1) << c.pszKind;
    }
}
