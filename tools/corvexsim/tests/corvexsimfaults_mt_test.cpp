// Stand-in gateway: answers spoiled on purpose per command word, checked
// byte by byte over a real socket.
#include <gtest/gtest.h>

#include "corvexsim.h"
#include "corvexsimtestclient.h"

using namespace corvexsimtest;

namespace
{
// This address is used by each test here, through SetUp and for the second client in
// CloseWritesWhatWasQueuedThenCloses.
const char kAddress[] = "127.0.0.101";

class CorvexSimFaults : public CSimFixture
{
protected:
    void SetUp() override { Start(kAddress); }
};

// These helpers each set one fault field and leave the rest at their defaults.
CCorvexSimFault ReplyNumber(int32_t nNumber)
{
    CCorvexSimFault oFault;
    oFault.m_nReplyNumber = nNumber;
    return oFault;
}

CCorvexSimFault ReplyCommand(int32_t nCommand)
{
    CCorvexSimFault oFault;
    oFault.m_nReplyCommand = nCommand;
    return oFault;
}

CCorvexSimFault Before(const std::string& strBytes)
{
    CCorvexSimFault oFault;
    oFault.m_strBefore = strBytes;
    return oFault;
}

// The check inversion applies to the spoiled reply: 01^82^01^00^FF = 7D, inverted 82. The
// duplicate repeats that spoiled reply.
CCorvexSimFault Combined()
{
    CCorvexSimFault oFault = CCorvexSimFault::ReturnByte(0xFF);
    oFault.m_bDuplicate = true;
    oFault.m_bWrongCheck = true;
    return oFault;
}
}  // namespace

// Every fault on OPEN #1 of a CAN gateway; the right answer is 06 00 01 82 01 00 00 82.
TEST_F(CorvexSimFaults, FaultShapesTheAnswerExactly)
{
    struct Case
    {
        const char* pszName;
        CCorvexSimFault oFault;
        const char* pszReply;
    };
    // Expected bytes per case. A given command word is sent without bit 15 (01 02). An empty
    // payload drops the return byte and shrinks the length to 05. Number 7 gives check
    // 01^82^07^00^00 = 84. The bytes before the reply are written verbatim ahead of it.
    const Case kCases[] = {
        {"return byte", CCorvexSimFault::ReturnByte(0x24), "06 00 01 82 01 00 24 A6"},
        {"wrong check byte", CCorvexSimFault::WrongCheck(), "06 00 01 82 01 00 00 7D"},
        {"wrong command word", CCorvexSimFault::WrongCommand(), "06 00 FE 82 01 00 00 7D"},
        {"given command word", ReplyCommand(0x0201), "06 00 01 02 01 00 00 02"},
        {"empty payload", CCorvexSimFault::EmptyPayload(), "05 00 01 82 01 00 82"},
        {"duplicate", CCorvexSimFault::Duplicate(), "06 00 01 82 01 00 00 82 06 00 01 82 01 00 00 82"},
        {"other number", ReplyNumber(7), "06 00 01 82 07 00 00 84"},
        {"indication before", Before(Bytes("0C 00 03 02 00 00 23 01 00 00 00 AA BB 32")),
         "0C 00 03 02 00 00 23 01 00 00 00 AA BB 32 06 00 01 82 01 00 00 82"},
        {"combined", Combined(), "06 00 01 82 01 00 FF 82 06 00 01 82 01 00 FF 82"},
    };
    for (const Case& oCase : kCases)
    {
        SCOPED_TRACE(oCase.pszName);
        // Each case replaces the previous case's fault on the same word.
        m_oSim.SetFault(0x0201, oCase.oFault);
        const std::string strExpected = Bytes(oCase.pszReply);
        ASSERT_TRUE(m_oClient.Send(Bytes("05 00 01 02 01 00 02")));
        // The expected bytes are read by exact count, since some answers are two telegrams or
        // malformed and a frame read could not split them.
        EXPECT_EQ(Hex(m_oClient.Read(strExpected.size())), Hex(strExpected));
    }
    // Cleared, the answer is right again; other words were never touched.
    m_oSim.ClearFault(0x0201);
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, 1) + Telegram(0x020A, 2)));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), "06 00 01 82 01 00 00 82");
    // STATUS answers 00 followed by the status text OK.
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x820A, 2, Bytes("00") + "OK")));
}

TEST_F(CorvexSimFaults, NoReplyCarriesOutTheCommandButAnswersNothing)
{
    m_oSim.SetFault(0x0241, CCorvexSimFault::NoReply());
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0241, 1, Bytes("0F 00 00 00")) + Telegram(0x0201, 2)));
    // The first answer to arrive is the second request's.
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, 2, Bytes("00"))));
    // The command still ran: the outputs took 0F 00 00 00.
    EXPECT_EQ(m_oSim.GetDigitalOutputs(), 0x0Fu);
}

TEST_F(CorvexSimFaults, DelayedAnswerIsOvertakenByALaterOne)
{
    m_oSim.SetFault(0x0201, CCorvexSimFault::Delay(300));
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, 1) + Telegram(0x020A, 2)));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x820A, 2, Bytes("00") + "OK")));
    // The 300 delay lets the STATUS reply arrive first.
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, 1, Bytes("00"))));
}

TEST_F(CorvexSimFaults, FaultWithCountWearsOff)
{
    CCorvexSimFault oFault = CCorvexSimFault::ReturnByte(0x01);
    // The first two OPENs are spoiled; the third gets the right answer.
    oFault.m_nTimes = 2;
    m_oSim.SetFault(0x0201, oFault);
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, 1) + Telegram(0x0201, 2) + Telegram(0x0201, 3)));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, 1, Bytes("01"))));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, 2, Bytes("01"))));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, 3, Bytes("00"))));
}

TEST_F(CorvexSimFaults, ClearFaultsRemovesEveryFault)
{
    m_oSim.SetFault(0x0201, CCorvexSimFault::ReturnByte(0x01));
    m_oSim.SetFault(0x020A, CCorvexSimFault::NoReply());
    m_oSim.ClearFaults();
    // STATUS goes first: had the NoReply fault survived, the first frame read would be the OPEN's
    // answer.
    ASSERT_TRUE(m_oClient.Send(Telegram(0x020A, 1) + Telegram(0x0201, 2)));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x820A, 1, Bytes("00") + "OK")));
    EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, 2, Bytes("00"))));
}

TEST_F(CorvexSimFaults, CloseWritesWhatWasQueuedThenCloses)
{
    m_oSim.SetFault(0x0202, CCorvexSimFault::Close());
    // STATUS is answered, CLOSE closes the link, the request after it is ignored.
    ASSERT_TRUE(m_oClient.Send(Telegram(0x020A, 1) + Telegram(0x0202, 2) + Telegram(0x0201, 3)));
    std::string strBefore;
    EXPECT_TRUE(m_oClient.WaitClosed(TEST_WAIT_MS, &strBefore));
    // Only the STATUS reply, which was queued before the close, reaches the client.
    EXPECT_EQ(Hex(strBefore), Hex(Telegram(0x820A, 1, Bytes("00") + "OK")));
    EXPECT_TRUE(m_oSim.WaitForConnectionCount(0, TEST_WAIT_MS));
    EXPECT_EQ(m_oSim.GetLog().GetRequests(0x0201).size(), 0u);
    // The device's close count stays 0, so the CLOSE request itself never ran.
    EXPECT_EQ(m_oSim.GetDevice().GetCloseCount(), 0u);  // closed instead of carried out

    // The gateway takes new clients afterwards.
    CTestClient oNext;
    ASSERT_TRUE(oNext.Connect(kAddress, m_oSim.GetPort()));
    ASSERT_TRUE(oNext.Send(Telegram(0x0201, 1)));
    EXPECT_EQ(Hex(oNext.ReadFrame()), "06 00 01 82 01 00 00 82");
}

TEST_F(CorvexSimFaults, DelayedCloseComesAfterTheDelay)
{
    CCorvexSimFault oFault = CCorvexSimFault::Close();
    oFault.m_nDelayMs = 100;
    m_oSim.SetFault(0x0201, oFault);
    ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, 1)));
    std::string strBefore;
    EXPECT_TRUE(m_oClient.WaitClosed(TEST_WAIT_MS, &strBefore));
    // The delayed close also sends nothing before closing.
    EXPECT_TRUE(strBefore.empty());
}

TEST_F(CorvexSimFaults, FloodFollowsTheAnswerAndHoldsBackTheNextRequest)
{
    struct Case
    {
        const char* pszName;
        uint64_t nCount;
        uint16_t nPayloadBytes;
    };
    // The second case is larger than one batch the gateway queues at a time.
    const Case kCases[] = {{"three", 3, 2}, {"many batches", 2000, 1000}};
    uint16_t nNumber = 1;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        // The flood runs once per case (m_nTimes 1). After the normal answer come nCount extra
        // telegrams with command 0x8201 and numbers nNumber + 0x8000 + i. Each payload is 00
        // followed by 0x5A bytes.
        CCorvexSimFault oFault = CCorvexSimFault::Flood(c.nCount, c.nPayloadBytes);
        oFault.m_nTimes = 1;
        m_oSim.SetFault(0x0201, oFault);
        ASSERT_TRUE(m_oClient.Send(Telegram(0x0201, nNumber) + Telegram(0x020A, static_cast<uint16_t>(nNumber + 1))));
        EXPECT_EQ(Hex(m_oClient.ReadFrame()), Hex(Telegram(0x8201, nNumber, Bytes("00"))));
        std::string strPayload(c.nPayloadBytes, '\x5A');
        strPayload[0] = 0;
        for (uint64_t i = 0; i < c.nCount; ++i)
        {
            const uint16_t nFlooded = static_cast<uint16_t>(nNumber + 0x8000u + i);
            const std::string strFrame = m_oClient.ReadFrame();
            ASSERT_EQ(Hex(strFrame), Hex(Telegram(0x8201, nFlooded, strPayload))) << i;
        }
        // STATUS was sent with the OPEN, but its answer must come only after every flooded frame.
        EXPECT_EQ(Hex(m_oClient.ReadFrame()),
                  Hex(Telegram(0x820A, static_cast<uint16_t>(nNumber + 1), Bytes("00") + "OK")));
        // Each case used two numbers, one for OPEN and one for STATUS.
        nNumber = static_cast<uint16_t>(nNumber + 2);
    }
}
