// Stand-in gateway tool: the options of the analog/digital, I2C, SPI and
// flash programmer ports.
#include <gtest/gtest.h>

#include "corvexsimoptions.h"

TEST(CorvexSimKindOptions, KindPortsOpenBesideTheCANPorts)
{
    CCorvexSimOptions oOptions;
    std::string strError;
    // Both "--opt value" and "--opt=value" are accepted. "5002,0" opens two SPI ports. --analog
    // takes decimal and hex up to 4294967295. The text after '=' in --reply is hex bytes whose
    // first byte becomes the return code and the rest the data.
    ASSERT_TRUE(oOptions.Parse({"--port", "5001", "--i2c-port", "5000", "--spi-port=5002,0", "--ad-port", "5006",
                                "--flash-port", "5008", "--analog", "16,0x20,4294967295", "--reply",
                                "0x108=00 80 1A 06 00", "--reply=0x926=21"},
                               strError))
        << strError;
    // Only --port ends up in m_oPorts; the ports of the other kinds are kept apart in m_oKinds.
    EXPECT_EQ(oOptions.m_oPorts, std::vector<uint16_t>{5001});
    const auto& oPorts = oOptions.m_oKinds.m_oPorts;
    ASSERT_EQ(oPorts.size(), 5u);
    // The option order gives type 1 for I2C, 3 twice for the two SPI ports, 7 for analog/digital
    // and 9 for flash.
    const int32_t kTypes[] = {1, 3, 3, 7, 9};
    const uint16_t kPorts[] = {5000, 5002, 0, 5006, 5008};
    for (size_t i = 0; i < oPorts.size(); ++i)
    {
        EXPECT_EQ(oPorts[i].m_nDeviceType, kTypes[i]) << i;
        EXPECT_EQ(oPorts[i].m_nPort, kPorts[i]) << i;
    }
    EXPECT_EQ(oOptions.m_oKinds.m_oAnalogValues, (std::vector<uint32_t>{16, 32, 0xFFFFFFFFu}));
    ASSERT_EQ(oOptions.m_oKinds.m_oReplies.size(), 2u);
    EXPECT_EQ(oOptions.m_oKinds.m_oReplies[0].first, 0x108);
    EXPECT_EQ(oOptions.m_oKinds.m_oReplies[0].second.m_nReturn, 0);
    EXPECT_EQ(oOptions.m_oKinds.m_oReplies[0].second.m_strData, std::string("\x80\x1A\x06\x00", 4));
    EXPECT_EQ(oOptions.m_oKinds.m_oReplies[1].first, 0x926);
    EXPECT_EQ(oOptions.m_oKinds.m_oReplies[1].second.m_nReturn, 0x21);
    // "21" has no bytes after the return code, so the data is empty.
    EXPECT_EQ(oOptions.m_oKinds.m_oReplies[1].second.m_strData, "");
    EXPECT_NE(CCorvexSimOptions::Usage("corvexsim").find("--flash-port"), std::string::npos);
}

TEST(CorvexSimKindOptions, KindPortsAloneOpenNoCANPort)
{
    CCorvexSimOptions oOptions;
    std::string strError;
    // A kind port on its own is a valid command line, and no CAN port is added by default.
    ASSERT_TRUE(oOptions.Parse({"--ad-port", "0"}, strError)) << strError;
    EXPECT_TRUE(oOptions.m_oPorts.empty());
    ASSERT_EQ(oOptions.m_oKinds.m_oPorts.size(), 1u);
}

TEST(CorvexSimKindOptions, BadValuesAreRefused)
{
    // The cases refused are a port over 65535, nothing after a comma, a word that is not a number,
    // a missing value, a negative or 33-bit analog value, a reply without '=' or without bytes, a
    // command word with the 0x8000 bit set, and a single hex digit.
    const std::vector<std::vector<std::string>> kCases = {
        {"--i2c-port", "65536"}, {"--spi-port", "5002,"}, {"--ad-port", "x"},
        {"--flash-port"},        {"--analog", "1,-2"},    {"--analog", "4294967296"},
        {"--reply", "0x108"},    {"--reply", "0x8108=00"}, {"--reply", "0x108="},
        {"--reply", "0x108=0"},
    };
    for (const auto& oCase : kCases)
    {
        SCOPED_TRACE(oCase[0] + " " + (oCase.size() > 1 ? oCase[1] : ""));
        CCorvexSimOptions oOptions;
        std::string strError;
        EXPECT_FALSE(oOptions.Parse(oCase, strError));
        // Every refusal comes with a message.
        EXPECT_FALSE(strError.empty());
    }
}
