// Analog/digital client against the stand-in gateway over loopback: the
// analog READ, both forms of the digital read, and the digital write.
#include <gtest/gtest.h>

#include "corvexclientad.h"
#include "kindclientfixture.h"

using namespace kindtest;

namespace
{
class AdClient : public CKindFixture<CCorvexClientAD>
{
protected:
    AdClient() : CKindFixture(CCorvexClient::DEVICE_AD, "127.0.0.2") {}
};
}  // namespace

TEST_F(AdClient, ReadAnalogTakesTheConfiguredValues)
{
    // 0xFFFFFFFF is included so that the full unsigned 32-bit range has to survive the round trip.
    m_oKinds.SetAnalogValues({16, 32, 0xFFFFFFFFu, 12800});
    // The list starts with a value the gateway never sends, so the check shows that ReadAnalog
    // replaces the contents rather than appending to them.
    std::vector<uint32_t> oValues = {99};
    ASSERT_EQ(m_poClient->ReadAnalog(oValues), 0);
    EXPECT_EQ(oValues, (std::vector<uint32_t>{16, 32, 0xFFFFFFFFu, 12800}));
    // The READ request on word 0x730 carries no payload.
    EXPECT_EQ(NextPayload(0x730), "");
    const std::string strLine = TraceLine("READ requested to");
    EXPECT_EQ(Head(strLine, "READ requested to 127.0.0.2" + Tail("corvexclientad.cpp")),
              "READ requested to 127.0.0.2" + Tail("corvexclientad.cpp"));
}

TEST_F(AdClient, ReadAnalogReplyRules)
{
    struct Case
    {
        const char* pszReply;
        int32_t nResult;
        std::vector<uint32_t> oValues;
    };
    // The first reply byte is the return byte, and the rest are read as 4-byte values, least
    // significant byte first. "00 01 02 03 04 05 06" has six data bytes, so one value, 0x04030201,
    // is read and the last two bytes are dropped. Three data bytes give no value at all, and
    // return byte FF gives 0x7FF with an empty list.
    const Case kCases[] = {
        {"00 10 00 00 00 20 00 00 00", 0, {16, 32}},
        {"00", 0, {}},
        {"FF", 0x7FF, {}},
        {"00 01 02 03 04 05 06", 0, {0x04030201}},
        {"00 01 02 03", 0, {}},
    };
    for (const Case& c : kCases)
    {
        m_oKinds.QueueReply(0x730, Reply(c.pszReply));
        // Each case starts from a non-empty list, so an empty expectation proves the list was
        // cleared.
        std::vector<uint32_t> oValues = {1, 2, 3};
        const int32_t nResult = m_poClient->ReadAnalog(oValues);
        EXPECT_EQ(nResult, c.nResult) << c.pszReply;
        EXPECT_EQ(oValues, c.oValues) << c.pszReply;
    }
    EXPECT_EQ(CCorvexClient::GetErrorText(0x7FF), "Corvex command failed");
}

TEST_F(AdClient, ReadAnalogFailuresLeaveTheListEmpty)
{
    ConnectClient(1000);
    struct Case
    {
        const char* pszName;
        CCorvexSimFault oFault;
        int32_t nResult;
    };
    // Each transport failure has its own result code, and none of them leaves the list's earlier
    // contents in place.
    const Case kCases[] = {
        {"no reply", CCorvexSimFault::NoReply(), 0x40000},
        {"wrong check byte", CCorvexSimFault::WrongCheck(), 0xA0000},
        {"empty confirmation", CCorvexSimFault::EmptyPayload(), 0xC0000},
    };
    m_oKinds.SetAnalogValues({5, 6});
    for (const Case& c : kCases)
    {
        // Once limits the fault to the next 0x730 request, so each case meets only its own fault.
        m_oSim.SetFault(0x730, Once(c.oFault));
        std::vector<uint32_t> oValues = {1, 2, 3};
        EXPECT_EQ(m_poClient->ReadAnalog(oValues), c.nResult) << c.pszName;
        EXPECT_TRUE(oValues.empty()) << c.pszName;
    }
}

TEST_F(AdClient, DigitalReadInBothFormsAndWrite)
{
    m_oSim.SetDigitalInputs(0x00123456);
    ASSERT_EQ(m_poClient->WriteDigital(0xA5), 0);
    // The write goes out on word 0x741 as four bytes, least significant first.
    EXPECT_EQ(Hex(NextPayload(0x741)), "A5 00 00 00");
    EXPECT_EQ(m_oSim.GetDigitalOutputs(), 0xA5u);

    uint32_t nInputs = 0, nOutputs = 0;
    ASSERT_EQ(m_poClient->ReadDigital(nInputs, nOutputs), 0);
    EXPECT_EQ(nInputs, 0x00123456u);
    EXPECT_EQ(nOutputs, 0xA5u);

    // The split form gives the low byte of the input word as nInputs and the next two bytes as the
    // extras, so 0x00123456 yields 0x56, 0x34 and 0x12.
    uint8_t nExtra1 = 0, nExtra2 = 0;
    nInputs = 0;
    ASSERT_EQ(m_poClient->ReadDigital(nInputs, nExtra1, nExtra2), 0);
    EXPECT_EQ(nInputs, 0x56u);
    EXPECT_EQ(nExtra1, 0x34);
    EXPECT_EQ(nExtra2, 0x12);
    // Both read forms use the same request word, 0x740.
    EXPECT_EQ(m_oSim.GetLog().GetRequests(0x740).size(), 2u);
}

TEST_F(AdClient, SplitDigitalReadWorksOnTheWordItWasGiven)
{
    // A reply too short for the bits leaves the word as given; it is split all the same.
    m_oSim.SetHandler(0x740, [](const CCorvexSimRequest&, CCorvexSimReply& oReply) { oReply.m_strData = "\x01\x02"; });
    // The two-byte reply is too short to replace the word, so the split works on 0x00ABCDEF and
    // gives 0xEF, 0xCD and 0xAB.
    uint32_t nInputs = 0x00ABCDEF;
    uint8_t nExtra1 = 0, nExtra2 = 0;
    ASSERT_EQ(m_poClient->ReadDigital(nInputs, nExtra1, nExtra2), 0);
    EXPECT_EQ(nInputs, 0xEFu);
    EXPECT_EQ(nExtra1, 0xCD);
    EXPECT_EQ(nExtra2, 0xAB);

    // A failure changes nothing.
    m_oSim.SetFault(0x740, Once(CCorvexSimFault::ReturnByte(0xFF)));
    nInputs = 0x00123456;
    nExtra1 = 1;
    nExtra2 = 2;
    EXPECT_EQ(m_poClient->ReadDigital(nInputs, nExtra1, nExtra2), 0x7FF);
    EXPECT_EQ(nInputs, 0x00123456u);
    EXPECT_EQ(nExtra1, 1);
    EXPECT_EQ(nExtra2, 2);
}
