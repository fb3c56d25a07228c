// SPI client against the stand-in gateway over loopback: every request
// vector, the reply rules, sequences sent first and collected later (also
// behind a flood of confirmations nobody asked for), result codes and trace
// lines.
#include <gtest/gtest.h>

#include <functional>

#include "corvexclientspi.h"
#include "kindclientfixture.h"
#include "readthreadcaller.h"

using namespace kindtest;

namespace
{
class SpiClient : public CKindFixture<CCorvexClientSPI>
{
protected:
    SpiClient() : CKindFixture(CCorvexClient::DEVICE_SPI, "127.0.0.4") {}
};

// Views a byte string as the uint8_t pointer the client's request methods take; the string must
// outlive the call.
const uint8_t* Data(const std::string& strBytes)
{
    return reinterpret_cast<const uint8_t*>(strBytes.data());
}
}  // namespace

TEST_F(SpiClient, EveryCommandSendsItsRequestVector)
{
    const std::string strThree = Bytes("A1 A2 A3");
    const std::string strFive = Bytes("B1 B2 B3 B4 B5");
    const std::string strSequence = Bytes("30 01 02 31");
    uint8_t acBuffer[8];
    uint32_t nBaud = 0;
    uint8_t nLevel = 0, nAux = 0, nClock = 0;
    struct Case
    {
        const char* pszName;
        std::function<int32_t(CCorvexClientSPI&)> fnCall;
        uint16_t nCommand;
        std::string strPayload;
    };
    // SetGlobals sends the baud rate as four bytes, low byte first (1000000 = 0x000F4240 gives 40
    // 42 0F 00), then level, aux and clock. DataRequest sends as many bytes as the larger of send
    // length and buffer size: three bytes with an 8-byte buffer gain five zeros, while a smaller
    // or absent buffer leaves the data as given. SequenceRequest sends exactly the count asked, so
    // 2 of 4 bytes sends only 30 01.
    const Case kCases[] = {
        {"Open", [](CCorvexClientSPI& c) { return c.Open(); }, 0x301, ""},
        {"SetGlobals", [](CCorvexClientSPI& c) { return c.SetGlobals(1000000, 1, 2, 3); }, 0x307,
         Bytes("40 42 0F 00 01 02 03")},
        {"GetGlobals", [&](CCorvexClientSPI& c) { return c.GetGlobals(nBaud, nLevel, nAux, nClock); }, 0x308, ""},
        {"DataRequest padded to the buffer",
         [&](CCorvexClientSPI& c) { return c.DataRequest(Data(strThree), 3, acBuffer, 8); }, 0x303,
         Bytes("A1 A2 A3 00 00 00 00 00")},
        {"DataRequest longer than the buffer",
         [&](CCorvexClientSPI& c) { return c.DataRequest(Data(strFive), 5, acBuffer, 2); }, 0x303, strFive},
        {"DataRequest without buffer", [&](CCorvexClientSPI& c) { return c.DataRequest(Data(strFive), 5, nullptr, 0); },
         0x303, strFive},
        {"SequenceRequest",
         [&](CCorvexClientSPI& c) { return c.SequenceRequest(Data(strSequence), 4, acBuffer, 8); }, 0x314,
         strSequence},
        {"SequenceRequest without buffer",
         [&](CCorvexClientSPI& c) { return c.SequenceRequest(Data(strSequence), 2, nullptr, 0); }, 0x314,
         strSequence.substr(0, 2)},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.fnCall(*m_poClient), 0) << c.pszName;
        EXPECT_EQ(Hex(NextPayload(c.nCommand)), Hex(c.strPayload)) << c.pszName;
    }
}

TEST_F(SpiClient, GetGlobalsNeedsTheWholeReply)
{
    struct Case
    {
        const char* pszReply;
        int32_t nResult;
        uint32_t nBaud;
        uint8_t nLevel, nAux, nClock;
    };
    // GetGlobals fills its outputs only from a success reply with all seven value bytes after the
    // return byte; extra bytes are ignored, while a short reply or the device error 0x20 (result
    // 0x320) leaves the starting values 7, 8, 9 and 10 in place.
    const Case kCases[] = {
        {"00 40 42 0F 00 01 02 03", 0, 1000000, 1, 2, 3},
        {"00 40 42 0F 00 01 02 03 FF", 0, 1000000, 1, 2, 3},
        {"00 40 42 0F 00 01 02", 0, 7, 8, 9, 10},
        {"00", 0, 7, 8, 9, 10},
        {"20 40 42 0F 00 01 02 03", 0x320, 7, 8, 9, 10},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x308, Reply(c.pszReply));
        uint32_t nBaud = 7;
        uint8_t nLevel = 8, nAux = 9, nClock = 10;
        EXPECT_EQ(m_poClient->GetGlobals(nBaud, nLevel, nAux, nClock), c.nResult) << c.pszReply;
        EXPECT_EQ(nBaud, c.nBaud) << c.pszReply;
        EXPECT_EQ(nLevel, c.nLevel) << c.pszReply;
        EXPECT_EQ(nAux, c.nAux) << c.pszReply;
        EXPECT_EQ(nClock, c.nClock) << c.pszReply;
    }
}

TEST_F(SpiClient, DataAndSequenceRepliesAreCopiedWhateverTheReturnByte)
{
    const std::string strData = Bytes("01 02");
    const std::string strSequence = Bytes("30 00");
    struct Case
    {
        const char* pszName;
        bool bSequence;
        std::function<void()> fnScript;
        uint32_t nBuffer;
        int32_t nResult;
        const char* pszBuffer;
    };
    // Data replies are copied from after the return byte, sequence replies from the return byte
    // itself (00 AA BB), both cut to nBuffer; a device error byte is added to 0x300 and the data
    // still arrives, while empty, bad-check and wrong-command telegrams copy nothing.
    const Case kCases[] = {
        {"data reply cut to the buffer", false, [&] { m_oKinds.QueueReply(0x303, Reply("00 D1 D2 D3 D4 D5 D6")); }, 4,
         0, "D1 D2 D3 D4 EE EE"},
        {"data reply shorter than the buffer", false, [&] { m_oKinds.QueueReply(0x303, Reply("00 D1")); }, 4, 0,
         "D1 EE EE EE EE EE"},
        {"data reply with device error", false, [&] { m_oKinds.QueueReply(0x303, Reply("21 D1 D2")); }, 4, 0x321,
         "D1 D2 EE EE EE EE"},
        {"data return byte alone", false, [&] { m_oKinds.QueueReply(0x303, Reply("00")); }, 4, 0,
         "EE EE EE EE EE EE"},
        {"data empty confirmation", false, [&] { m_oSim.SetFault(0x303, Once(CCorvexSimFault::EmptyPayload())); }, 4,
         0xC0000, "EE EE EE EE EE EE"},
        {"data wrong check byte", false, [&] { m_oSim.SetFault(0x303, Once(CCorvexSimFault::WrongCheck())); }, 4,
         0xA0000, "EE EE EE EE EE EE"},
        {"sequence reply from the return byte on", true, [&] { m_oKinds.QueueReply(0x314, Reply("00 AA BB")); }, 4,
         0, "00 AA BB EE EE EE"},
        {"sequence reply cut to the buffer", true, [&] { m_oKinds.QueueReply(0x314, Reply("00 AA BB CC DD EE")); },
         3, 0, "00 AA BB EE EE EE"},
        {"sequence device error", true, [&] { m_oKinds.QueueReply(0x314, Reply("30 AA")); }, 4, 0x330,
         "30 AA EE EE EE EE"},
        {"sequence empty confirmation", true,
         [&] { m_oSim.SetFault(0x314, Once(CCorvexSimFault::EmptyPayload())); }, 4, 0xC0000, "EE EE EE EE EE EE"},
        {"sequence wrong command", true, [&] { m_oSim.SetFault(0x314, Once(CCorvexSimFault::WrongCommand())); }, 4,
         0xB0000, "EE EE EE EE EE EE"},
    };
    for (const Case& c : kCases)
    {
        c.fnScript();
        // Six bytes are filled with EE while at most four are offered, so the trailing EE bytes
        // show that no copy went past nBuffer.
        uint8_t acBuffer[6];
        std::fill(std::begin(acBuffer), std::end(acBuffer), 0xEE);
        const int32_t nResult = c.bSequence ? m_poClient->SequenceRequest(Data(strSequence), 2, acBuffer, c.nBuffer)
                                            : m_poClient->DataRequest(Data(strData), 2, acBuffer, c.nBuffer);
        EXPECT_EQ(nResult, c.nResult) << c.pszName;
        EXPECT_EQ(Hex(acBuffer, 6), Hex(Bytes(c.pszBuffer))) << c.pszName;
    }
}

TEST_F(SpiClient, RequestsTooLongForATelegramAreRefusedBeforeSending)
{
    uint8_t acBuffer[4];
    // 65535 bytes, long enough for every length tried below.
    const std::string strSequence(65535, '\x30');
    uint16_t nNumber = 0;
    // Each oversized request fails with 0x920000 and is not sent: a huge receive size counts
    // because DataRequest pads up to it, and 65531 bytes is one over the 65530 that the accepted
    // sequence below marks as the largest payload.
    EXPECT_EQ(m_poClient->DataRequest(acBuffer, 2, acBuffer, 0xFFFFFFFFu), 0x920000);
    EXPECT_EQ(m_poClient->DataRequest(Data(strSequence), 65531, nullptr, 0), 0x920000);
    EXPECT_EQ(m_poClient->SequenceRequest(Data(strSequence), 65535, nullptr, 0), 0x920000);
    EXPECT_EQ(m_poClient->SendSequenceRequest(Data(strSequence), 65531, &nNumber), 0x920000);
    // The largest request that fits still goes.
    EXPECT_EQ(m_poClient->SequenceRequest(Data(strSequence), 65530, nullptr, 0), 0);
    // All 65530 bytes reach the gateway, and a count of one shows that none of the refused calls
    // sent anything.
    EXPECT_EQ(NextPayload(0x314).size(), 65530u);
    EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(SpiClient, SequenceSentFirstIsCollectedLater)
{
    const std::string strSequence = Bytes("30 01 31");
    m_oKinds.QueueReply(0x314, Reply("00 C1 C2 C3"));
    uint16_t nNumber = 0;
    ASSERT_EQ(m_poClient->SendSequenceRequest(Data(strSequence), 3, &nNumber), 0);
    CCorvexSimRequest oRequest;
    ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(0x314, TEST_WAIT_MS, &oRequest));
    // The number handed out is the telegram number the gateway logged, compared in 16 bits.
    EXPECT_EQ(static_cast<uint16_t>(oRequest.m_nNumber), nNumber);
    EXPECT_EQ(Hex(oRequest.m_strPayload), "30 01 31");
    // Another request between sending and collecting.
    EXPECT_EQ(m_poClient->SetGlobals(1, 2, 3, 4), 0);
    uint8_t acBuffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Collected later, the data starts after the return byte (C1 C2), whereas SequenceRequest
    // copies the return byte too; only two bytes fit, so C3 is dropped.
    EXPECT_EQ(m_poClient->WaitSequenceConfirmation(nNumber, acBuffer, 2), 0);
    EXPECT_EQ(Hex(acBuffer, 4), "C1 C2 EE EE");

    // A device error still hands over the data.
    m_oKinds.QueueReply(0x314, Reply("31 D1"));
    ASSERT_EQ(m_poClient->SendSequenceRequest(Data(strSequence), 3, &nNumber), 0);
    // Device error 0x31 gives 0x331 and still writes D1; the second byte keeps C2 from the
    // previous collection because nothing overwrote it.
    EXPECT_EQ(m_poClient->WaitSequenceConfirmation(nNumber, acBuffer, 4), 0x331);
    EXPECT_EQ(Hex(acBuffer, 4), "D1 C2 EE EE");
    // Without a buffer and without a number out.
    ASSERT_EQ(m_poClient->SendSequenceRequest(Data(strSequence), 3, nullptr), 0);
    // No number was taken out, so this relies on the next number being one higher than the last
    // one handed out; a null buffer with size 0 collects only the result.
    EXPECT_EQ(m_poClient->WaitSequenceConfirmation(static_cast<uint16_t>(nNumber + 1), nullptr, 0), 0);
}

TEST_F(SpiClient, SequenceCollectedLaterKeepsItsAnswerUnderAFlood)
{
    m_oKinds.QueueReply(0x314, Reply("00 C1 C2"));
    // Once limits the flood to this one sequence request; the other requests in this test get
    // normal replies.
    m_oSim.SetFault(0x314, Once(CCorvexSimFault::Flood(500, 8)));
    uint16_t nNumber = 0;
    ASSERT_EQ(m_poClient->SendSequenceRequest(Data(Bytes("30 01 31")), 3, &nNumber), 0);
    // The gateway takes this request only once the whole flood behind the
    // sequence's answer is queued, so its own answer comes after the flood.
    EXPECT_EQ(m_poClient->SetGlobals(1, 2, 3, 4), 0);
    // The client keeps at most MAX_STORED_CONFIRMATIONS unclaimed confirmations, yet the
    // sequence's own answer must survive the flood and be collected below.
    EXPECT_LE(m_poClient->GetConfirmationCount(), CCorvexClient::MAX_STORED_CONFIRMATIONS);
    uint8_t acBuffer[2] = {0xEE, 0xEE};
    EXPECT_EQ(m_poClient->WaitSequenceConfirmation(nNumber, acBuffer, 2), 0);
    EXPECT_EQ(Hex(acBuffer, 2), "C1 C2");
}

TEST_F(SpiClient, WaitSequenceConfirmationFailures)
{
    ConnectClient(1000);
    const std::string strSequence = Bytes("30");
    struct Case
    {
        const char* pszName;
        CCorvexSimFault oFault;
        int32_t nResult;
        const char* pszTrace;
    };
    // A confirmation under a command word other than the sequence's, here 0x8303, counts as not
    // confirmed by the partner.
    CCorvexSimFault oOtherWord;
    oOtherWord.m_nReplyCommand = 0x8303;
    const Case kCases[] = {
        {"never confirmed", CCorvexSimFault::NoReply(), 0x40000, "TCP/IP timeout occured: 0x40000"},
        {"wrong check byte", CCorvexSimFault::WrongCheck(), 0xA0000, "Corvex TCP/IP telegram has invalid CRC: 0xa0000"},
        {"another command word", oOtherWord, 0xB0000,
         "Corvex TCP/IP telegram is not confirmed by partner: 0xb0000"},
        {"empty confirmation", CCorvexSimFault::EmptyPayload(), 0xC0000, nullptr},
    };
    for (const Case& c : kCases)
    {
        m_oSim.SetFault(0x314, Once(c.oFault));
        uint16_t nNumber = 0;
        ASSERT_EQ(m_poClient->SendSequenceRequest(Data(strSequence), 1, &nNumber), 0) << c.pszName;
        uint8_t acBuffer[2] = {0xEE, 0xEE};
        EXPECT_EQ(m_poClient->WaitSequenceConfirmation(nNumber, acBuffer, 2), c.nResult) << c.pszName;
        EXPECT_EQ(acBuffer[0], 0xEE) << c.pszName;
        // Failures that trace must name the SPI client's source file; the empty-confirmation case
        // checks only its result.
        if (c.pszTrace != nullptr)
        {
            const std::string strLine = TraceLine(c.pszTrace);
            EXPECT_NE(strLine.find(Tail("corvexclientspi.cpp")), std::string::npos) << strLine;
        }
    }
}

TEST_F(SpiClient, WaitForASequenceWhenTheLinkIsGone)
{
    uint16_t nNumber = 0;
    // Close drops the link when the sequence request arrives, so waiting ends with 0x30000 rather
    // than the timeout code 0x40000.
    m_oSim.SetFault(0x314, CCorvexSimFault::Close());
    ASSERT_EQ(m_poClient->SendSequenceRequest(Data(Bytes("30")), 1, &nNumber), 0);
    EXPECT_EQ(m_poClient->WaitSequenceConfirmation(nNumber, nullptr, 0), 0x30000);
}

TEST_F(SpiClient, TraceLinesNameCommandAndAddress)
{
    const std::string strSequence = Bytes("30");
    uint32_t nBaud = 0;
    uint8_t nLevel = 0, nAux = 0, nClock = 0;
    ASSERT_EQ(m_poClient->SetGlobals(1000000, 1, 2, 3), 0);
    ASSERT_EQ(m_poClient->GetGlobals(nBaud, nLevel, nAux, nClock), 0);
    ASSERT_EQ(m_poClient->DataRequest(Data(strSequence), 1, nullptr, 0), 0);
    ASSERT_EQ(m_poClient->SequenceRequest(Data(strSequence), 1, nullptr, 0), 0);
    // SET_GLOBALS names the values in the order SignalLevel, AuXVoltage, ClockMode, Baudrate, not
    // in argument order.
    EXPECT_EQ(TraceLine("SET_GLOBALS"),
              "SET_GLOBALS requested to 127.0.0.4, SignalLevel=1, AuXVoltage=2, ClockMode=3, Baudrate=1000000");
    EXPECT_EQ(TraceLine("GET_GLOBALS"), "GET_GLOBALS requested to 127.0.0.4");
    const std::string strTail = Tail("corvexclientspi.cpp");
    EXPECT_EQ(Head(TraceLine("DATA REQ"), "DATA REQ requested to 127.0.0.4" + strTail),
              "DATA REQ requested to 127.0.0.4" + strTail);
    EXPECT_EQ(Head(TraceLine("SEQUENCE REQ"), "SEQUENCE REQ requested to 127.0.0.4" + strTail),
              "SEQUENCE REQ requested to 127.0.0.4" + strTail);
}

TEST(SpiClientReadThread, RequestsThatWaitAreRefusedInTheClientsOwnReadThreadAndSendNothing)
{
    // The client's timeout: a refused call must return well within it, showing it did not wait for
    // a reply that only its own read thread could deliver.
    constexpr int32_t TIMEOUT_MS = 3000;
    CCorvexSim oSim(CCorvexClient::DEVICE_SPI);
    CCorvexSimKinds oKinds(oSim);
    ASSERT_EQ(oSim.Start("127.0.38.11", 0), 0);
    // Runs calls inside the client's read thread, the thread that would receive the confirmations
    // these requests wait on.
    CReadThreadCaller<CCorvexClientSPI> oClient(TIMEOUT_MS);
    ASSERT_EQ(oClient.Connect("127.0.38.11", oSim.GetPort()), 0);
    ASSERT_TRUE(oSim.WaitForConnectionCount(1, TEST_WAIT_MS));
    const std::string strSequence = Bytes("30 01 31");
    uint8_t acBuffer[4] = {};
    struct Case
    {
        const char* pszName;
        CReadThreadCaller<CCorvexClientSPI>::FCall fnCall;
    };
    const Case kCases[] = {
        {"SequenceRequest", [&](CCorvexClientSPI& c) { return c.SequenceRequest(Data(strSequence), 3, acBuffer, 4); }},
        {"SendSequenceRequest",
         [&](CCorvexClientSPI& c) {
             uint16_t nNumber = 0;
             return c.SendSequenceRequest(Data(strSequence), 3, &nNumber);
         }},
        {"WaitSequenceConfirmation", [&](CCorvexClientSPI& c) { return c.WaitSequenceConfirmation(0, acBuffer, 4); }},
        {"DataRequest", [&](CCorvexClientSPI& c) { return c.DataRequest(Data(strSequence), 3, acBuffer, 4); }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        // Log position before the call, so the next request can be looked for from here on.
        const uint64_t nRequests = oSim.GetLog().GetCount();
        int32_t nResult = -1;
        int64_t nMilliseconds = 0;
        ASSERT_TRUE(oClient.CallInReadThread(oSim, c.fnCall, nResult, nMilliseconds, 3 * TIMEOUT_MS));
        // Every request that waits for its confirmation is refused with 0x50000 when called from
        // the read thread.
        EXPECT_EQ(nResult, 0x50000);
        EXPECT_LT(nMilliseconds, TIMEOUT_MS);
        // A request from this thread is the next the gateway gets.
        uint32_t nBaud = 0;
        uint8_t nLevel = 0, nAux = 0, nClock = 0;
        // GetGlobals from the test thread must be the first request logged after the refused call,
        // which proves that call sent nothing.
        EXPECT_EQ(oClient.GetGlobals(nBaud, nLevel, nAux, nClock), 0);
        CCorvexSimRequest oNext;
        ASSERT_TRUE(oSim.GetLog().WaitFor([](const CCorvexSimRequest&) { return true; }, TEST_WAIT_MS, &oNext,
                                          nRequests));
        EXPECT_EQ(oNext.m_nCommand, 0x308);
    }
}
