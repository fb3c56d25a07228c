// Stand-in gateway tool: the CAN port options are taken out of the command
// line and the rest is left for the common options.
#include <gtest/gtest.h>

#include "corvexsimcanoptions.h"
#include "corvexsimoptions.h"

TEST(CorvexSimCANOptions, DefaultsLeaveEverythingOff)
{
    // Extract is given only options of the common set, and it must leave them as they are.
    CCorvexSimCANOptions oOptions;
    std::vector<std::string> oArguments = {"--port", "5001"};
    std::string strError;
    ASSERT_TRUE(oOptions.Extract(oArguments, strError)) << strError;
    EXPECT_EQ(oArguments, (std::vector<std::string>{"--port", "5001"}));
    EXPECT_FALSE(oOptions.m_bMonitor || oOptions.m_bConfirmData || oOptions.m_bTimestamps || oOptions.m_bCANopen);
    EXPECT_FALSE(oOptions.m_bTraffic);
    // Without --baudrate the rate defaults to 250000.
    EXPECT_EQ(oOptions.m_nBaudrate, 250000u);
}

TEST(CorvexSimCANOptions, OwnOptionsAreTakenOutTheRestStays)
{
    CCorvexSimCANOptions oOptions;
    // Values appear both as a following argument and after '=' (--bus-rate=5000,
    // --bus-canopen-every=10). The foreign options are interleaved to show that their order
    // survives.
    std::vector<std::string> oArguments = {"--monitor",      "--port",        "0",         "--bus-rate=5000",
                                           "--bus-ids",      "random",        "--timestamps", "--bus-format",
                                           "mixed",          "--bus-length",  "any",       "--status",
                                           "Ready",          "--bus-first-id", "0x700",    "--bus-count",
                                           "99",             "--canopen",     "--confirm-data", "--baudrate",
                                           "1000000",        "--bus-seed",    "7",         "--bus-canopen-every=10",
                                           "-q"};
    std::string strError;
    ASSERT_TRUE(oOptions.Extract(oArguments, strError)) << strError;
    EXPECT_EQ(oArguments, (std::vector<std::string>{"--port", "0", "--status", "Ready", "-q"}));
    EXPECT_TRUE(oOptions.m_bMonitor && oOptions.m_bConfirmData && oOptions.m_bTimestamps && oOptions.m_bCANopen);
    // No option named for it is given, yet the --bus-* options here leave traffic switched on.
    EXPECT_TRUE(oOptions.m_bTraffic);
    EXPECT_EQ(oOptions.m_nBaudrate, 1000000u);
    EXPECT_EQ(oOptions.m_oTraffic.m_nRate, 5000u);
    EXPECT_EQ(oOptions.m_oTraffic.m_nCount, 99u);
    EXPECT_EQ(oOptions.m_oTraffic.m_eIdentifiers, CCorvexSimCANTraffic::IDS_RANDOM);
    EXPECT_EQ(oOptions.m_oTraffic.m_eFormat, CCorvexSimCANTraffic::FORMAT_MIXED);
    // The word "any" for --bus-length is stored as -1.
    EXPECT_EQ(oOptions.m_oTraffic.m_nLength, -1);
    EXPECT_EQ(oOptions.m_oTraffic.m_nFirstIdentifier, 0x700u);
    EXPECT_EQ(oOptions.m_oTraffic.m_nSeed, 7u);
    EXPECT_EQ(oOptions.m_oTraffic.m_nCANopenEvery, 10u);
    // The rest parses as the common options.
    CCorvexSimOptions oCommon;
    // The leftovers must still be valid input to the common parser.
    ASSERT_TRUE(oCommon.Parse(oArguments, strError)) << strError;
    EXPECT_EQ(oCommon.m_strStatus, "Ready");
}

TEST(CorvexSimCANOptions, BadValuesAreRefused)
{
    // The refused inputs are: a non-number, a rate of 100000001, unknown words, a length of 9, an
    // identifier of 0x20000000 (one past 29 bits), a negative baud rate, a missing value and a
    // non-number after '='.
    const std::vector<std::vector<std::string>> kCases = {
        {"--bus-rate", "fast"},      {"--bus-rate", "100000001"}, {"--bus-ids", "odd"},
        {"--bus-format", "long"},    {"--bus-length", "9"},       {"--bus-first-id", "0x20000000"},
        {"--baudrate", "-1"},        {"--bus-count"},             {"--bus-canopen-every=x"},
    };
    for (const auto& oCase : kCases)
    {
        // A fresh object per case, so one refused case cannot affect the next.
        CCorvexSimCANOptions oOptions;
        std::vector<std::string> oArguments = oCase;
        std::string strError;
        EXPECT_FALSE(oOptions.Extract(oArguments, strError)) << oCase[0];
        // Every refusal must also explain itself in strError.
        EXPECT_FALSE(strError.empty()) << oCase[0];
    }
}
