// The connection object's settings without a gateway: what the settings
// panels store and read back, every n-th, the data file's opening and
// closing, and the result-code texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "candevice.h"
#include "file_test_dir.h"

// A device fresh from its constructor, before Init or Connect, has no window and no handle.
// Capture (monitor) is on, while confirmation and logging are off. All three counters are zero.
TEST(CANDeviceSettings, ConstructionDefaults)
{
    CCANDevice oDevice;
    EXPECT_FALSE(oDevice.HasWindow());
    EXPECT_EQ(oDevice.GetHandle(), DEVICE_HANDLE_NONE);
    EXPECT_TRUE(oDevice.GetMonitor());
    EXPECT_FALSE(oDevice.GetConfirmData());
    EXPECT_FALSE(oDevice.IsLogOn());
    EXPECT_EQ(oDevice.GetReceivedCount(), 0u);
    EXPECT_EQ(oDevice.GetSentCount(), 0u);
    EXPECT_EQ(oDevice.GetRatePerSecond(), 0u);
    uint32_t nBaudrate = 0;
    // The outputs start at values unlike the defaults (mode 9, every flag true), so a pass shows
    // GetGlobals wrote each one rather than leaving the caller's values.
    uint8_t nMode = 9;
    bool bTermination = true, bHighSpeed = true, bTimestamp = true, bApply = true;
    oDevice.GetGlobals(nBaudrate, nMode, bTermination, bHighSpeed, bTimestamp, bApply);
    EXPECT_EQ(nBaudrate, 250000u);
    EXPECT_EQ(nMode, 0);
    EXPECT_FALSE(bTermination || bHighSpeed || bTimestamp || bApply);
    // Neutral filters: mask entries {0, 0}, range entries {0, 0x1FFFFFFF}.
    for (int i = 0; i < CCANFilterEntry::COUNT; ++i)
    {
        EXPECT_EQ(oDevice.GetFilters()[i].m_nFirst, 0u);
        // Entries 0 to 3 hold {0, 0} and entries from 4 on hold {0, 0x1FFFFFFF}, so the expected
        // second value switches at i == 4.
        EXPECT_EQ(oDevice.GetFilters()[i].m_nSecond, i < 4 ? 0u : 0x1FFFFFFFu);
    }
}

TEST(CANDeviceSettings, PanelsStoreAndReadBack)
{
    CCANDevice oDevice;
    oDevice.Init("192.168.1.7", 5101, CLudTCPIPBase::SOCKET_UDP);
    oDevice.SetConfirmData(true);
    oDevice.SetMonitor(false);
    oDevice.SetViewMode(CCANDevice::VIEW_GROUPED);
    // The baudrate word comes back exactly as given (0x01031C05 in and out), so the setter stores
    // it without converting it.
    oDevice.SetGlobals(0x01031C05, 2, true, false, true, true);
    oDevice.SetLuaSettings(true, "decode.lua", true, "send.lua");
    // GetFilters hands out the table itself, so entry 1 is changed in place and read back below.
    oDevice.GetFilters()[1] = CCANFilterEntry{0x7F0, 0x120};
    EXPECT_TRUE(oDevice.SetWindowSettings(500, 3, false, true, false, "x.dat", true, true));

    EXPECT_EQ(oDevice.GetHost(), "192.168.1.7");
    EXPECT_EQ(oDevice.GetPort(), 5101);
    EXPECT_EQ(oDevice.GetSocketType(), CLudTCPIPBase::SOCKET_UDP);
    EXPECT_TRUE(oDevice.GetConfirmData());
    EXPECT_FALSE(oDevice.GetMonitor());
    EXPECT_EQ(oDevice.GetViewMode(), CCANDevice::VIEW_GROUPED);
    uint32_t nBaudrate = 0;
    uint8_t nMode = 0;
    // Each flag starts opposite to the value stored above, so every expectation below proves a
    // write.
    bool bTermination = false, bHighSpeed = true, bTimestamp = false, bApply = false;
    oDevice.GetGlobals(nBaudrate, nMode, bTermination, bHighSpeed, bTimestamp, bApply);
    EXPECT_EQ(nBaudrate, 0x01031C05u);
    EXPECT_EQ(nMode, 2);
    EXPECT_TRUE(bTermination);
    EXPECT_FALSE(bHighSpeed);
    EXPECT_TRUE(bTimestamp);
    // IsTimestampOn reads the same flag that GetGlobals hands out as bTimestamp.
    EXPECT_TRUE(oDevice.IsTimestampOn());
    EXPECT_TRUE(bApply);
    EXPECT_TRUE(oDevice.IsLuaInterpreterOn());
    EXPECT_EQ(oDevice.GetLuaInterpreterScript(), "decode.lua");
    EXPECT_TRUE(oDevice.IsLuaSendOn());
    EXPECT_EQ(oDevice.GetLuaSendScript(), "send.lua");
    EXPECT_EQ(oDevice.GetFilters()[1], (CCANFilterEntry{0x7F0, 0x120}));
    EXPECT_EQ(oDevice.GetMaxLines(), 500);
    EXPECT_EQ(oDevice.GetShowEveryNth(), 3);
    EXPECT_FALSE(oDevice.IsLogOn());
    EXPECT_TRUE(oDevice.IsLogSent());
    EXPECT_FALSE(oDevice.IsLogReceived());
    EXPECT_EQ(oDevice.GetLogFileName(), "x.dat");
    EXPECT_TRUE(oDevice.IsShowTimeDiff());
    EXPECT_TRUE(oDevice.GetCANopenSendWindow());
}

TEST(CANDeviceSettings, EveryNthOfZeroIsOne)
{
    CCANDevice oDevice;
    // A request for every 0th line is read back as every line.
    oDevice.SetWindowSettings(10, 0, false, false, false, "", false, false);
    EXPECT_EQ(oDevice.GetShowEveryNth(), 1);
}

TEST(CANDeviceSettings, DataFileOpensAppendsAndCloses)
{
    CFileTestDir oDir;
    const std::string strFile = oDir.Path("Busvane.dat");
    CFileTestDir::Write(strFile, "earlier line\n");
    CCANDevice oDevice;
    // Logging turns on for a file that already exists. The unchanged text checked at the end shows
    // that opening neither truncates it nor writes to it.
    ASSERT_TRUE(oDevice.SetWindowSettings(10, 1, true, true, true, strFile, false, false));
    EXPECT_TRUE(oDevice.IsLogOn());
    EXPECT_TRUE(oDevice.GetDataFileError().empty());
    EXPECT_TRUE(oDevice.GetDataFileErrorText().empty());
    // A new name takes effect only when logging is switched off and on again.
    ASSERT_TRUE(oDevice.SetWindowSettings(10, 1, true, true, true, oDir.Path("other.dat"), false, false));
    struct stat oInfo;
    // stat fails because other.dat was never created while logging stayed on with the first file.
    EXPECT_NE(stat(oDir.Path("other.dat").c_str(), &oInfo), 0);
    // Switching logging off closes the first file. Nothing was logged in between, so it still
    // holds only the earlier line.
    ASSERT_TRUE(oDevice.SetWindowSettings(10, 1, false, true, true, oDir.Path("other.dat"), false, false));
    EXPECT_FALSE(oDevice.IsLogOn());
    EXPECT_EQ(CFileTestDir::Read(strFile), "earlier line\n");
}

TEST(CANDeviceSettings, DataFileThatCannotBeOpenedLeavesLoggingOffAndSaysWhy)
{
    CFileTestDir oDir;
    const std::string strFile = oDir.Path("missing/dir/Busvane.dat");
    CCANDevice oDevice;
    // The parent directories do not exist, so opening fails: SetWindowSettings returns false and
    // logging stays off.
    EXPECT_FALSE(oDevice.SetWindowSettings(10, 1, true, true, true, strFile, false, false));
    EXPECT_FALSE(oDevice.IsLogOn());
    EXPECT_FALSE(oDevice.GetDataFileError().empty());
    const std::string strText = oDevice.GetDataFileErrorText();
    // The text names both the file and the reason that GetDataFileError returns.
    EXPECT_NE(strText.find(strFile), std::string::npos);
    EXPECT_NE(strText.find(oDevice.GetDataFileError()), std::string::npos);
    // Trying again with a good name works and clears the reason.
    EXPECT_TRUE(oDevice.SetWindowSettings(10, 1, true, true, true, oDir.Path("ok.dat"), false, false));
    EXPECT_TRUE(oDevice.IsLogOn());
    EXPECT_TRUE(oDevice.GetDataFileError().empty());
}

TEST(CANDeviceSettings, ErrorTexts)
{
    CCANDevice oDevice;
    EXPECT_EQ(oDevice.GetErrorText(CCANDevice::RESULT_HIGHSPEED_FILTER),
              "High speed mode is on. Filter would be ignored!");
    // A code the device does not define itself, 0x224 here, gets the gateway client's text
    // unchanged.
    EXPECT_EQ(oDevice.GetErrorText(0x224), CCorvexClient::GetErrorText(0x224));
}

TEST(CANDeviceSettings, PendingCANopenChoiceIsKeptUntilApplied)
{
    CCANDevice oDevice;
    // With nothing pending, applying sends nothing and returns 0.
    EXPECT_EQ(oDevice.ApplyCANopenMode(), 0);
    oDevice.SetPendingCANopenMode(true);
    EXPECT_TRUE(oDevice.HasPendingCANopenMode());
    // Not connected: the request fails, and the choice is used up.
    EXPECT_NE(oDevice.ApplyCANopenMode(), 0);
    EXPECT_FALSE(oDevice.HasPendingCANopenMode());
    bool bSet = false, bOn = true;
    // After the failed apply, the mode reads as set with CANopen off, and the call reports a
    // nonzero result. bOn started true, so the false proves it was written.
    EXPECT_NE(oDevice.GetCANopenMode(bSet, bOn), 0);
    EXPECT_TRUE(bSet);
    EXPECT_FALSE(bOn);
}
