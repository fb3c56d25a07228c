// Stand-in gateway: the analog READ and the scripted replies of the I2C, SPI
// and flash programmer kinds, byte by byte over a real socket.
#include <gtest/gtest.h>

#include <memory>

#include "corvexsim.h"
#include "corvexsimkindoptions.h"
#include "corvexsimkinds.h"
#include "corvexsimtestclient.h"

using namespace corvexsimtest;

namespace
{
// A loopback address of its own keeps this sim apart from those that the other test files start.
const char kAddress[] = "127.0.0.6";

// A sim of one kind with its handlers and a raw client connected to it.
class CKindSim
{
public:
    // The kinds object is built on m_oSim, which is declared first and so exists by then. Port 0
    // leaves the port choice to Start, and GetPort reads it back.
    explicit CKindSim(int32_t nDeviceType) : m_oSim(nDeviceType), m_poKinds(std::make_unique<CCorvexSimKinds>(m_oSim))
    {
        EXPECT_EQ(m_oSim.Start(kAddress, 0), 0);
        EXPECT_TRUE(m_oClient.Connect(kAddress, m_oSim.GetPort()));
    }

    // Sends one telegram and waits for the next frame, so each request is answered before the next
    // one goes out.
    std::string Ask(uint16_t nCommand, uint16_t nNumber, const std::string& strPayload = std::string())
    {
        EXPECT_TRUE(m_oClient.Send(Telegram(nCommand, nNumber, strPayload)));
        return m_oClient.ReadFrame();
    }

    CCorvexSim m_oSim;
    std::unique_ptr<CCorvexSimKinds> m_poKinds;
    CTestClient m_oClient;
};
}  // namespace

TEST(CorvexSimKinds, EveryWordOfEveryKindAnswersZeroByDefault)
{
    struct Case
    {
        int32_t nDeviceType;
        size_t nWords;
    };
    // Number of command words for each kind type: 13 for type 1, 4 for type 3, 1 for type 7 and 10
    // for type 9.
    const Case kCases[] = {{1, 13}, {3, 4}, {7, 1}, {9, 10}};
    for (const Case& c : kCases)
    {
        CKindSim oKind(c.nDeviceType);
        const std::vector<uint16_t> oWords = CCorvexSimKinds::GetCommandWords(c.nDeviceType);
        EXPECT_EQ(oWords.size(), c.nWords) << c.nDeviceType;
        uint16_t nNumber = 1;
        for (const uint16_t nWord : oWords)
        {
            // The high byte of each word is its type, for example 0x730 gives 7.
            EXPECT_EQ(nWord >> 8, c.nDeviceType);
            EXPECT_STRNE(CCorvexSimKinds::GetCommandName(nWord), "") << std::hex << nWord;
            const std::string strPayload = Bytes("11 22 33");
            // The default answer repeats the command with the 0x8000 bit set and the same number,
            // and its payload is the single return byte 00, whatever the request carried.
            EXPECT_EQ(Hex(oKind.Ask(nWord, nNumber, strPayload)),
                      Hex(Telegram(static_cast<uint16_t>(nWord | 0x8000), nNumber, Bytes("00"))))
                << std::hex << nWord;
            CCorvexSimRequest oRequest;
            // The log keeps the request payload even though the default answer ignores it.
            ASSERT_TRUE(oKind.m_oSim.GetLog().WaitForCommand(nWord, TEST_WAIT_MS, &oRequest));
            EXPECT_EQ(oRequest.m_strPayload, strPayload);
            ++nNumber;
        }
    }
}

TEST(CorvexSimKinds, OtherTypesGetNoHandlers)
{
    // Type 2 is not a kind, so it has no words and no names; 0x203 carries type byte 2.
    EXPECT_FALSE(CCorvexSimKinds::IsKind(2));
    EXPECT_TRUE(CCorvexSimKinds::GetCommandWords(2).empty());
    EXPECT_STREQ(CCorvexSimKinds::GetCommandName(0x203), "");
    CCorvexSim oSim(2);
    CCorvexSimKinds oKinds(oSim);
    // A kinds object on a type-2 sim installs none of the handlers.
    EXPECT_FALSE(oSim.HasHandler(0x730));
    EXPECT_FALSE(oSim.HasHandler(0x110));
    EXPECT_FALSE(oSim.HasHandler(0x203));
}

TEST(CorvexSimKinds, AnalogReadAnswersTheSetValues)
{
    CKindSim oKind(7);
    // Before any values are set, READ returns only the return byte 00.
    EXPECT_EQ(Hex(oKind.Ask(0x730, 1)), Hex(Telegram(0x8730, 1, Bytes("00"))));
    oKind.m_poKinds->SetAnalogValues({16, 0x12345678});
    EXPECT_EQ(oKind.m_poKinds->GetAnalogValues(), (std::vector<uint32_t>{16, 0x12345678}));
    // Each value follows the return byte as 4 bytes little-endian: 16 becomes "10 00 00 00" and
    // 0x12345678 becomes "78 56 34 12".
    EXPECT_EQ(Hex(oKind.Ask(0x730, 2)), Hex(Telegram(0x8730, 2, Bytes("00 10 00 00 00 78 56 34 12"))));
    // The common commands of type 7 answer as well.
    EXPECT_EQ(Hex(oKind.Ask(0x701, 3)), Hex(Telegram(0x8701, 3, Bytes("00"))));
}

TEST(CorvexSimKinds, QueuedRepliesGoFirstThenTheStandingOne)
{
    CKindSim oKind(3);
    // SetReply gives the standing answer. Each QueueReply is used once, in the order queued,
    // before the standing one, as the answers to numbers 1 to 4 show.
    oKind.m_poKinds->SetReply(0x308, CCorvexSimKinds::MakeReply(0, Bytes("AA")));
    oKind.m_poKinds->QueueReply(0x308, CCorvexSimKinds::MakeReply(0x20, Bytes("01")));
    oKind.m_poKinds->QueueReply(0x308, CCorvexSimKinds::MakeReply(0x21));
    CCorvexSimReply oSilent;
    oSilent.m_bSend = false;
    // A reply with m_bSend false uses up the request but sends nothing.
    oKind.m_poKinds->QueueReply(0x314, oSilent);
    EXPECT_EQ(Hex(oKind.Ask(0x308, 1)), Hex(Telegram(0x8308, 1, Bytes("20 01"))));
    EXPECT_EQ(Hex(oKind.Ask(0x308, 2)), Hex(Telegram(0x8308, 2, Bytes("21"))));
    EXPECT_EQ(Hex(oKind.Ask(0x308, 3)), Hex(Telegram(0x8308, 3, Bytes("00 AA"))));
    EXPECT_EQ(Hex(oKind.Ask(0x308, 4)), Hex(Telegram(0x8308, 4, Bytes("00 AA"))));
    // Other words keep their default; an unsent reply answers nothing.
    EXPECT_TRUE(oKind.m_oClient.Send(Telegram(0x314, 5)));
    // The next frame read is the answer to number 6, which shows that request 5 (0x314) got no
    // answer.
    EXPECT_EQ(Hex(oKind.Ask(0x303, 6)), Hex(Telegram(0x8303, 6, Bytes("00"))));
    // After ClearReplies, 0x308 is back to the default answer 00, with no standing reply left.
    oKind.m_poKinds->ClearReplies();
    EXPECT_EQ(Hex(oKind.Ask(0x308, 7)), Hex(Telegram(0x8308, 7, Bytes("00"))));
}

TEST(CorvexSimKinds, HandlersOutliveTheKindsObject)
{
    CKindSim oKind(9);
    oKind.m_poKinds->SetReply(0x926, CCorvexSimKinds::MakeReply(0, "V1"));
    oKind.m_poKinds.reset();
    // The reply set before the reset is still sent after the kinds object is destroyed.
    EXPECT_EQ(Hex(oKind.Ask(0x926, 1)), Hex(Telegram(0x8926, 1, Bytes("00 56 31"))));
}

TEST(CorvexSimKinds, ToolOptionsGiveEachPortTheRepliesOfItsType)
{
    CCorvexSimKindOptions oOptions;
    std::string strError;
    // Parse returns TAKEN for the options it handles and NOT_MINE for the others, with no error
    // text for either.
    ASSERT_EQ(oOptions.Parse("--analog", "7,8", strError), CCorvexSimKindOptions::TAKEN);
    ASSERT_EQ(oOptions.Parse("--reply", "0x108=21 05", strError), CCorvexSimKindOptions::TAKEN);
    ASSERT_EQ(oOptions.Parse("--reply", "0x730=00 01", strError), CCorvexSimKindOptions::TAKEN);
    EXPECT_EQ(oOptions.Parse("--rate", "5", strError), CCorvexSimKindOptions::NOT_MINE);
    EXPECT_TRUE(strError.empty());
    {
        CKindSim oKind(1);
        // Apply installs the parsed options on a kinds object, so the type-1 sim answers 0x108
        // with return code 21 and data 05.
        oOptions.Apply(*oKind.m_poKinds);
        EXPECT_EQ(Hex(oKind.Ask(0x108, 1)), Hex(Telegram(0x8108, 1, Bytes("21 05"))));
    }
    {
        CKindSim oKind(7);
        oOptions.Apply(*oKind.m_poKinds);
        // The analog values parsed from "7,8" reach the type-7 kinds object.
        EXPECT_EQ(oKind.m_poKinds->GetAnalogValues(), (std::vector<uint32_t>{7, 8}));
        // A scripted reply goes before the values.
        EXPECT_EQ(Hex(oKind.Ask(0x730, 1)), Hex(Telegram(0x8730, 1, Bytes("00 01"))));
    }
}
