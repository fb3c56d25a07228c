// Stand-in gateway: the common commands answered byte by byte over a real
// socket, the handler table, and the request log.
#include <gtest/gtest.h>

#include "corvexsim.h"
#include "corvexsimtestclient.h"

using namespace corvexsimtest;

namespace
{
const char kAddress[] = "127.0.0.100";

class CorvexSimCommands : public CSimFixture
{
protected:
    // Every test starts with the gateway running on kAddress.
    void SetUp() override { Start(kAddress); }
};

// The values are chosen so the INFO reply shows each field in place. SW 0x00010203 goes out as 03
// 02 01 00 and HW 0x401 as 01 04 00 00. Then come the serial and MAC bytes as given, device ID 02
// and derivate 07.
CCorvexSimDeviceInfo SampleInfo()
{
    CCorvexSimDeviceInfo oInfo;
    oInfo.m_nSWVersion = 0x00010203;
    oInfo.m_nHWVersion = 0x00000401;
    const uint8_t acSerial[4] = {0x11, 0x22, 0x33, 0x44};
    const uint8_t acMAC[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    std::copy(acSerial, acSerial + 4, oInfo.m_acSerial);
    std::copy(acMAC, acMAC + 6, oInfo.m_acMAC);
    oInfo.m_nDeviceID = 2;
    oInfo.m_nSWDerivateID = 7;
    return oInfo;
}
}  // namespace

TEST_F(CorvexSimCommands, CommonCommandsAnswerByteByByte)
{
    m_oSim.SetDeviceInfo(SampleInfo());
    m_oSim.SetStatusText("Ready");
    m_oSim.SetDigitalInputs(0xA5A50F0F);
    // In order: each step may rely on the state the ones before left.
    struct Case
    {
        const char* pszName;
        const char* pszRequest;
        const char* pszReply;
    };
    // The requests are complete telegrams with their check bytes. The check byte is the XOR of the
    // bytes after the length: for the OPEN reply, 01^82^01^00^00 = 82. WRITE DIGITAL sets the
    // outputs from 78 56 34 12. READ DIGITAL returns the inputs, then those outputs, least
    // significant byte first. The 2-byte write and the unknown command get FF.
    const Case kCases[] = {
        {"OPEN", "05 00 01 02 01 00 02", "06 00 01 82 01 00 00 82"},
        {"CLOSE", "05 00 02 02 02 00 02", "06 00 02 82 02 00 00 82"},
        {"restart", "05 00 0C 02 03 00 0D", "06 00 0C 82 03 00 00 8D"},
        {"INFO", "05 00 09 02 04 00 0F",
         "1A 00 09 82 04 00 00 03 02 01 00 01 04 00 00 11 22 33 44 02 00 5E 10 20 30 02 07 97"},
        {"STATUS", "05 00 0A 02 05 00 0D", "0B 00 0A 82 05 00 00 52 65 61 64 79 C6"},
        {"WRITE DIGITAL", "09 00 41 02 06 00 78 56 34 12 4D", "06 00 41 82 06 00 00 C5"},
        {"READ DIGITAL", "05 00 40 02 07 00 45", "0E 00 40 82 07 00 00 0F 0F A5 A5 78 56 34 12 CD"},
        {"WRITE DIGITAL too short", "07 00 41 02 08 00 01 02 48", "06 00 41 82 08 00 FF 34"},
        {"unknown command", "05 00 77 02 09 00 7C", "06 00 77 82 09 00 FF 03"},
    };
    for (const Case& oCase : kCases)
    {
        SCOPED_TRACE(oCase.pszName);
        const std::string strRequest = Bytes(oCase.pszRequest);
        // The request literal itself must check out, so any failure lies in the reply.
        ASSERT_TRUE(CGatewayTelegram(strRequest.data(), strRequest.size()).CheckOK());
        EXPECT_EQ(Hex(Ask(strRequest)), Hex(Bytes(oCase.pszReply)));
    }
    EXPECT_EQ(m_oSim.GetDigitalOutputs(), 0x12345678u);  // the short write changed nothing
    // OPEN, CLOSE and restart each ran exactly once, through the cases above.
    EXPECT_EQ(m_oSim.GetDevice().GetOpenCount(), 1u);
    EXPECT_EQ(m_oSim.GetDevice().GetCloseCount(), 1u);
    EXPECT_EQ(m_oSim.GetDevice().GetRestartCount(), 1u);
}

TEST_F(CorvexSimCommands, InfoRecordDefaultsToDeviceTypeAsDeviceId)
{
    const std::string strReply = Ask(Telegram(0x0209, 2));
    // 7 framing bytes (length, command, number, check) and 21 payload bytes: the return byte, 4
    // SW, 4 HW, 4 serial, 6 MAC, the device ID and the derivate.
    ASSERT_EQ(strReply.size(), 7u + 21u);
    CGatewayTelegram oReply(strReply.data(), strReply.size());
    ASSERT_TRUE(oReply.IsValid());
    EXPECT_TRUE(oReply.CheckOK());
    EXPECT_EQ(oReply.GetPayload()[0], '\0');
    // Index 1 + 18 skips the return byte and the SW, HW, serial and MAC bytes. It lands on the
    // device ID, which is 2 like the high byte of command 0x0209.
    EXPECT_EQ(static_cast<uint8_t>(oReply.GetPayload()[1 + 18]), 2u);
}

TEST(CorvexSimDeviceType, CommandWordsFollowTheDeviceType)
{
    // Type 7 puts 0x07 in the high byte of every common command word.
    CCorvexSim oSim(7);
    EXPECT_EQ(oSim.GetCommandWord(CCorvexSimDevice::BASE_OPEN), 0x0701);
    // The type is masked with 0x7F: 0x85 & 0x7F = 0x05, giving 0x0509.
    EXPECT_EQ(CCorvexSimDevice::CommandWord(0x85, CCorvexSimDevice::BASE_INFO), 0x0509);  // AND 0x7F
    ASSERT_EQ(oSim.Start("127.0.0.100", 0), 0);
    CTestClient oClient;
    ASSERT_TRUE(oClient.Connect("127.0.0.100", oSim.GetPort()));
    ASSERT_TRUE(oClient.Send(Telegram(0x0701, 1)));
    // The check byte is 01^87^01^00^00 = 87.
    EXPECT_EQ(Hex(oClient.ReadFrame()), Hex(Bytes("06 00 01 87 01 00 00 87")));
    // The CAN word means nothing to a type 7 gateway.
    ASSERT_TRUE(oClient.Send(Telegram(0x0201, 2)));
    EXPECT_EQ(Hex(oClient.ReadFrame()), Hex(Telegram(0x8201, 2, Bytes("FF"))));
}

TEST_F(CorvexSimCommands, HandlerAddsACommandAndReplacesACommonOne)
{
    // The handler's data follows the return byte, which stays 00 when the handler leaves it alone.
    // The reply to 01 01 is therefore 00 01 01 21.
    m_oSim.SetHandler(0x0205, [](const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
                      { oReply.m_strData = oRequest.m_strPayload + "!"; });
    m_oSim.SetHandler(0x020A, [](const CCorvexSimRequest&, CCorvexSimReply& oReply)
                      {
                          oReply.m_nReturn = 0x22;
                          oReply.m_strData = "busy";
                      });
    EXPECT_TRUE(m_oSim.HasHandler(0x0205));
    EXPECT_EQ(Hex(Ask(Telegram(0x0205, 3, Bytes("01 01")))), Hex(Telegram(0x8205, 3, Bytes("00 01 01 21"))));
    EXPECT_EQ(Hex(Ask(Telegram(0x020A, 4))), Hex(Telegram(0x820A, 4, std::string("\x22") + "busy")));
    m_oSim.RemoveHandler(0x0205);
    EXPECT_FALSE(m_oSim.HasHandler(0x0205));
    // Once the handler is removed, 0x0205 has nothing to fall back on for this gateway and gets
    // FF.
    EXPECT_EQ(Hex(Ask(Telegram(0x0205, 5))), Hex(Telegram(0x8205, 5, Bytes("FF"))));
}

TEST_F(CorvexSimCommands, HandlerThatSendsNothingLeavesTheRequestUnanswered)
{
    // As a CAN write without confirmation: the gateway stays silent.
    m_oSim.SetHandler(0x0203, [](const CCorvexSimRequest&, CCorvexSimReply& oReply) { oReply.m_bSend = false; });
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0203, 1, Bytes("23 01 00 00 00 AA"))));
    // The next answer that comes is the one to the next request.
    EXPECT_EQ(Hex(Ask(Telegram(0x0201, 2))), Hex(Telegram(0x8201, 2, Bytes("00"))));
    // Though unanswered, the request is still logged.
    EXPECT_EQ(m_oSim.GetLog().GetRequests(0x0203).size(), 1u);
}

TEST_F(CorvexSimCommands, HandlerCanSendIndicationsBeforeItsAnswer)
{
    CCorvexSim* poSim = &m_oSim;
    // The indication goes out inside the handler, so it reaches the client ahead of the handler's
    // reply. That reply keeps the default return byte 00.
    m_oSim.SetHandler(0x0264, [poSim](const CCorvexSimRequest& oRequest, CCorvexSimReply&)
                      { poSim->SendIndication(oRequest.m_nConnection, 0x0264, "\0", 1); });
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0264, 9)));
    const std::string strFirst = m_oClient.ReadFrame();
    const std::string strSecond = m_oClient.ReadFrame();
    CGatewayTelegram oIndication(strFirst.data(), strFirst.size());
    EXPECT_EQ(oIndication.GetCommand(), 0x0264);
    EXPECT_FALSE(oIndication.IsConfirmation());
    EXPECT_EQ(Hex(strSecond), Hex(Telegram(0x8264, 9, Bytes("00"))));
}

TEST_F(CorvexSimCommands, LogRecordsEveryRequestWithItsConnection)
{
    // Both telegrams go out in one send and must be split apart by the gateway.
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, 1) + Telegram(0x0241, 2, Bytes("01 00 00 80"))));
    CCorvexSimRequest oWrite;
    ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(0x0241, TEST_WAIT_MS, &oWrite));
    // m_nIndex counts from 0 in log order; the write was the second request.
    EXPECT_EQ(oWrite.m_nIndex, 1u);
    EXPECT_EQ(oWrite.m_nNumber, 2);
    EXPECT_EQ(Hex(oWrite.m_strPayload), "01 00 00 80");
    EXPECT_TRUE(oWrite.m_bFrameOK);
    EXPECT_TRUE(oWrite.m_bCheckOK);
    const std::vector<CCorvexSimConnectionInfo> oConnections = m_oSim.GetConnections();
    ASSERT_EQ(oConnections.size(), 1u);
    EXPECT_EQ(oWrite.m_nConnection, oConnections[0].m_nId);
    // The connection's peer port is the client's own local port.
    EXPECT_EQ(oConnections[0].m_nPeerPort, m_oClient.GetLocalPort());
    EXPECT_EQ(oConnections[0].m_strPeerAddress.compare(0, 4, "127."), 0);
    const std::vector<CCorvexSimRequest> oAll = m_oSim.GetLog().GetRequests();
    ASSERT_EQ(oAll.size(), 2u);
    EXPECT_EQ(oAll[0].m_nCommand, 0x0201);
    EXPECT_EQ(m_oSim.GetLog().GetCount(), 2u);
}

TEST_F(CorvexSimCommands, RequestObserverSeesEachLoggedRequest)
{
    std::mutex oMutex;
    std::vector<uint16_t> oSeen;
    // The observer may be called from another thread, so the vector is guarded.
    m_oSim.SetRequestObserver(
        [&](const CCorvexSimRequest& oRequest)
        {
            std::lock_guard<std::mutex> oGuard(oMutex);
            oSeen.push_back(oRequest.m_nCommand);
        });
    ASSERT_FALSE(Ask(Telegram(0x0201, 1)).empty());
    ASSERT_FALSE(Ask(Telegram(0x020A, 2)).empty());
    std::lock_guard<std::mutex> oGuard(oMutex);
    // This check right after the second Ask requires the observer to have been called before that
    // request's answer was read.
    EXPECT_EQ(oSeen, (std::vector<uint16_t>{0x0201, 0x020A}));
}
