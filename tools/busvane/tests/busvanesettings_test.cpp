// Program settings in the toolkit's registry file: defaults, reading once,
// the keys and types the setters write, and the filter kinds.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "busvanesettings.h"
#include "file_test_dir.h"

using namespace FX;

namespace
{
// A HOME of its own, so that the registry file is ~/.foxrc/Ludrafen GmbH/Busvane in a temp dir.
struct SettingsTest : ::testing::Test
{
    CFileTestDir oHome;
    std::string strFile;

    void SetUp() override
    {
        ASSERT_FALSE(oHome.Path().empty());
        setenv("HOME", oHome.Path().c_str(), 1);
        strFile = oHome.Path() + "/.foxrc/Ludrafen GmbH/Busvane";
    }
};

// No file exists under the fresh HOME, so read() finds nothing and ReadSettings falls back to the
// defaults checked below.
TEST_F(SettingsTest, FirstStartGivesTheDefaults)
{
    FXRegistry oRegistry("Busvane", "Ludrafen GmbH");
    // The result of read() is not asserted here because a first start has no file to read.
    oRegistry.read();
    CBusvaneSettings oSettings(&oRegistry);
    oSettings.ReadSettings();
    EXPECT_EQ(oSettings.m_strIPAddress, "127.0.0.1");
    EXPECT_EQ(oSettings.m_nPort, 5001);
    EXPECT_EQ(oSettings.m_nBaudrateIndex, 6);
    EXPECT_EQ(oSettings.m_nMCPRegisterCNF1, 0);
    EXPECT_EQ(oSettings.m_nMCPRegisterCNF2, 0);
    EXPECT_EQ(oSettings.m_nMCPRegisterCNF3, 0);
    EXPECT_EQ(oSettings.m_nMsgViewType, 0);
    EXPECT_FALSE(oSettings.m_bUseLuaInterpreter);
    EXPECT_FALSE(oSettings.m_bUseLuaSend);
    EXPECT_FALSE(oSettings.m_bUseCANOpenSend);
    EXPECT_EQ(oSettings.m_strLocale, "");
    EXPECT_EQ(oSettings.m_strDataFile, "");
    EXPECT_EQ(oSettings.m_strLuaInterpreter, "");
    EXPECT_EQ(oSettings.m_strLuaSend, "");
    EXPECT_FALSE(oSettings.IsAdmin());
    // The table holds the mask pairs first and then the range pairs, each as two adjacent entries;
    // only the range pairs' second values default to 0x1FFFFFFF, for example entry 9, while every
    // other entry starts at 0.
    for (int i = 0; i < CBusvaneSettings::FILTER_COUNT; ++i)
    {
        EXPECT_EQ(oSettings.m_anFilters[i], (i >= 8 && i % 2 == 1) ? 0x1FFFFFFF : 0) << "entry " << i;
    }
}

TEST_F(SettingsTest, StoredValuesAreReadWithBytesCutTo8Bits)
{
    // The file is written before the registry is built, so read() below is what brings these
    // values in.
    CFileTestDir::Write(strFile, "[SETTINGS]\n"
                             "port=5101\nipaddress=192.0.2.7\nlocale=de\nBaudrateIndex=3\n"
                             "MCPRegisterCNF1=300\nMCPRegisterCNF2=255\nMCPRegisterCNF3=7\nMsgViewType=1\n"
                             "datafile=/tmp/can.dat\nUseLuaInterpreter=true\nLuaInterpreter=lua/interpret/a.lua\n"
                             "UseLuaSend=true\nLuaSend=lua/send/b.lua\nUseCANOpenSend=true\n"
                             "FilterMaskMask2=2047\nFilterMaskValue2=256\nFilterRangeFrom4=16\nFilterRangeTill4=32\n");
    FXRegistry oRegistry("Busvane", "Ludrafen GmbH");
    ASSERT_TRUE(oRegistry.read());
    CBusvaneSettings oSettings(&oRegistry);
    oSettings.ReadSettings();
    EXPECT_EQ(oSettings.m_nPort, 5101);
    EXPECT_EQ(oSettings.m_strIPAddress, "192.0.2.7");
    EXPECT_EQ(oSettings.m_strLocale, "de");
    EXPECT_EQ(oSettings.m_nBaudrateIndex, 3);
    // The stored 300 keeps only its low 8 bits: 300 & 0xFF is 44, while 255 and 7 pass unchanged.
    EXPECT_EQ(oSettings.m_nMCPRegisterCNF1, 300 & 0xFF);
    EXPECT_EQ(oSettings.m_nMCPRegisterCNF2, 255);
    EXPECT_EQ(oSettings.m_nMCPRegisterCNF3, 7);
    EXPECT_EQ(oSettings.m_nMsgViewType, 1);
    EXPECT_EQ(oSettings.m_strDataFile, "/tmp/can.dat");
    EXPECT_TRUE(oSettings.m_bUseLuaInterpreter);
    EXPECT_EQ(oSettings.m_strLuaInterpreter, "lua/interpret/a.lua");
    EXPECT_TRUE(oSettings.m_bUseLuaSend);
    EXPECT_EQ(oSettings.m_strLuaSend, "lua/send/b.lua");
    EXPECT_TRUE(oSettings.m_bUseCANOpenSend);
    // GetFilters fills eight values for one kind, pair n at indices 2(n-1) and 2(n-1)+1; for
    // example Mask2 lands at 2 and 3, and Range4 at 6 and 7.
    int32_t anMask[8];
    int32_t anRange[8];
    oSettings.GetFilters(anMask, CBusvaneSettings::FILTER_KIND_MASK);
    oSettings.GetFilters(anRange, CBusvaneSettings::FILTER_KIND_RANGE);
    const int32_t anMaskExpected[8] = {0, 0, 2047, 256, 0, 0, 0, 0};
    // Range pairs absent from the file keep their default second value 0x1FFFFFFF, while absent
    // mask pairs stay 0.
    const int32_t anRangeExpected[8] = {0, 0x1FFFFFFF, 0, 0x1FFFFFFF, 0, 0x1FFFFFFF, 16, 32};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(anMask[i], anMaskExpected[i]) << "mask " << i;
        EXPECT_EQ(anRange[i], anRangeExpected[i]) << "range " << i;
    }
}

// The registry is never read from disk here, so the first ReadSettings takes the defaults.
TEST_F(SettingsTest, SecondReadChangesNothingEvenWhenTheStoreChanged)
{
    FXRegistry oRegistry("Busvane", "Ludrafen GmbH");
    CBusvaneSettings oSettings(&oRegistry);
    oSettings.ReadSettings();
    // These writes go into the registry after the first read, so only a second read could pick
    // them up.
    oRegistry.writeIntEntry("SETTINGS", "port", 6000);
    oRegistry.writeStringEntry("SETTINGS", "locale", "de");
    // Once IsRead is true, ReadSettings returns without touching the members, so the port stays
    // 5001 and the locale stays empty.
    oSettings.ReadSettings();
    EXPECT_TRUE(oSettings.IsRead());
    EXPECT_EQ(oSettings.m_nPort, 5001);
    EXPECT_EQ(oSettings.m_strLocale, "");
}

TEST_F(SettingsTest, SettersWriteTheirKeysWhichSurviveARestart)
{
    {
        // The inner scope ends both objects before the file is inspected; the setters only change
        // the registry in memory until write() stores it.
        FXRegistry oRegistry("Busvane", "Ludrafen GmbH");
        CBusvaneSettings oSettings(&oRegistry);
        oSettings.ReadSettings();
        oSettings.SetIPAddress("10.0.0.9");
        oSettings.SetPort(5201);
        oSettings.SetBaudrateIndex(2);
        oSettings.SetMCPRegisterCNF1(0x81);
        oSettings.SetMCPRegisterCNF2(0xFF);
        oSettings.SetMCPRegisterCNF3(3);
        oSettings.SetMsgViewType(1);
        oSettings.SetLocale("en");
        oSettings.SetDataFile("Busvane.dat");
        oSettings.SetLuaInterpreter("i.lua");
        oSettings.SetLuaSend("s.lua");
        oSettings.SetUseLuaInterpreter(true);
        oSettings.SetUseLuaSend(false);
        oSettings.SetUseCANOpenSend(true);
        EXPECT_EQ(oSettings.m_nPort, 5201);
        EXPECT_EQ(oSettings.m_nMCPRegisterCNF1, 0x81);
        ASSERT_TRUE(oRegistry.write());
    }
    const std::string strText = CFileTestDir::Read(strFile);
    // MCPRegisterCNF1 set as 0x81 is stored in decimal as 129, and booleans are stored as true or
    // false.
    for (const char* pszLine : {"port=5201", "ipaddress=10.0.0.9", "BaudrateIndex=2", "MCPRegisterCNF1=129",
                                "MCPRegisterCNF2=255", "MsgViewType=1", "locale=en", "datafile=Busvane.dat",
                                "UseLuaInterpreter=true", "UseLuaSend=false", "UseCANOpenSend=true"})
    {
        // Appending the newline makes each key match its whole value, so for example port=52010
        // would not count as port=5201.
        EXPECT_NE(strText.find(std::string(pszLine) + "\n"), std::string::npos) << pszLine << " in\n" << strText;
    }
    // A second registry reading the same file stands for the next program start.
    FXRegistry oRegistry("Busvane", "Ludrafen GmbH");
    ASSERT_TRUE(oRegistry.read());
    CBusvaneSettings oSettings(&oRegistry);
    oSettings.ReadSettings();
    EXPECT_EQ(oSettings.m_strIPAddress, "10.0.0.9");
    EXPECT_EQ(oSettings.m_nPort, 5201);
    EXPECT_EQ(oSettings.m_nMCPRegisterCNF2, 0xFF);
    EXPECT_EQ(oSettings.m_strLuaSend, "s.lua");
    EXPECT_TRUE(oSettings.m_bUseLuaInterpreter);
    EXPECT_TRUE(oSettings.m_bUseCANOpenSend);
}

TEST_F(SettingsTest, NullTextsStoreEmpty)
{
    FXRegistry oRegistry("Busvane", "Ludrafen GmbH");
    CBusvaneSettings oSettings(&oRegistry);
    // A null text is taken as an empty string, both in the member and in the registry.
    oSettings.SetIPAddress(nullptr);
    oSettings.SetLocale(nullptr);
    EXPECT_EQ(oSettings.m_strIPAddress, "");
    EXPECT_EQ(oSettings.m_strLocale, "");
    // The default "missing" is not returned, which shows the entry was written as an empty value.
    EXPECT_STREQ(oRegistry.readStringEntry("SETTINGS", "ipaddress", "missing"), "");
}

TEST_F(SettingsTest, FilterKindsWriteOnlyTheirOwnKeys)
{
    FXRegistry oRegistry("Busvane", "Ludrafen GmbH");
    CBusvaneSettings oSettings(&oRegistry);
    oSettings.ReadSettings();
    const int32_t anMask[8] = {0x7FF, 0x100, 0x7F0, 0x200, 1, 2, 3, 4};
    // The mask kind maps index 0 to FilterMaskMask1 and index 7 to FilterMaskValue4.
    oSettings.SetFilters(anMask, CBusvaneSettings::FILTER_KIND_MASK);
    EXPECT_EQ(oRegistry.readIntEntry("SETTINGS", "FilterMaskMask1", -1), 0x7FF);
    EXPECT_EQ(oRegistry.readIntEntry("SETTINGS", "FilterMaskValue4", -1), 4);
    // Writing one kind leaves the other kind's keys absent.
    EXPECT_FALSE(oRegistry.existingEntry("SETTINGS", "FilterRangeFrom1"));

    const int32_t anRange[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    // The range kind maps index 2 to FilterRangeFrom2 and index 7 to FilterRangeTill4.
    oSettings.SetFilters(anRange, CBusvaneSettings::FILTER_KIND_RANGE);
    EXPECT_EQ(oRegistry.readIntEntry("SETTINGS", "FilterRangeFrom2", -1), 30);
    EXPECT_EQ(oRegistry.readIntEntry("SETTINGS", "FilterRangeTill4", -1), 80);

    // Each kind reads back the values that SetFilters stored for it, with no mixing between the
    // two halves.
    int32_t anOut[8] = {};
    oSettings.GetFilters(anOut, CBusvaneSettings::FILTER_KIND_RANGE);
    EXPECT_EQ(anOut[7], 80);
    oSettings.GetFilters(anOut, CBusvaneSettings::FILTER_KIND_MASK);
    EXPECT_EQ(anOut[0], 0x7FF);
}

TEST_F(SettingsTest, FilterKind2DoesNothing)
{
    FXRegistry oRegistry("Busvane", "Ludrafen GmbH");
    CBusvaneSettings oSettings(&oRegistry);
    const int32_t anIn[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A kind that is neither mask nor range writes nothing, not even the SETTINGS section.
    oSettings.SetFilters(anIn, 2);
    EXPECT_FALSE(oRegistry.existingSection("SETTINGS"));
    int32_t anOut[8] = {-5, -5, -5, -5, -5, -5, -5, -5};
    oSettings.GetFilters(anOut, 2);
    for (int32_t nValue : anOut)
    {
        EXPECT_EQ(nValue, -5);
    }
    // The table keeps its initial 0, so kind 2 did not write into it either.
    EXPECT_EQ(oSettings.m_anFilters[0], 0);
}
}
