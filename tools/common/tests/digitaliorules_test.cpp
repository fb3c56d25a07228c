// Rules of the digital input/output panel without a display: digital words
// and toggles, the analog calibration with its keys in the settings store,
// and the client's device types and names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "digitaliobits.h"
#include "digitaliocalibration.h"
#include "digitalioclient.h"

using namespace FX;

namespace
{
// Going by the cases, ToToggles turns bit i into toggle i for only the first nCount bits. For
// example, 0x05 with a count of 4 gives true, false, true, false because bits 0 and 2 are set,
// while 0xFFFFFFF0 gives four false toggles because only bits 4 and up are set. A count of 0 gives
// an empty vector even when bit 0 is set.
TEST(DigitalIOBits, WordToTogglesSetsToggleIFromBitI)
{
    struct Case
    {
        uint32_t nBits;
        size_t nCount;
        std::vector<bool> oPressed;
    };
    // In the case 0x80000001 with a count of 2, bit 31 lies outside the count and so adds no
    // toggle.
    const Case kCases[] = {
        {0x05, 4, {true, false, true, false}},
        {0x0A, 4, {false, true, false, true}},
        {0x00, 4, {false, false, false, false}},
        {0xFFFFFFF0, 4, {false, false, false, false}},
        {0x80000001, 2, {true, false}},
        {0x01, 0, {}},
    };
    for (const Case& oCase : kCases)
    {
        EXPECT_EQ(CDigitalIOBits::ToToggles(oCase.nBits, oCase.nCount), oCase.oPressed) << std::hex << oCase.nBits;
    }
}

// Counts above 32 are cut to 32, so asking for 40 toggles returns 32 and the last one is bit 31.
// The other way round, FromToggles gives 0xFFFFFFFF for 40 pressed toggles, so entries past index
// 31 add nothing.
TEST(DigitalIOBits, ThirtyTwoLinesAtMostAndTheHighestIsBit31)
{
    const std::vector<bool> oPressed = CDigitalIOBits::ToToggles(0x80000000, 40);
    ASSERT_EQ(oPressed.size(), 32u);
    EXPECT_TRUE(oPressed[31]);
    EXPECT_EQ(CDigitalIOBits::FromToggles(std::vector<bool>(40, true)), 0xFFFFFFFFu);
}

// FromToggles sets bit i for each pressed toggle i, so true, false, false, true gives 1 + 8 =
// 0x09, and an empty vector gives 0.
TEST(DigitalIOBits, PressedTogglesGiveTheWriteMask)
{
    struct Case
    {
        std::vector<bool> oPressed;
        uint32_t nMask;
    };
    const Case kCases[] = {
        {{true, false, false, true}, 0x09},
        {{false, true, false, true}, 0x0A},
        {{false, false, false, false}, 0x00},
        {{}, 0x00},
    };
    for (const Case& oCase : kCases)
    {
        EXPECT_EQ(CDigitalIOBits::FromToggles(oCase.oPressed), oCase.nMask);
    }
}

// The expected values follow Y1 + (raw - X1) * (Y2 - Y1) / (X2 - X1). With the defaults, raw 38400
// gives 25600 * 100 / 51200 = 50, and raw 0 gives -25, so the line goes on below X1. The falling
// line gives 10 + 50 * (-10 / 100) = 5. When X1 equals X2, the Y values are ignored and the raw
// value comes back unchanged.
TEST(DigitalIOCalibration, StraightLineThroughTheTwoPoints)
{
    struct Case
    {
        uint32_t nRaw;
        int32_t nX1;
        float fY1;
        int32_t nX2;
        float fY2;
        double dExpected;
    };
    const Case kCases[] = {
        // The defaults.
        {12800, 12800, 0.0f, 64000, 100.0f, 0.0},
        {64000, 12800, 0.0f, 64000, 100.0f, 100.0},
        {0, 12800, 0.0f, 64000, 100.0f, -25.0},
        {38400, 12800, 0.0f, 64000, 100.0f, 50.0},
        {40, 0, 0.0f, 100, 50.0f, 20.0},
        // Falling line.
        {50, 0, 10.0f, 100, 0.0f, 5.0},
        // X1 = X2: no line, the raw value as it is.
        {7, 5, 1.0f, 5, 2.0f, 7.0},
        {0, 0, 0.0f, 0, 0.0f, 0.0},
    };
    for (const Case& oCase : kCases)
    {
        const double dValue =
            CDigitalIOCalibration::Calibrate(oCase.nRaw, oCase.nX1, oCase.fY1, oCase.nX2, oCase.fY2);
        EXPECT_DOUBLE_EQ(dValue, oCase.dExpected) << oCase.nRaw << " " << oCase.nX1 << " " << oCase.nX2;
    }
}

// The expected 4294967296 is 2^32 - 1 rounded to single precision, so on this path the raw value
// passes through a float.
TEST(DigitalIOCalibration, PointsThatCoincideAsFloatsGiveAFiniteRawValue)
{
    // Two different integers that single precision cannot tell apart.
    const double dValue = CDigitalIOCalibration::Calibrate(0xFFFFFFFFu, 16777216, 0.0f, 16777217, 1.0f);
    EXPECT_TRUE(std::isfinite(dValue));
    EXPECT_DOUBLE_EQ(dValue, 4294967296.0);
}

// Key adds one to the zero-based channel index and joins it to the value name, so channel 0 with
// X1 gives FX1-X1 and channel 3 with Y2 gives FX4-Y2.
TEST(DigitalIOCalibration, KeysRunFromFX1X1ToFX4Y2)
{
    EXPECT_EQ(CDigitalIOCalibration::Key(0, "X1"), "FX1-X1");
    EXPECT_EQ(CDigitalIOCalibration::Key(1, "Y1"), "FX2-Y1");
    EXPECT_EQ(CDigitalIOCalibration::Key(3, "Y2"), "FX4-Y2");
}

// Load reads four values per channel from section FXLinear, and each missing key keeps its
// default: X1 12800, Y1 0, X2 64000, Y2 100. Here only channel 2 (FX3) gets stored values, X2 2000
// and Y1 -4.5.
TEST(DigitalIOCalibration, MissingKeysGiveTheDefaultsAndSaveWritesEveryKey)
{
    FXRegistry oStore("digitaliorules_test", "Ludrafen GmbH");
    oStore.writeIntEntry("FXLinear", "FX3-X2", 2000);
    oStore.writeRealEntry("FXLinear", "FX3-Y1", -4.5);
    CDigitalIOCalibration oCalibration;
    oCalibration.Load(oStore);
    for (int32_t c = 0; c < CDigitalIOCalibration::CHANNEL_COUNT; ++c)
    {
        const CDigitalIOCalibration::SChannel& oChannel = oCalibration.m_aoChannels[c];
        EXPECT_EQ(oChannel.m_nX1, 12800);
        // The exact float comparison works because -4.5 can be held exactly in both double and
        // float.
        EXPECT_EQ(oChannel.m_fY1, c == 2 ? -4.5f : 0.0f);
        EXPECT_EQ(oChannel.m_nX2, c == 2 ? 2000 : 64000);
        EXPECT_EQ(oChannel.m_fY2, 100.0f);
    }

    oCalibration.m_aoChannels[0].m_nX1 = -3;
    oCalibration.m_aoChannels[3].m_fY2 = 2.25f;
    // Save goes to a second registry object, and the checks read that object, so they see what
    // Save wrote.
    FXRegistry oSaved("digitaliorules_test", "Ludrafen GmbH");
    oCalibration.Save(oSaved);
    EXPECT_EQ(oSaved.readIntEntry("FXLinear", "FX1-X1", 0), -3);
    EXPECT_EQ(oSaved.readIntEntry("FXLinear", "FX3-X2", 0), 2000);
    EXPECT_DOUBLE_EQ(oSaved.readRealEntry("FXLinear", "FX3-Y1", 0.0), -4.5);
    EXPECT_DOUBLE_EQ(oSaved.readRealEntry("FXLinear", "FX4-Y2", 0.0), 2.25);
    // Four channels times four value names make 16 keys, so Save writes a key even for values
    // still at their default.
    int nKeys = 0;
    for (int c = 0; c < CDigitalIOCalibration::CHANNEL_COUNT; ++c)
    {
        for (const char* pszValue : {"X1", "Y1", "X2", "Y2"})
        {
            nKeys += oSaved.existingEntry("FXLinear", CDigitalIOCalibration::Key(c, pszValue).c_str()) ? 1 : 0;
        }
    }
    EXPECT_EQ(nKeys, 16);
}

// Convert takes the first four entries of oValues as raw values for channels 0 to 3, and the 99 in
// the third case is ignored. A channel with no entry gets raw 0, which the default line maps to
// -25. Channel 1 uses the line from (0, 0) to (100, 50), so raw 40 gives 20 and raw 0 gives 0.
TEST(DigitalIOCalibration, FewerThanFourValuesLeaveTheRestAtRawZero)
{
    CDigitalIOCalibration oCalibration;
    // The braces fill X1, Y1, X2 and Y2, in that order.
    oCalibration.m_aoChannels[1] = {0, 0.0f, 100, 50.0f};
    struct Case
    {
        std::vector<uint32_t> oValues;
        FXuint anRaw[4];
        FXdouble adCalibrated[4];
    };
    const Case kCases[] = {
        {{12800, 40}, {12800, 40, 0, 0}, {0.0, 20.0, -25.0, -25.0}},
        {{}, {0, 0, 0, 0}, {-25.0, 0.0, -25.0, -25.0}},
        {{64000, 0, 38400, 12800, 99}, {64000, 0, 38400, 12800}, {100.0, 0.0, 50.0, 0.0}},
    };
    for (const Case& oCase : kCases)
    {
        // The outputs start at 1, so the checks prove Convert writes every slot, including slots
        // that had no input.
        FXuint anRaw[4] = {1, 1, 1, 1};
        FXdouble adCalibrated[4] = {1, 1, 1, 1};
        oCalibration.Convert(oCase.oValues, anRaw, adCalibrated);
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(anRaw[c], oCase.anRaw[c]) << "channel " << c;
            EXPECT_DOUBLE_EQ(adCalibrated[c], oCase.adCalibrated[c]) << "channel " << c;
        }
    }
}

// Only types 1 to 11 have a name, and 10 and 11 share the same one. Types 0 and 12 and negative
// types give null.
TEST(DigitalIOClient, NameTableHoldsTheTypesOneToEleven)
{
    struct Case
    {
        int32_t nType;
        const char* pszName;
    };
    const Case kCases[] = {
        {1, "Corvex I2C"},     {2, "Corvex CAN"},   {3, "Corvex SPI"},
        {4, "Corvex RS232"},   {5, "Corvex DIO"},   {6, "Corvex Audio"},
        {7, "Corvex AD"},      {8, "Corvex Universal Programmer"},
        {9, "Corvex Renesas"}, {10, "Corvex ???"},  {11, "Corvex ???"},
        {0, nullptr},          {12, nullptr},       {-1, nullptr},
    };
    for (const Case& oCase : kCases)
    {
        const char* pszName = CCorvexClientDIOCheck::FindDeviceTypeName(oCase.nType);
        if (oCase.pszName == nullptr)
        {
            EXPECT_EQ(pszName, nullptr) << oCase.nType;
        }
        else
        {
            ASSERT_NE(pszName, nullptr) << oCase.nType;
            EXPECT_STREQ(pszName, oCase.pszName);
        }
    }
}

// A new client starts at type 7. SetDeviceType keeps a type from 1 to 11, and 0, 12 and -5 all end
// at 7. CommandWord puts the type in the high byte, so READ DIGITAL for type 7 is 0x0740.
TEST(DigitalIOClient, TakesOnlyTypesOneToEleven)
{
    struct Case
    {
        int32_t nGiven;
        int32_t nType;
        const char* pszName;
    };
    const Case kCases[] = {
        {2, 2, "Corvex CAN"}, {0, 7, "Corvex AD"},   {1, 1, "Corvex I2C"},
        {11, 11, "Corvex ???"}, {12, 7, "Corvex AD"}, {-5, 7, "Corvex AD"},
    };
    for (const Case& oCase : kCases)
    {
        CCorvexClientDIOCheck oClient(1500);
        EXPECT_EQ(oClient.GetDeviceType(), 7);
        oClient.SetDeviceType(oCase.nGiven);
        EXPECT_EQ(oClient.GetDeviceType(), oCase.nType) << oCase.nGiven;
        EXPECT_EQ(oClient.GetDeviceTypeName(), oCase.pszName);
        // The command words follow the type: READ DIGITAL of type 2 is 0x0240.
        EXPECT_EQ(oClient.CommandWord(CCorvexClient::CMD_READ_DIGITAL), (oCase.nType << 8) | 0x40);
    }
}

// At the starting type 7, ReadAnalog makes a request, which on an unconnected client returns
// 0x30000. After the type changes to CAN, it returns 255 at once and empties the vector.
TEST(DigitalIOClient, AnalogReadOfAnotherTypeAnswers255WithoutARequest)
{
    CCorvexClientDIOCheck oClient(1500);
    std::vector<uint32_t> oValues = {1, 2};
    // Unconnected: a request would fail with "not connected".
    EXPECT_EQ(oClient.ReadAnalog(oValues), 0x30000);
    oClient.SetDeviceType(CCorvexClient::DEVICE_CAN);
    oValues = {1, 2};
    EXPECT_EQ(oClient.ReadAnalog(oValues), 255);
    EXPECT_TRUE(oValues.empty());
}
}  // namespace
