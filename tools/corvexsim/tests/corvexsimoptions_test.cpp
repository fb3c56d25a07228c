// Stand-in gateway tool: command-line options.
#include <gtest/gtest.h>

#include "corvexsimoptions.h"

namespace
{
// Forwards to the member Parse: the result is true when the arguments are taken, and on refusal
// strError holds the message, as the refusal test checks.
bool Parse(const std::vector<std::string>& oArguments, CCorvexSimOptions& oOptions, std::string& strError)
{
    return oOptions.Parse(oArguments, strError);
}
}  // namespace

TEST(CorvexSimOptions, DefaultsListenOnTheCANPort)
{
    CCorvexSimOptions oOptions;
    std::string strError;
    // An empty argument list must parse, and the defaults then give the loopback address with the
    // single port 5001.
    ASSERT_TRUE(Parse({}, oOptions, strError)) << strError;
    EXPECT_EQ(oOptions.m_strAddress, "127.0.0.1");
    EXPECT_EQ(oOptions.m_oPorts, std::vector<uint16_t>{5001});
    EXPECT_EQ(oOptions.m_nDeviceType, 2);
    // Without --device-id the device ID follows the type: the default type 2 gives ID 2, and in
    // the next test --type 7 gives ID 7.
    EXPECT_EQ(oOptions.m_oInfo.m_nDeviceID, 2u);
    EXPECT_EQ(oOptions.m_nRate, 0u);
    EXPECT_EQ(oOptions.m_nIndicationCommand, 0x203);
    // The default payload is 13 bytes, so the default counter offset 5 leaves room for a 4-byte
    // counter at bytes 5 to 8.
    EXPECT_EQ(oOptions.m_strIndicationPayload.size(), 13u);
    EXPECT_EQ(oOptions.m_nCounterOffset, 5);
}

TEST(CorvexSimOptions, EveryOptionIsTaken)
{
    CCorvexSimOptions oOptions;
    std::string strError;
    // Both "--name value" and "--name=value" are taken. --ports takes a comma list and --port adds
    // one more, so the ports end as 5001, 5101, 0.
    ASSERT_TRUE(Parse({"--address", "127.0.0.120", "--ports=5001,5101", "--port", "0", "--type", "7", "--sw-version",
                       "0x010203", "--hw-version=5", "--serial", "0A0B0C0D", "--mac", "02:00:5e:10:20:30",
                       "--derivate", "3", "--status", "Ready now", "--inputs", "0xF0", "--outputs", "15", "--rate",
                       "1000", "--indication-command", "0x264", "--indication-payload", "01 02 03 04 05",
                       "--counter-offset", "1", "--indication-count", "10", "-q"},
                      oOptions, strError))
        << strError;
    EXPECT_EQ(oOptions.m_strAddress, "127.0.0.120");
    EXPECT_EQ(oOptions.m_oPorts, (std::vector<uint16_t>{5001, 5101, 0}));
    EXPECT_EQ(oOptions.m_nDeviceType, 7);
    // A 0x prefix reads the number as hex, so 0x010203 is kept as that value.
    EXPECT_EQ(oOptions.m_oInfo.m_nSWVersion, 0x010203u);
    EXPECT_EQ(oOptions.m_oInfo.m_nHWVersion, 5u);
    // --serial takes 8 hex digits as 4 bytes in written order: 0A0B0C0D gives 0x0A at index 0 and
    // 0x0D at index 3.
    EXPECT_EQ(oOptions.m_oInfo.m_acSerial[0], 0x0A);
    EXPECT_EQ(oOptions.m_oInfo.m_acSerial[3], 0x0D);
    // The MAC's third group, lower-case 5e, lands at index 2 as 0x5E.
    EXPECT_EQ(oOptions.m_oInfo.m_acMAC[2], 0x5E);
    EXPECT_EQ(oOptions.m_oInfo.m_nDeviceID, 7u);
    EXPECT_EQ(oOptions.m_oInfo.m_nSWDerivateID, 3u);
    EXPECT_EQ(oOptions.m_strStatus, "Ready now");
    EXPECT_EQ(oOptions.m_nInputs, 0xF0u);
    EXPECT_EQ(oOptions.m_nOutputs, 15u);
    EXPECT_EQ(oOptions.m_nRate, 1000u);
    EXPECT_EQ(oOptions.m_nIndicationCommand, 0x264);
    // The payload's space-separated hex pairs become raw bytes, and with counter offset 1 the
    // 4-byte counter still fits in the 5 bytes.
    EXPECT_EQ(oOptions.m_strIndicationPayload, std::string("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(oOptions.m_nCounterOffset, 1);
    EXPECT_EQ(oOptions.m_nIndicationCount, 10u);
    EXPECT_TRUE(oOptions.m_bQuiet);
}

TEST(CorvexSimOptions, BadArgumentsAreRefusedWithAMessage)
{
    // Each case must fail and leave a message. The cases are values out of range (port 65536, type
    // 128, a 33-bit version, device ID 256, command 0x8203), a trailing comma, a missing value,
    // "-1", "0x" with no digits, a 5-group MAC, a 7-digit serial, the non-hex pair "0G", and a
    // counter that does not fit (offset 0 in 2 bytes, offset 10 in the default 13). Unknown
    // options and bare words fail too.
    const std::vector<std::vector<std::string>> kCases = {
        {"--port", "65536"},
        {"--port", "5001,"},
        {"--port", "-1"},
        {"--port"},
        {"--type", "128"},
        {"--sw-version", "0x100000000"},
        {"--mac", "02:00:00:00:00"},
        {"--serial", "0102030"},
        {"--device-id", "256"},
        {"--rate", "fast"},
        {"--indication-command", "0x8203"},
        {"--indication-payload", "0G"},
        {"--indication-payload", "01 02", "--counter-offset", "0"},
        {"--counter-offset", "10"},
        {"--address", ""},
        {"--bogus", "1"},
        {"stray"},
        {"--port", "0x"},
    };
    for (const auto& oCase : kCases)
    {
        // Names the option and its value in the trace so a failing case can be told apart. A
        // one-word case shows just that word.
        SCOPED_TRACE(oCase.empty() ? std::string() : oCase[0] + " " + (oCase.size() > 1 ? oCase[1] : ""));
        CCorvexSimOptions oOptions;
        std::string strError;
        EXPECT_FALSE(Parse(oCase, oOptions, strError));
        EXPECT_FALSE(strError.empty());
    }
}

TEST(CorvexSimOptions, LeadingZeroIsDecimalNotOctal)
{
    CCorvexSimOptions oOptions;
    std::string strError;
    // 05001 gives 5001, not its octal reading.
    ASSERT_TRUE(Parse({"--port", "05001"}, oOptions, strError)) << strError;
    EXPECT_EQ(oOptions.m_oPorts, std::vector<uint16_t>{5001});
}

TEST(CorvexSimOptions, HelpNeedsNoPort)
{
    CCorvexSimOptions oOptions;
    std::string strError;
    // --help alone parses, and the usage text mentions --rate.
    ASSERT_TRUE(Parse({"--help"}, oOptions, strError));
    EXPECT_TRUE(oOptions.m_bHelp);
    EXPECT_NE(CCorvexSimOptions::Usage("corvexsim").find("--rate"), std::string::npos);
}
