// The dialog "Send CAN telegram" on a real display against the stand-in
// gateway over loopback: what a send puts on the wire, identifiers beyond
// their format refused (never cut into another one), byte count, counting
// data, time stamps, interval sending and its end, and the one
// "Connect-Error" box of a failed send.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hexbytes.h"
#include "fxtextfieldwb.h"
#include "senddatawindow.h"
#include "senddialogfixture.h"
#include "stalledgateway.h"

using namespace FX;
using hexbytes::Bytes;

namespace
{
struct SendDataWindowTest : SendDialogTest
{
    std::unique_ptr<CSendDataWindow> poDialog;

    void SetUp() override
    {
        SendDialogTest::SetUp();
        CSendDataWindow::Values().Reset();
    }
    void TearDown() override
    {
        poDialog.reset();
        SendDialogTest::TearDown();
    }
    static CSendDataValues& Values() { return CSendDataWindow::Values(); }

    CSendDataWindow* Dialog() { return MakeDialog(poDialog); }
    void PressSend() { Command(poDialog.get(), CSendDataWindow::ID_SEND); }
    static void SetData(const char* pszHex)
    {
        const std::string strBytes = Bytes(pszHex);
        for (size_t i = 0; i < 8; ++i)
        {
            Values().m_aData[i] = static_cast<FXuchar>(strBytes[i]);
        }
    }
};

TEST_F(SendDataWindowTest, SentTelegramArrivesWithItsIdentifierFlagsAndBytes)
{
    Open("127.0.15.10");
    struct Case
    {
        int32_t nIdentifier;
        bool bExtended;
        bool bRemote;
        uint32_t nCount;
        uint32_t nSentIdentifier;
        uint8_t nFlags;
        const char* pszData;
        const char* pszShown;
    };
    const Case kCases[] = {
        {0x234, false, false, 8, 0x234, 0, "11 22 33 44 55 66 77 88", "0x234"},
        {0x1234, true, false, 8, 0x1234, 1, "11 22 33 44 55 66 77 88", "0x1234"},
        {0x1ABCDEF0, true, true, 0, 0x1ABCDEF0, 3, "", "0x1abcdef0"},
        {0x7FF, false, true, 3, 0x7FF, 2, "11 22 33", "0x7ff"},
        {0x7FF, false, false, 1, 0x7FF, 0, "11", "0x7ff"},
        {0x1FFFFFFF, true, false, 8, 0x1FFFFFFF, 1, "11 22 33 44 55 66 77 88", "0x1fffffff"},
    };
    uint64_t nCount = 0;
    for (const Case& c : kCases)
    {
        Values().Reset();
        SetData("11 22 33 44 55 66 77 88");
        Values().m_nIdentifier = c.nIdentifier;
        Values().m_bExtended = c.bExtended;
        Values().m_bRemote = c.bRemote;
        Values().m_nByteCount = c.nCount;
        Dialog();
        EXPECT_EQ(Text(poDialog->GetIdentifierField()), c.pszShown) << c.nIdentifier;
        EXPECT_EQ(Checked(poDialog->GetExtendedCheck()), c.bExtended);
        EXPECT_EQ(Checked(poDialog->GetRemoteCheck()), c.bRemote);
        PressSend();
        const CCorvexSimCANFrame oFrame = LastWritten(++nCount);
        EXPECT_EQ(oFrame.m_nIdentifier, c.nSentIdentifier) << std::hex << c.nIdentifier;
        EXPECT_EQ(oFrame.m_nFlags, c.nFlags) << std::hex << c.nIdentifier;
        EXPECT_EQ(oFrame.m_strData, Bytes(c.pszData)) << std::hex << c.nIdentifier;
    }
    EXPECT_EQ(oDevice.GetSentCount(), nCount);
    EXPECT_TRUE(oModals.m_vSeen.empty());
}

TEST_F(SendDataWindowTest, IdentifierStaysAsTypedThroughOptionChangesAndReopening)
{
    // Left from an earlier opening, beyond the standard format.
    Values().m_nIdentifier = 0x800;
    Dialog();
    EXPECT_EQ(Values().m_nIdentifier, 0x800);
    EXPECT_EQ(Text(poDialog->GetIdentifierField()), "0x800");
    Click(poDialog->GetExtendedCheck());
    ASSERT_TRUE(Type(poDialog->GetIdentifierField(), "0x12345"));
    // A slip of the extended box leaves the identifier alone.
    Click(poDialog->GetExtendedCheck());
    Click(poDialog->GetRemoteCheck());
    EXPECT_EQ(Values().m_nIdentifier, 0x12345);
    Refresh();
    EXPECT_EQ(Text(poDialog->GetIdentifierField()), "0x12345");
    // A sign or a tenth digit is no identifier: the field keeps its text.
    EXPECT_FALSE(Type(poDialog->GetIdentifierField(), "-5"));
    EXPECT_FALSE(Type(poDialog->GetIdentifierField(), "0x100000000"));
    EXPECT_EQ(Values().m_nIdentifier, 0x12345);
}

// Identifiers at and beyond the bound of each format, typed as a user types
// them: one that fits goes out unchanged with its flags; one that does not is
// refused with an "Error" box naming the range, and nothing reaches the
// gateway (a marker sent after the refusal is the next frame it takes).
TEST_F(SendDataWindowTest, IdentifierBeyondItsFormatIsRefusedAndNothingIsSent)
{
    Open("127.0.15.16");
    const char* const STANDARD = "0x000 and 0x7FF";
    const char* const EXTENDED = "0x00000000 and 0x1FFFFFFF";
    struct Case
    {
        const char* pszTyped;
        bool bExtended;
        const char* pszRange;  // null: sent as typed
        uint32_t nSent;
    };
    const Case kCases[] = {
        {"0x0", false, nullptr, 0x000},       {"0x7ff", false, nullptr, 0x7FF},
        {"0x800", false, STANDARD, 0},        {"0x1fffffff", false, STANDARD, 0},
        {"0x20000000", false, STANDARD, 0},   {"0xffffffff", false, STANDARD, 0},
        {"0x800", true, nullptr, 0x800},      {"0x1fffffff", true, nullptr, 0x1FFFFFFF},
        {"0x20000000", true, EXTENDED, 0},    {"0xffffffff", true, EXTENDED, 0},
        {"0x80000000", true, EXTENDED, 0},    {"0x7ff", true, nullptr, 0x7FF},
    };
    Dialog();
    std::string strExpected;
    uint64_t nExpected = 0;
    uint32_t nMarker = 0x7E0;
    for (const Case& c : kCases)
    {
        if (Checked(poDialog->GetExtendedCheck()) != c.bExtended)
        {
            Click(poDialog->GetExtendedCheck());
        }
        ASSERT_TRUE(Type(poDialog->GetIdentifierField(), c.pszTyped)) << c.pszTyped;
        const size_t nBoxes = oModals.m_vSeen.size();
        PressSend();
        if (c.pszRange == nullptr)
        {
            strExpected += FrameText(c.nSent, c.bExtended ? CCANFrame::FLAG_EXTENDED : 0, true);
            EXPECT_EQ(oModals.m_vSeen.size(), nBoxes) << c.pszTyped;
        }
        else
        {
            EXPECT_EQ(oModals.m_vSeen.size(), nBoxes + 1) << c.pszTyped << " " << c.bExtended;
            const SModalSeen oBox = oModals.m_vSeen.size() > nBoxes ? oModals.m_vSeen.back() : SModalSeen();
            EXPECT_EQ(oBox.strTitle, "Error") << c.pszTyped;
            EXPECT_TRUE(oBox.Shows(c.pszRange)) << c.pszTyped;
            Marker(static_cast<int32_t>(nMarker));
            strExpected += FrameText(nMarker++, 0, true);
        }
        WaitWritten(++nExpected);
        // The field keeps what was typed, refused or not.
        EXPECT_EQ(Text(poDialog->GetIdentifierField()), c.pszTyped);
    }
    EXPECT_EQ(WrittenText(true), strExpected);
}

TEST_F(SendDataWindowTest, IdentifierBeyondItsFormatEndsIntervalSendingWithOneBox)
{
    Open("127.0.15.17");
    Values().m_nIdentifier = 0x100;
    Values().m_bInterval.store(true);
    Values().m_nInterval = 2;
    Dialog();
    PressSend();
    ASSERT_TRUE(poDialog->GetIntervalSending().IsRunning());
    WaitWritten(3);
    // One digit too many while sending runs.
    ASSERT_TRUE(Type(poDialog->GetIdentifierField(), "0x1000"));
    ExpectIntervalEndedByRefusal(poDialog->GetIntervalRow(), poDialog->GetIntervalSending(), "0x000 and 0x7FF", 0x100);
    EXPECT_FALSE(Values().m_bInterval.load());
}

TEST_F(SendDataWindowTest, ByteCountAboveEightBecomesEightAtOnce)
{
    Dialog();
    // Keystrokes without Enter: the field tells its binding of every change.
    FXTextField* poField = poDialog->GetByteCountField();
    poField->setText("");
    poField->handle(poField, FXSEL(SEL_COMMAND, FXTextField::ID_INSERT_STRING), const_cast<char*>("1"));
    EXPECT_EQ(Values().m_nByteCount, 1u);
    poField->handle(poField, FXSEL(SEL_COMMAND, FXTextField::ID_INSERT_STRING), const_cast<char*>("2"));
    EXPECT_EQ(Values().m_nByteCount, 8u);
    EXPECT_EQ(Text(poField), "8");
    ASSERT_TRUE(Type(poDialog->GetByteCountField(), "0"));
    EXPECT_EQ(Values().m_nByteCount, 0u);
    EXPECT_FALSE(Type(poDialog->GetDataField(0), "0x100"));
}

TEST_F(SendDataWindowTest, IncrementCountsTheDataUpAfterEverySend)
{
    Open("127.0.15.11");
    SetData("01 FF FF 00 00 00 00 00");
    Values().m_bIncrement = true;
    Values().m_nByteCount = 3;
    Dialog();
    EXPECT_TRUE(Checked(poDialog->GetIncrementCheck()));
    const char* const kSent[] = {"01 FF FF", "02 FF FF", "03 FF FF"};
    uint64_t nCount = 0;
    for (const char* pszSent : kSent)
    {
        PressSend();
        EXPECT_EQ(LastWritten(++nCount).m_strData, Bytes(pszSent));
    }
    EXPECT_EQ(Values().m_aData[0], 0x04);
    Refresh();
    EXPECT_EQ(Text(poDialog->GetDataField(0)), "0x4");
}

TEST_F(SendDataWindowTest, WithTimestampModeTheTelegramCarriesBitTwoAndOnlyItsData)
{
    Open("127.0.15.12");
    oDevice.SetGlobals(250000, 0, false, false, true, false);
    SetData("0A 0B 0C 0D 0E 0F 10 11");
    Values().m_nIdentifier = 0x321;
    Values().m_nByteCount = 3;
    Dialog();
    PressSend();
    const CCorvexSimCANFrame oFrame = LastWritten(1);
    EXPECT_EQ(oFrame.m_nIdentifier, 0x321u);
    EXPECT_EQ(oFrame.m_nFlags, CCANFrame::FLAG_TIMESTAMP);
    EXPECT_EQ(oFrame.m_strData, Bytes("0A 0B 0C"));
    // Eight data bytes and a stamp do not read past the data.
    Values().m_nByteCount = 8;
    PressSend();
    EXPECT_EQ(LastWritten(2).m_strData, Bytes("0A 0B 0C 0D 0E 0F 10 11"));
}

TEST_F(SendDataWindowTest, IntervalSendingIsASteadyStreamThatEndsWithTheDialog)
{
    Open("127.0.15.13");
    Values().m_nIdentifier = 0x100;
    Values().m_bInterval.store(true);
    Values().m_bIncrement = true;
    Values().m_nInterval = 5;
    Dialog();
    EXPECT_FALSE(poDialog->GetIntervalSending().IsRunning());
    EXPECT_TRUE(Enabled(poDialog->GetIntervalRow().m_poField));
    PressSend();
    ASSERT_TRUE(poDialog->GetIntervalSending().IsRunning());
    const std::vector<CCorvexSimCANFrame> vFrames = WaitWritten(20);
    // One telegram per tick, each with the counter of its moment: no tick
    // sent twice, none lost between two sends.
    for (size_t i = 0; i < vFrames.size(); ++i)
    {
        ASSERT_EQ(vFrames[i].m_nIdentifier, 0x100u);
        ASSERT_EQ(static_cast<uint8_t>(vFrames[i].m_strData[0]), static_cast<uint8_t>(i)) << i;
    }
    // The interval changed while sending runs reaches the thread with the next send.
    Values().m_nInterval = 7;
    const uint32_t nSent = oDevice.GetSentCount();
    ASSERT_TRUE(PumpUntil([&] { return oDevice.GetSentCount() > nSent; }));
    EXPECT_EQ(poDialog->GetIntervalSending().GetThread()->GetInterval(), 7u);

    poDialog.reset();
    ExpectNothingMoreSent();
    // The values stay for the next opening; periodic sending waits for "&SEND".
    Dialog();
    EXPECT_TRUE(Checked(poDialog->GetIntervalRow().m_poCheck));
    EXPECT_FALSE(poDialog->GetIntervalSending().IsRunning());
}

TEST_F(SendDataWindowTest, ClearedIntervalStopsTheThreadAtTheNextSend)
{
    Open("127.0.15.14");
    Values().m_bInterval.store(true);
    Values().m_nInterval = 5;
    Dialog();
    PressSend();
    ASSERT_TRUE(poDialog->GetIntervalSending().IsRunning());
    WaitWritten(3);
    Click(poDialog->GetIntervalRow().m_poCheck);
    EXPECT_FALSE(Enabled(poDialog->GetIntervalRow().m_poField));
    EXPECT_FALSE(Enabled(poDialog->GetIntervalRow().m_poSlider));
    const uint32_t nSent = oDevice.GetSentCount();
    PressSend();
    EXPECT_FALSE(poDialog->GetIntervalSending().IsRunning());
    EXPECT_EQ(oDevice.GetSentCount(), nSent + 1);
    ExpectNothingMoreSent();
}

TEST_F(SendDataWindowTest, FailedIntervalSendShowsOneConnectErrorAndClearsInterval)
{
    Open("127.0.15.15");
    Values().m_bInterval.store(true);
    Values().m_nInterval = 2;
    Dialog();
    PressSend();
    ASSERT_TRUE(poDialog->GetIntervalSending().IsRunning());
    WaitWritten(2);
    oSim.Stop();
    ASSERT_TRUE(PumpUntil([&] { return BoxesTitled("Connect-Error") > 0; }));
    EXPECT_FALSE(Checked(poDialog->GetIntervalRow().m_poCheck));
    EXPECT_FALSE(Values().m_bInterval.load());
    EXPECT_FALSE(poDialog->GetIntervalSending().IsRunning());
    EXPECT_FALSE(Enabled(poDialog->GetIntervalRow().m_poField));
    TestApplication()->runWhileEvents();
    ASSERT_EQ(oModals.m_vSeen.size(), 1u);
    // The failure is the connection's (a failed write or no connection any more).
    EXPECT_TRUE(oModals.m_vSeen[0].Shows(oDevice.GetErrorText(0x20000)) ||
                oModals.m_vSeen[0].Shows(oDevice.GetErrorText(0x30000)));
}

TEST_F(SendDataWindowTest, SendToAGatewayThatStopsReadingShowsTheTimeOutAndLaterSendsFailAtOnce)
{
    using CClock = std::chrono::steady_clock;
    constexpr int kTimeoutMs = CCANDevice::CLIENT_TIMEOUT_MS;
    // The gateway answers OPEN and SET_CONFIG, then reads nothing more.
    CStalledGateway oGateway;
    ASSERT_TRUE(oGateway.Start("127.0.15.18", 0, 2));
    oDevice.Init("127.0.15.18", oGateway.GetPort(), CLudTCPIPBase::SOCKET_TCP);
    ASSERT_EQ(oDevice.Connect(), 0);
    oDevice.SetWindow(&oSink);
    Values().m_nByteCount = 8;
    Dialog();
    // Should a press not come back, the gateway is dropped, which ends its
    // wait, so that the test fails instead of hanging.
    std::atomic<int64_t> nPressStart{-1};
    std::atomic<bool> bDone{false};
    std::thread oWatchdog([&] {
        const bool bHeld = WaitUntil(
            [&] {
                const int64_t nStart = nPressStart.load();
                return bDone.load() || (nStart >= 0 && CClock::now() - CClock::time_point(CClock::duration(nStart)) >
                                                           std::chrono::milliseconds(3 * kTimeoutMs));
            },
            10 * WAIT_MS);
        if (!bDone.load() && bHeld)
        {
            oGateway.Close();
        }
    });
    // "&SEND" until a telegram cannot go out: every press comes back, the last with its box.
    uint64_t nPresses = 0;
    int64_t nLastPressMs = 0;
    const CClock::time_point tEnd = CClock::now() + std::chrono::milliseconds(3 * WAIT_MS);
    while (BoxesTitled("Connect-Error") == 0 && CClock::now() < tEnd)
    {
        const CClock::time_point tPress = CClock::now();
        nPressStart.store(tPress.time_since_epoch().count());
        PressSend();
        nPressStart.store(-1);
        nLastPressMs = std::chrono::duration_cast<std::chrono::milliseconds>(CClock::now() - tPress).count();
        ++nPresses;
    }
    bDone.store(true);
    oWatchdog.join();
    ASSERT_EQ(BoxesTitled("Connect-Error"), 1u) << nPresses << " presses";
    EXPECT_LT(nLastPressMs, 3 * kTimeoutMs) << "the GUI thread waited for the gateway";
    EXPECT_TRUE(oModals.m_vSeen[0].Shows(oDevice.GetErrorText(0x40000)));
    // The connection was dropped: the next send says so at once.
    const CClock::time_point tAgain = CClock::now();
    PressSend();
    EXPECT_LT(CClock::now() - tAgain, std::chrono::milliseconds(kTimeoutMs));
    ASSERT_EQ(BoxesTitled("Connect-Error"), 2u);
    EXPECT_TRUE(oModals.m_vSeen[1].Shows(oDevice.GetErrorText(0x30000)));
}

TEST_F(SendDataWindowTest, SendWithoutConnectionShowsTheResultText)
{
    Dialog();
    PressSend();
    ASSERT_EQ(oModals.m_vSeen.size(), 1u);
    EXPECT_EQ(oModals.m_vSeen[0].strTitle, "Connect-Error");
    EXPECT_TRUE(oModals.m_vSeen[0].Shows(oDevice.GetErrorText(0x30000)));
    EXPECT_EQ(oDevice.GetSentCount(), 1u);
}

TEST_F(SendDataWindowTest, IntervalAboveTheLimitBecomesTheLimit)
{
    Values().m_nInterval = 9000;
    Dialog();
    EXPECT_EQ(Values().m_nInterval, 5000u);
    ASSERT_TRUE(Type(poDialog->GetIntervalRow().m_poField, "6000"));
    EXPECT_EQ(Values().m_nInterval, 6000u);
    Click(poDialog->GetIncrementCheck());
    EXPECT_EQ(Values().m_nInterval, 5000u);
    FXint nLow = 0;
    FXint nHigh = 0;
    poDialog->GetIntervalRow().m_poSlider->getRange(nLow, nHigh);
    EXPECT_EQ(nLow, 1);
    EXPECT_EQ(nHigh, 5000);
}
}  // namespace
