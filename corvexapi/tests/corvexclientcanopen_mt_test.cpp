// CANopen commands of the CAN client against the stand-in gateway's CANopen
// master over loopback: request payloads, SDO replies, block transfers, the
// gateway's CANopen failures and the SDO wait time.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "cantestfixture.h"
#include "corvexclientcan.h"

using namespace CANTest;

namespace
{
// Drives the CAN client's CANopen calls over loopback against the simulated gateway and checks
// both ends: the payload each call puts on the wire, and what the gateway's CANopen master
// recorded or answered. The fixture's Connect turns that master's CANopen mode on right after
// connecting, because in mode 0 the gateway answers CANopen commands other than reading the mode
// with 0x2FE. Tests read logged requests with WaitForCommand, script replies with SetHandler and
// Answer, or add delays with SetFault. The result codes and error texts asserted here are what any
// change to the client must keep.
class CCANopenClient : public CGateway<CCorvexClientCAN>
{
protected:
    // Opens the client with the given time-out and then sets the master's mode to 1, so a test
    // that wants the mode off must switch it off itself afterwards.
    void Connect(const char* pszAddress, int32_t nTimeout = 5000)
    {
        CGateway::Connect(pszAddress, nTimeout);
        m_oCAN.GetCANopen().SetMode(1);
    }
};
}  // namespace

TEST_F(CCANopenClient, RequestPayloadsAreTheWireLayout)
{
    Connect("127.0.0.210");
    using FCall = std::function<int32_t(CCorvexClientCAN&)>;
    struct Case
    {
        const char* pszName;
        FCall fnCall;
        uint16_t nWord;
        std::string strPayload;
    };
    // Output targets for the capturing lambdas; this test checks only the requests, not these
    // values.
    uint8_t nType = 0;
    uint32_t nValue = 0;
    uint16_t nLength = 0;
    uint8_t aBuffer[16];
    // Multi-byte fields go out little-endian: SYNC_MODE 0x1234 becomes 34 12, TIME packs 10000 as
    // 10 27 and 3600000 (0x0036EE80) as 80 EE 36 00, and SDO timeouts 1000 and 500 become E8 03
    // and F4 01. SDO_READ_BLOCK sends no buffer size, and SDO_WRITE_BLOCK puts the data right
    // after the timeout with no length field.
    const Case kCases[] = {
        {"SET_CONFIG", [](CCorvexClientCAN& c) { return c.SetCANopenConfig(1); }, 0x260, Bytes("01")},
        {"GET_CONFIG", [&](CCorvexClientCAN& c) { return c.GetCANopenConfig(nType); }, 0x261, ""},
        {"SYNC_MODE", [](CCorvexClientCAN& c) { return c.SetSYNCMode(0x1234); }, 0x262, Bytes("34 12")},
        {"NMT", [](CCorvexClientCAN& c) { return c.SendNMT(5, 0x81); }, 0x263, Bytes("05 81")},
        {"SYNC", [](CCorvexClientCAN& c) { return c.SendSYNC(); }, 0x264, ""},
        {"TIME", [](CCorvexClientCAN& c) { return c.SendTIME(10000, 3600000); }, 0x265, Bytes("10 27 80 EE 36 00")},
        {"PDO", [](CCorvexClientCAN& c) { return c.SendPDO(3, 2, 3, reinterpret_cast<const uint8_t*>("\x01\x02\x03")); },
         0x267, Bytes("03 02 01 02 03")},
        {"PDO without data", [](CCorvexClientCAN& c) { return c.SendPDO(3, 2, 0, nullptr); }, 0x267, Bytes("03 02")},
        {"SDO_READ", [&](CCorvexClientCAN& c) { return c.SDORead(1, 0x1018, 1, 1000, nType, nValue); }, 0x268,
         Bytes("01 18 10 01 E8 03")},
        {"SDO_WRITE",
         [&](CCorvexClientCAN& c) { return c.SDOWrite(2, 0x23, 0x6000, 3, 500, 0xA1B2C3D4, nType, nValue); }, 0x269,
         Bytes("02 23 00 60 03 F4 01 D4 C3 B2 A1")},
        {"SDO_READ_BLOCK",
         [&](CCorvexClientCAN& c) { return c.SDOReadBlock(1, 0x1008, 0, 1000, sizeof(aBuffer), nType, nLength, aBuffer); },
         0x26A, Bytes("01 08 10 00 E8 03")},
        {"SDO_WRITE_BLOCK",
         [&](CCorvexClientCAN& c) {
             return c.SDOWriteBlock(4, 0x2000, 0, 100, 5, reinterpret_cast<const uint8_t*>("hello"), nType, nValue);
         },
         0x26B, Bytes("04 00 20 00 64 00") + "hello"},
    };
    for (const Case& c : kCases)
    {
        // Taking the log count first makes WaitForCommand skip earlier requests. Both PDO cases
        // use 0x267, so without this the second case would match the first one's request.
        const uint64_t nBefore = m_oSim.GetLog().GetCount();
        EXPECT_EQ(c.fnCall(*m_poClient), 0) << c.pszName;
        CCorvexSimRequest oRequest;
        ASSERT_TRUE(m_oSim.GetLog().WaitForCommand(c.nWord, TEST_WAIT_MS, &oRequest, nBefore)) << c.pszName;
        EXPECT_EQ(Hex(oRequest.m_strPayload), Hex(c.strPayload)) << c.pszName;
    }
    // What the gateway's master was asked to send.
    ASSERT_EQ(m_oCAN.GetCANopen().GetNMTs().size(), 1u);
    EXPECT_EQ(m_oCAN.GetCANopen().GetNMTs()[0].m_nType, 0x81);
    EXPECT_EQ(m_oCAN.GetCANopen().GetSYNCCount(), 1u);
    EXPECT_EQ(m_oCAN.GetCANopen().GetSYNCPeriod(), 0x1234);
    ASSERT_EQ(m_oCAN.GetCANopen().GetTIMEs().size(), 1u);
    EXPECT_EQ(m_oCAN.GetCANopen().GetTIMEs()[0].m_nMs, 3600000u);
    // PDOs are kept in request order: index 0 holds the three data bytes, and index 1 is the
    // nullptr call with length 0, recorded as empty data.
    ASSERT_EQ(m_oCAN.GetCANopen().GetPDOs().size(), 2u);
    EXPECT_EQ(m_oCAN.GetCANopen().GetPDOs()[1].m_strData, "");
    EXPECT_EQ(m_oCAN.GetCANopen().GetPDOs()[0].m_strData, "\x01\x02\x03");
}

TEST_F(CCANopenClient, SDOValuesAreReadAsFarAsTheReplyGoes)
{
    Connect("127.0.0.211");
    struct Case
    {
        const char* pszName;
        std::string strReply;
        const char* pszOutputs;
    };
    // A reply is the SDO type byte and then the value, read little-endian over at most four bytes:
    // 4F 80 gives 128, 47 56 34 12 gives 0x123456 = 1193046, and 41 78 56 34 12 99 stops at
    // 0x12345678. A lone type byte keeps the value sentinel 7. An empty reply keeps both type 9
    // and value 7, and the call still returns 0.
    const Case kCases[] = {
        {"four bytes", Bytes("43 FF 00 00 00"), "0: 0x43 255"},
        {"one byte", Bytes("4F 80"), "0: 0x4f 128"},
        {"two bytes", Bytes("4B 34 12"), "0: 0x4b 4660"},
        {"three bytes", Bytes("47 56 34 12"), "0: 0x47 1193046"},
        {"more than four bytes", Bytes("41 78 56 34 12 99"), "0: 0x41 305419896"},
        {"top byte set", Bytes("43 00 00 00 80"), "0: 0x43 2147483648"},
        {"type only", Bytes("60"), "0: 0x60 7"},
        {"return code only", "", "0: 0x9 7"},
    };
    // SDORead, SDOWrite and SDOWriteBlock must decode the reply the same way, so every case runs
    // against each of their command words.
    for (const uint16_t nWord : {0x268, 0x269, 0x26B})
    {
        for (const Case& c : kCases)
        {
            m_oSim.SetHandler(nWord, Answer(c.strReply));
            uint8_t nType = 9;
            uint32_t nValue = 7;
            int32_t nResult = -1;
            if (nWord == 0x268)
            {
                nResult = m_poClient->SDORead(1, 0x1000, 0, 1000, nType, nValue);
            }
            else if (nWord == 0x269)
            {
                nResult = m_poClient->SDOWrite(1, 0x23, 0x1000, 0, 1000, 0, nType, nValue);
            }
            else
            {
                nResult = m_poClient->SDOWriteBlock(1, 0x1000, 0, 1000, 1, reinterpret_cast<const uint8_t*>("x"),
                                                    nType, nValue);
            }
            std::ostringstream oOutputs;
            oOutputs << nResult << ": 0x" << std::hex << unsigned(nType) << std::dec << " " << nValue;
            EXPECT_EQ(oOutputs.str(), c.pszOutputs) << c.pszName << " " << std::hex << nWord;
        }
    }
}

TEST_F(CCANopenClient, BlockReadFillsAtMostTheBuffer)
{
    Connect("127.0.0.212");
    struct Case
    {
        const char* pszName;
        std::string strReply;
        uint16_t nBufferSize;
        bool bNullBuffer;
        const char* pszOutputs;
    };
    // The reply is the type byte and then the data. The client copies the smaller of the data
    // length and nBufferSize, so three data bytes into size 2 give length 2 and leave the third
    // slot at EE. A null buffer still takes the type but reports length 0, and an empty reply
    // leaves type 9 and length 7 as they were.
    const Case kCases[] = {
        {"buffer smaller than the data", Bytes("4F 11 22 33"), 2, false, "0x4f 2: 11 22 EE EE"},
        {"buffer larger than the data", Bytes("4F 11 22 33"), 10, false, "0x4f 3: 11 22 33 EE"},
        {"type only", Bytes("4F"), 10, false, "0x4f 0: EE EE EE EE"},
        {"return code only", "", 10, false, "0x9 7: EE EE EE EE"},
        {"no buffer", Bytes("4F 11 22 33"), 10, true, "0x4f 0: EE EE EE EE"},
    };
    for (const Case& c : kCases)
    {
        m_oSim.SetHandler(0x26A, Answer(c.strReply));
        // EE marks the bytes that the call did not write.
        uint8_t aBuffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        uint8_t nType = 9;
        uint16_t nLength = 7;
        ASSERT_EQ(m_poClient->SDOReadBlock(1, 0x1008, 0, 1000, c.nBufferSize, nType, nLength,
                                           c.bNullBuffer ? nullptr : aBuffer),
                  0)
            << c.pszName;
        std::ostringstream oOutputs;
        oOutputs << "0x" << std::hex << unsigned(nType) << std::dec << " " << nLength << ": "
                 << Hex(std::string(reinterpret_cast<const char*>(aBuffer), sizeof(aBuffer)));
        EXPECT_EQ(oOutputs.str(), c.pszOutputs) << c.pszName;
    }
}

TEST_F(CCANopenClient, ObjectsRoundTripThroughTheGatewayDictionary)
{
    Connect("127.0.0.213");
    uint8_t nType = 0;
    uint32_t nValue = 0;
    // No handler is scripted here, so the gateway's own dictionary answers. The write stores
    // 0x0F06 as the two bytes 06 0F, and the read returns it with type 0x4B.
    ASSERT_EQ(m_poClient->SDOWrite(7, 0x2B, 0x6040, 0, 1000, 0x0F06, nType, nValue), 0);
    EXPECT_EQ(nType, 0x60);
    std::string strStored;
    ASSERT_TRUE(m_oCAN.GetCANopen().GetObject(7, 0x6040, 0, strStored));
    EXPECT_EQ(Hex(strStored), "06 0F");
    ASSERT_EQ(m_poClient->SDORead(7, 0x6040, 0, 1000, nType, nValue), 0);
    EXPECT_EQ(nType, 0x4B);
    EXPECT_EQ(nValue, 0x0F06u);

    const std::string strBlock = "a block of more than four bytes";
    ASSERT_EQ(m_poClient->SDOWriteBlock(7, 0x2100, 1, 1000, static_cast<uint16_t>(strBlock.size()),
                                        reinterpret_cast<const uint8_t*>(strBlock.data()), nType, nValue),
              0);
    // A block write replies with the number of bytes stored, here the 31 of the string.
    EXPECT_EQ(nValue, strBlock.size());
    uint8_t aBuffer[64] = {};
    uint16_t nLength = 0;
    ASSERT_EQ(m_poClient->SDOReadBlock(7, 0x2100, 1, 1000, sizeof(aBuffer), nType, nLength, aBuffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(aBuffer), nLength), strBlock);
    // Entries every node has.
    ASSERT_EQ(m_poClient->SDOReadBlock(99, 0x1008, 0, 1000, sizeof(aBuffer), nType, nLength, aBuffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(aBuffer), nLength), "Corvex Sim Node");
    // Node 99 was never written, so 0x191 comes from the default entries; the wait-time test below
    // relies on the same value.
    ASSERT_EQ(m_poClient->SDORead(99, 0x1000, 0, 1000, nType, nValue), 0);
    EXPECT_EQ(nValue, 0x191u);
}

TEST_F(CCANopenClient, GatewayFailuresBecomeCANopenResults)
{
    Connect("127.0.0.214");
    // Node 9 stays absent for the whole test, so its SDO reads and writes come back as 0x2FC.
    m_oCAN.GetCANopen().SetNodeAbsent(9, true);
    uint8_t nType = 0, nMode = 5;
    uint32_t nValue = 0;
    struct Case
    {
        const char* pszName;
        std::function<int32_t()> fnCall;
        int32_t nResult;
        const char* pszText;
    };
    // Cases run in order and share gateway state. The fourth case switches CANopen mode off, so
    // every later case sees mode 0; the last one shows that reading the mode still answers 0 while
    // the other commands get 0x2FE.
    const Case kCases[] = {
        {"missing object", [&] { return m_poClient->SDORead(1, 0x7777, 0, 1000, nType, nValue); }, 0x2FD,
         "CANOpen NACK (No Acknowledge)"},
        {"absent node", [&] { return m_poClient->SDORead(9, 0x1000, 0, 1000, nType, nValue); }, 0x2FC,
         "CANOpen block timeout"},
        {"absent node written", [&] { return m_poClient->SDOWrite(9, 0x23, 0x1000, 0, 100, 1, nType, nValue); }, 0x2FC,
         "CANOpen block timeout"},
        {"mode off",
         [&] {
             m_oCAN.GetCANopen().SetMode(0);
             return m_poClient->SendSYNC();
         },
         0x2FE, "CANOpen mode not switched on"},
        {"mode off, NMT", [&] { return m_poClient->SendNMT(1, 1); }, 0x2FE, "CANOpen mode not switched on"},
        {"mode off, SDO", [&] { return m_poClient->SDORead(1, 0x1000, 0, 100, nType, nValue); }, 0x2FE,
         "CANOpen mode not switched on"},
        {"mode off, reading the mode", [&] { return m_poClient->GetCANopenConfig(nMode); }, 0, "no error"},
    };
    for (const Case& c : kCases)
    {
        const int32_t nResult = c.fnCall();
        EXPECT_EQ(nResult, c.nResult) << c.pszName;
        EXPECT_EQ(CCorvexClient::GetErrorText(nResult), c.pszText) << c.pszName;
    }
    // GetCANopenConfig overwrote the starting 5 with the gateway's mode 0.
    EXPECT_EQ(nMode, 0);
    // Setting the mode works while it is off, and it turns the master back on for the calls below.
    EXPECT_EQ(m_poClient->SetCANopenConfig(1), 0);
    EXPECT_EQ(m_oCAN.GetCANopen().GetMode(), 1);
    // A reply of the return code alone gives mode 0.
    m_oSim.SetHandler(0x261, Answer(""));
    nMode = 5;
    EXPECT_EQ(m_poClient->GetCANopenConfig(nMode), 0);
    EXPECT_EQ(nMode, 0);
    // A null data pointer with a length of 4 makes SDOWriteBlock return 0x920000.
    EXPECT_EQ(m_poClient->SDOWriteBlock(1, 0x2000, 0, 100, 4, nullptr, nType, nValue), 0x920000);
}

TEST_F(CCANopenClient, SDOCommandsWaitTwiceTheSDOTimeout)
{
    // The client's own time-out (long enough to connect on a loaded
    // machine) is far shorter than the gateway's delay.
    Connect("127.0.0.215", 1000);
    // This fault is not wrapped in Once, so the 3000 ms delay applies to both SDORead calls below.
    m_oSim.SetFault(0x268, CCorvexSimFault::Delay(3000));
    uint8_t nType = 0;
    uint32_t nValue = 0;
    // 2 x 10000 ms covers the delay.
    EXPECT_EQ(m_poClient->SDORead(1, 0x1000, 0, 10000, nType, nValue), 0);
    // 0x191 is the object 0x1000 value that a never-written node answers with, as in the
    // dictionary test above.
    EXPECT_EQ(nValue, 0x191u);
    // 2 x 50 ms does not.
    EXPECT_EQ(m_poClient->SDORead(1, 0x1000, 0, 50, nType, nValue), 0x40000);
    // Other CANopen commands wait the client's time-out.
    m_oSim.SetFault(0x264, CCorvexSimFault::Delay(3000));
    EXPECT_EQ(m_poClient->SendSYNC(), 0x40000);
}
