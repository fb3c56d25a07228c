// Stand-in gateway: the refusals a person needs to see the program's error
// boxes, a refused OPEN and a refused baud rate, through their tool options
// and on the wire.
#include <gtest/gtest.h>

#include "corvexsim.h"
#include "corvexsimcan.h"
#include "corvexsimcanoptions.h"
#include "corvexsimtestclient.h"

using namespace corvexsimtest;

TEST(CorvexSimRefusals, OptionsAreTakenOut)
{
    CCorvexSimCANOptions oOptions;
    // --refuse-baudrate takes a comma list in decimal or hex. Extract removes its own options and
    // leaves the rest in order for the general parser.
    std::vector<std::string> oArguments = {"--refuse-open", "--port", "5001", "--refuse-baudrate=125000,0x01031C05"};
    std::string strError;
    ASSERT_TRUE(oOptions.Extract(oArguments, strError)) << strError;
    EXPECT_EQ(oArguments, (std::vector<std::string>{"--port", "5001"}));
    EXPECT_TRUE(oOptions.m_bRefuseOpen);
    EXPECT_EQ(oOptions.m_oRefusedBaudrates, (std::vector<uint32_t>{125000, 0x01031C05}));

    // An empty list, a trailing comma and a non-number each make Extract fail.
    for (const char* pszBad : {"--refuse-baudrate=", "--refuse-baudrate=125000,", "--refuse-baudrate=fast"})
    {
        CCorvexSimCANOptions oBad;
        std::vector<std::string> oBadArguments = {pszBad};
        EXPECT_FALSE(oBad.Extract(oBadArguments, strError)) << pszBad;
    }
}

TEST(CorvexSimRefusals, RefusedOpenAndBaudrateAreAnsweredWithTheirReturnBytes)
{
    CCorvexSim oSim;
    CCorvexSimCAN oCAN(oSim);
    // Port 0 lets the system choose, and GetPort then gives the port that was bound.
    ASSERT_EQ(oSim.Start("127.0.10.1", 0), 0);
    CTestClient oClient;
    ASSERT_TRUE(oClient.Connect("127.0.10.1", oSim.GetPort()));
    oSim.GetDevice().SetOpenRefused(true);
    oCAN.SetRefusedBaudrates({125000});

    struct Case
    {
        const char* pszName;
        uint16_t nCommand;
        const char* pszPayload;
        const char* pszReply;
    };
    // The baud rate is read little-endian from payload bytes 1 to 4. 48 E8 01 00 is 125000, which
    // is refused with return byte 0x24; A0 86 01 00 is 100000, which is accepted with 00.
    const Case kCases[] = {
        {"refused OPEN", 0x201, "", "01"},
        {"refused baud rate", 0x207, "00 48 E8 01 00 00 00 00", "24"},
        {"another baud rate", 0x207, "00 A0 86 01 00 00 00 00", "00"},
    };
    uint16_t nNumber = 1;
    for (const Case& c : kCases)
    {
        // Each request takes the next number, and its answer must carry that number and the
        // command with 0x8000 set.
        ASSERT_TRUE(oClient.Send(Telegram(c.nCommand, nNumber, Bytes(c.pszPayload))));
        EXPECT_EQ(Hex(oClient.ReadFrame()), Hex(Telegram(c.nCommand | 0x8000, nNumber, Bytes(c.pszReply))))
            << c.pszName;
        ++nNumber;
    }
    // The refused rate left the globals alone; the accepted one took effect.
    EXPECT_EQ(oCAN.GetGlobals().m_nBaudrate, 100000u);
    // The refused OPEN was not counted as an open. Once the refusal is lifted, the same command is
    // answered 00 and counted.
    EXPECT_EQ(oSim.GetDevice().GetOpenCount(), 0u);
    oSim.GetDevice().SetOpenRefused(false);
    ASSERT_TRUE(oClient.Send(Telegram(0x201, nNumber, "")));
    EXPECT_EQ(Hex(oClient.ReadFrame()), Hex(Telegram(0x8201, nNumber, Bytes("00"))));
    EXPECT_EQ(oSim.GetDevice().GetOpenCount(), 1u);
}
