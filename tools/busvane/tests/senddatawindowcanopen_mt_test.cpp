// The dialog "Send CANOpen telegram" on a real display against the stand-in
// gateway over loopback: the telegram of every kind as the gateway takes it,
// which fields each kind shows and enables, a node, Index or Subindex beyond
// its range refused (never cut into another target), what a new opening
// starts with, interval sending and the errors it does not report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hexbytes.h"
#include "fxlistboxex.h"
#include "fxtextfieldwb.h"
#include "senddatawindowcanopen.h"
#include "senddialogfixture.h"

using namespace FX;
using hexbytes::Bytes;
using hexbytes::Hex;

namespace
{
// Items of the "Message type" list.
enum EKind
{
    // Positions in MESSAGE_TYPES: item 7 is R-PDO2, base 768 (0x300), so node 5 gives 0x305 below.
    KIND_NMT = 0,
    KIND_SYNC = 1,
    KIND_TIME = 2,
    KIND_EMERGENCY = 3,
    KIND_TPDO1 = 4,
    KIND_RPDO2 = 7,
    KIND_RPDO4 = 11,
    KIND_SDO_SERVER = 12,
    KIND_SDO_CLIENT = 13,
    KIND_DYNAMIC_SDO = 14,
    KIND_NMT_ERROR_CONTROL = 15,
};
// Items of the "SDO type" list.
enum ESDO
{
    // Positions in SDO_TYPES: 35, 39, 43, 47 and 64. SDO_4 puts 0x23 and SDO_2 puts 0x2B in byte
    // 0. The number in a name is how many of data fields 4..7 stay enabled.
    SDO_4 = 0,
    SDO_3 = 1,
    SDO_2 = 2,
    SDO_1 = 3,
    SDO_READ = 4,
};

struct SendCANopenTest : SendDialogTest
{
    std::unique_ptr<CSendDataWindowCANOpen> poDialog;

    void SetUp() override
    {
        SendDialogTest::SetUp();
        // The values are static and outlive each dialog, so they are reset to give every test the
        // defaults of a first opening.
        CSendDataWindowCANOpen::Values().Reset();
    }
    void TearDown() override
    {
        // The dialog, together with any interval sending it runs, is released before the base
        // fixture tears down.
        poDialog.reset();
        SendDialogTest::TearDown();
    }
    static CSendDataValuesCANopen& Values() { return CSendDataWindowCANOpen::Values(); }

    CSendDataWindowCANOpen* Dialog() { return MakeDialog(poDialog); }
    // Sends ID_SEND to the dialog as the "&SEND" button would.
    void PressSend() { Command(poDialog.get(), CSendDataWindowCANOpen::ID_SEND); }
    // "1" for each enabled data field, byte 0 first.
    std::string EnabledData() const
    {
        std::string s;
        for (int i = 0; i < 8; ++i)
        {
            // For example, "00001110" means data fields 4..6 are enabled.
            s += Enabled(poDialog->GetDataField(i)) ? '1' : '0';
        }
        return s;
    }
    // shown() returns an FXbool, so the result is compared with TRUE to give a bool.
    static bool Shown(FXWindow* poWindow) { return poWindow->shown() == TRUE; }
};

TEST_F(SendCANopenTest, EveryKindSendsItsTelegram)
{
    Open("127.0.15.20");
    Dialog();
    for (int i = 0; i < 8; ++i)
    {
        // FXStringVal(0x11 * (i + 1), 16) gives 11, 22, up to 88 with no prefix; the fields read
        // their text as hex, as the node "7f" below also shows.
        ASSERT_TRUE(Type(poDialog->GetDataField(i), FXStringVal(0x11 * (i + 1), 16).text())) << i;
    }
    struct Case
    {
        const char* pszWhat;
        int nKind;
        int nNMT;
        int nSDO;
        const char* pszNode;
        const char* pszIndex;
        const char* pszSubindex;
        uint32_t nIdentifier;
        uint8_t nFlags;
        const char* pszData;  // null: the six bytes of the time of day
    };
    // One dialog, in order: no telegram carries bytes of the one before.
    constexpr uint8_t REMOTE = CCANFrame::FLAG_REMOTE;
    // Identifiers are base plus node: 0x600 + 2 = 0x602, 0x6E0 + 5 = 0x6E5, 0x580 + 1 = 0x581,
    // 0x180 + 0x7F = 0x1FF. Emergency keeps 0x081 whatever the node. An SDO telegram is the
    // command byte, the Index low byte first, the Subindex, then data bytes 4..7: 2B 01 20 03. NMT
    // sends the command and then the node: item 4 is 0x82.
    const Case kCases[] = {
        {"R-PDO2 node 5", KIND_RPDO2, 0, 0, "5", "1000", "0", 0x305, 0, "11 22 33 44 55 66 77 88"},
        {"SDO client write 2 bytes", KIND_SDO_CLIENT, 0, SDO_2, "2", "2001", "3", 0x602, 0, "2B 01 20 03 55 66 77 88"},
        {"Emergency ignores the node", KIND_EMERGENCY, 0, 0, "9", "0", "0", 0x081, 0, "00 00 00 00 00 00 00 00"},
        {"NMT reset communication, all nodes", KIND_NMT, 4, 0, "0", "0", "0", 0x000, 0, "82 00"},
        {"NMT operational node 0x7f", KIND_NMT, 0, 0, "7f", "0", "0", 0x000, 0, "01 7F"},
        {"node guard node 5", KIND_NMT_ERROR_CONTROL, 0, 0, "5", "0", "0", 0x705, REMOTE, "00"},
        {"SYNC", KIND_SYNC, 0, 0, "5", "0", "0", 0x080, 0, ""},
        {"TIME STAMP", KIND_TIME, 0, 0, "5", "0", "0", 0x100, 0, nullptr},
        {"dynamic SDO read", KIND_DYNAMIC_SDO, 0, SDO_READ, "5", "1018", "1", 0x6E5, 0, "40 18 10 01 55 66 77 88"},
        {"SDO server write 4 bytes", KIND_SDO_SERVER, 0, SDO_4, "1", "6000", "2", 0x581, 0, "23 00 60 02 55 66 77 88"},
        {"T-PDO1 node 0x7f", KIND_TPDO1, 0, 0, "7f", "0", "0", 0x1FF, 0, "11 22 33 44 55 66 77 88"},
    };
    uint64_t nCount = 0;
    for (const Case& c : kCases)
    {
        // All three lists are picked in every case, so no choice from the case before affects this
        // one.
        Pick(poDialog->GetMessageTypeList(), c.nKind);
        Pick(poDialog->GetNMTTypeList(), c.nNMT);
        Pick(poDialog->GetSDOTypeList(), c.nSDO);
        ASSERT_TRUE(Type(poDialog->GetNodeField(), c.pszNode)) << c.pszWhat;
        ASSERT_TRUE(Type(poDialog->GetIndexField(), c.pszIndex)) << c.pszWhat;
        ASSERT_TRUE(Type(poDialog->GetSubindexField(), c.pszSubindex)) << c.pszWhat;
        PressSend();
        const CCorvexSimCANFrame oFrame = LastWritten(++nCount);
        EXPECT_EQ(oFrame.m_nIdentifier, c.nIdentifier) << c.pszWhat;
        EXPECT_EQ(oFrame.m_nFlags, c.nFlags) << c.pszWhat;
        if (c.pszData != nullptr)
        {
            // Compared as hex text, so a failure prints readable bytes.
            EXPECT_EQ(Hex(oFrame.m_strData), Hex(Bytes(c.pszData))) << c.pszWhat;
        }
        else
        {
            // The time of day changes from run to run, so only its size is checked.
            EXPECT_EQ(oFrame.m_strData.size(), size_t(CCANopenTelegramBuilder::TIME_OF_DAY_SIZE)) << c.pszWhat;
        }
    }
    EXPECT_TRUE(oModals.m_vSeen.empty());
}

// Node, Index and Subindex at and beyond their ranges: what fits goes out
// with the identifier and bytes shown; what would have been cut into another
// target (another node, another kind's identifier, another object) is
// refused with an "Error" box naming the range, and nothing reaches the
// gateway (a marker sent after the refusal is the next frame it takes).
TEST_F(SendCANopenTest, AddressBeyondItsRangeIsRefusedAndNothingIsSent)
{
    Open("127.0.15.24");
    const char* const NODE = "0x00 and 0x7F";
    const char* const DYNAMIC_NODE = "0x00 and 0x1F";
    const char* const INDEX = "0x0000 and 0xFFFF";
    const char* const SUBINDEX = "0x00 and 0xFF";
    struct Case
    {
        const char* pszWhat;
        int nKind;
        const char* pszNode;
        const char* pszIndex;
        const char* pszSubindex;
        const char* pszRange;  // null: sent
        uint32_t nIdentifier;
        const char* pszData;  // null: not looked at
    };
    // Traced: T-PDO1 with node 0 and Index 0xffffffff goes out as 0x180, because a PDO takes no
    // Index. An SDO read at every bound gives 40 FF FF FF: the Index is low byte first, then the
    // Subindex. Dynamic SDO node 0x1F gives 0x6FF.
    const Case kCases[] = {
        {"NMT node 0x7f", KIND_NMT, "7f", "1000", "0", nullptr, 0x000, "01 7F"},
        {"NMT node 0x80", KIND_NMT, "80", "1000", "0", NODE, 0, nullptr},
        {"NMT node 0x102 (cut: node 2)", KIND_NMT, "102", "1000", "0", NODE, 0, nullptr},
        {"T-PDO1 node 0x7f", KIND_TPDO1, "7f", "1000", "0", nullptr, 0x1FF, nullptr},
        {"T-PDO1 node 0x80 (R-PDO1 0x200)", KIND_TPDO1, "80", "1000", "0", NODE, 0, nullptr},
        {"R-PDO4 node 0xffffffff", KIND_RPDO4, "ffffffff", "1000", "0", NODE, 0, nullptr},
        {"T-PDO1 takes no Index or Subindex", KIND_TPDO1, "0", "ffffffff", "100", nullptr, 0x180, nullptr},
        {"SDO client at every bound", KIND_SDO_CLIENT, "7f", "ffff", "ff", nullptr, 0x67F, "40 FF FF FF 00 00 00 00"},
        {"SDO client node 0x80", KIND_SDO_CLIENT, "80", "1000", "0", NODE, 0, nullptr},
        {"SDO client Index 0x10000 (cut: 0x0000)", KIND_SDO_CLIENT, "2", "10000", "0", INDEX, 0, nullptr},
        {"SDO server Index 0x11018 (cut: 0x1018)", KIND_SDO_SERVER, "2", "11018", "1", INDEX, 0, nullptr},
        {"SDO client Subindex 0x100 (cut: 0)", KIND_SDO_CLIENT, "2", "1000", "100", SUBINDEX, 0, nullptr},
        {"SDO server Subindex 0xffffffff", KIND_SDO_SERVER, "2", "1000", "ffffffff", SUBINDEX, 0, nullptr},
        {"Dynamic SDO node 0x1f", KIND_DYNAMIC_SDO, "1f", "1018", "1", nullptr, 0x6FF, "40 18 10 01 00 00 00 00"},
        {"Dynamic SDO node 0x20 (NMT Er Ctrl 0x700)", KIND_DYNAMIC_SDO, "20", "1000", "0", DYNAMIC_NODE, 0, nullptr},
        {"Dynamic SDO node 0x105 (cut: 0x6E5)", KIND_DYNAMIC_SDO, "105", "1000", "0", DYNAMIC_NODE, 0, nullptr},
        {"node guard node 0x7f", KIND_NMT_ERROR_CONTROL, "7f", "1000", "0", nullptr, 0x77F, nullptr},
        {"node guard node 0x80 (0x780)", KIND_NMT_ERROR_CONTROL, "80", "1000", "0", NODE, 0, nullptr},
        {"Emergency takes no node", KIND_EMERGENCY, "ffffffff", "1000", "0", nullptr, 0x081, nullptr},
        {"SYNC takes no node", KIND_SYNC, "80", "1000", "0", nullptr, 0x080, nullptr},
        {"TIME STAMP takes no node", KIND_TIME, "100", "1000", "0", nullptr, 0x100, nullptr},
    };
    Dialog();
    // A read SDO enables no data field, so the SDO telegrams carry 0x40 followed by the untouched
    // zero data.
    Pick(poDialog->GetSDOTypeList(), SDO_READ);
    std::string strExpected;
    uint64_t nExpected = 0;
    // One marker per refusal, counting up from here, so each marker is a distinct frame in the
    // expected text.
    uint32_t nMarker = 0x7C0;
    for (const Case& c : kCases)
    {
        Pick(poDialog->GetMessageTypeList(), c.nKind);
        ASSERT_TRUE(Type(poDialog->GetNodeField(), c.pszNode)) << c.pszWhat;
        ASSERT_TRUE(Type(poDialog->GetIndexField(), c.pszIndex)) << c.pszWhat;
        ASSERT_TRUE(Type(poDialog->GetSubindexField(), c.pszSubindex)) << c.pszWhat;
        const size_t nBoxes = oModals.m_vSeen.size();
        PressSend();
        if (c.pszRange == nullptr)
        {
            // The expected text is built in the same order as the presses, so an extra or missing
            // frame shifts everything after it.
            strExpected += FrameText(c.nIdentifier, 0, false);
            EXPECT_EQ(oModals.m_vSeen.size(), nBoxes) << c.pszWhat;
            const CCorvexSimCANFrame oFrame = LastWritten(++nExpected);
            EXPECT_EQ(oFrame.m_nIdentifier, c.nIdentifier) << c.pszWhat;
            if (c.pszData != nullptr)
            {
                EXPECT_EQ(Hex(oFrame.m_strData), Hex(Bytes(c.pszData))) << c.pszWhat;
            }
        }
        else
        {
            EXPECT_EQ(oModals.m_vSeen.size(), nBoxes + 1) << c.pszWhat;
            const SModalSeen oBox = oModals.m_vSeen.size() > nBoxes ? oModals.m_vSeen.back() : SModalSeen();
            EXPECT_EQ(oBox.strTitle, "Error") << c.pszWhat;
            EXPECT_TRUE(oBox.Shows(c.pszRange)) << c.pszWhat;
            // Sent straight after the refusal. Because the expected text lists the marker next, a
            // refused telegram that still reached the gateway would appear before it.
            Marker(static_cast<int32_t>(nMarker));
            strExpected += FrameText(nMarker++, 0, false);
            // The marker is a written frame, so the next sent case waits for one more.
            ++nExpected;
        }
    }
    EXPECT_EQ(WrittenText(false), strExpected);
}

TEST_F(SendCANopenTest, NodeBeyondItsRangeEndsIntervalSendingWithOneBox)
{
    Open("127.0.15.25");
    Values().m_bInterval = true;
    Values().m_nInterval = 2;
    Dialog();
    Pick(poDialog->GetMessageTypeList(), KIND_TPDO1);
    PressSend();
    ASSERT_TRUE(poDialog->GetIntervalSending().IsRunning());
    WaitWritten(3);
    ASSERT_TRUE(Type(poDialog->GetNodeField(), "0x82"));
    // Telegrams before the typing carried 0x182: base 0x180 plus node 2, the node a new opening
    // starts with.
    ExpectIntervalEndedByRefusal(poDialog->GetIntervalRow(), poDialog->GetIntervalSending(), "0x00 and 0x7F", 0x182);
    EXPECT_FALSE(Values().m_bInterval);
}

TEST_F(SendCANopenTest, RemoteFrameGoesWithTheTelegram)
{
    Open("127.0.15.21");
    Dialog();
    // A remote request for a node's T-PDO1.
    Pick(poDialog->GetMessageTypeList(), KIND_TPDO1);
    Click(poDialog->GetRemoteCheck());
    // Clicking the box writes the shared values at once, before any send.
    EXPECT_TRUE(Values().m_bRemote);
    PressSend();
    const CCorvexSimCANFrame oFrame = LastWritten(1);
    // The remote flag leaves the identifier as base plus node, 0x180 + 2.
    EXPECT_EQ(oFrame.m_nIdentifier, 0x182u);
    EXPECT_EQ(oFrame.m_nFlags, CCANFrame::FLAG_REMOTE);
}

TEST_F(SendCANopenTest, EachKindShowsAndEnablesItsFields)
{
    Dialog();
    struct Case
    {
        int nKind;
        int nSDO;
        bool bNMT;
        bool bSDO;
        const char* pszEnabled;
    };
    const Case kCases[] = {
        {KIND_NMT, SDO_4, true, false, "00000000"},
        {KIND_SYNC, SDO_4, false, false, "00000000"},
        {KIND_TIME, SDO_4, false, false, "00000000"},
        {KIND_EMERGENCY, SDO_4, false, false, "00000000"},
        {KIND_TPDO1, SDO_READ, false, false, "11111111"},
        {KIND_RPDO2, SDO_4, false, false, "11111111"},
        {KIND_RPDO4, SDO_4, false, false, "11111111"},
        {KIND_SDO_SERVER, SDO_4, false, true, "00001111"},
        {KIND_SDO_SERVER, SDO_3, false, true, "00001110"},
        {KIND_SDO_CLIENT, SDO_2, false, true, "00001100"},
        {KIND_SDO_CLIENT, SDO_1, false, true, "00001000"},
        {KIND_SDO_CLIENT, SDO_READ, false, true, "00000000"},
        {KIND_DYNAMIC_SDO, SDO_READ, false, true, "00001111"},
        {KIND_DYNAMIC_SDO, SDO_1, false, true, "00001111"},
        {KIND_NMT_ERROR_CONTROL, SDO_4, false, false, "00000000"},
    };
    for (const Case& c : kCases)
    {
        // The SDO type is picked before the kind, so the change of kind alone must apply the SDO
        // type already chosen.
        Pick(poDialog->GetSDOTypeList(), c.nSDO);
        Pick(poDialog->GetMessageTypeList(), c.nKind);
        EXPECT_EQ(Shown(poDialog->GetNMTTypeList()), c.bNMT) << c.nKind;
        EXPECT_EQ(Shown(poDialog->GetSDOTypeList()), c.bSDO) << c.nKind;
        EXPECT_EQ(Shown(poDialog->GetIndexField()), c.bSDO) << c.nKind;
        EXPECT_EQ(Shown(poDialog->GetSubindexField()), c.bSDO) << c.nKind;
        // For example, SDO_3 on an SDO kind enables fields 4..6, while Dynamic SDO enables 4..7
        // with a read or with SDO_1.
        EXPECT_EQ(EnabledData(), c.pszEnabled) << c.nKind << "/" << c.nSDO;
    }
    // A change of the SDO type alone changes the fields too.
    Pick(poDialog->GetMessageTypeList(), KIND_SDO_CLIENT);
    Pick(poDialog->GetSDOTypeList(), SDO_3);
    EXPECT_EQ(EnabledData(), "00001110");
}

TEST_F(SendCANopenTest, ReopeningKeepsDataAndIntervalAndStartsAddressingAfresh)
{
    Dialog();
    ASSERT_TRUE(Type(poDialog->GetDataField(3), "0x5a"));
    Click(poDialog->GetRemoteCheck());
    Click(poDialog->GetIntervalRow().m_poCheck);
    ASSERT_TRUE(Type(poDialog->GetIntervalRow().m_poField, "250"));
    ASSERT_TRUE(Type(poDialog->GetNodeField(), "0x11"));
    Pick(poDialog->GetMessageTypeList(), KIND_SDO_CLIENT);
    Pick(poDialog->GetSDOTypeList(), SDO_READ);
    Pick(poDialog->GetNMTTypeList(), 3);
    ASSERT_TRUE(Type(poDialog->GetIndexField(), "0x2000"));
    ASSERT_TRUE(Type(poDialog->GetSubindexField(), "0x7"));

    // A second call opens the dialog anew over the same static values.
    Dialog();
    // Node, lists, Index and Subindex start again from 0x2, the first items, 0x1000 and 0.
    EXPECT_EQ(Text(poDialog->GetNodeField()), "0x2");
    EXPECT_EQ(poDialog->GetMessageTypeList()->getCurrentItem(), 0);
    EXPECT_EQ(poDialog->GetNMTTypeList()->getCurrentItem(), 0);
    EXPECT_EQ(poDialog->GetSDOTypeList()->getCurrentItem(), 0);
    EXPECT_EQ(Values().m_nBase, 0u);
    EXPECT_EQ(poDialog->GetIndex(), 0x1000u);
    EXPECT_EQ(poDialog->GetSubindex(), 0u);
    EXPECT_EQ(Text(poDialog->GetIndexField()), "0x1000");
    // Data, remote, the interval box and the interval value survive the reopening.
    EXPECT_EQ(Text(poDialog->GetDataField(3)), "0x5a");
    EXPECT_TRUE(Checked(poDialog->GetRemoteCheck()));
    EXPECT_TRUE(Checked(poDialog->GetIntervalRow().m_poCheck));
    EXPECT_TRUE(Enabled(poDialog->GetIntervalRow().m_poSlider));
    EXPECT_EQ(Text(poDialog->GetIntervalRow().m_poField), "250");
    // Checked, but sending does not run until "&SEND" is pressed.
    EXPECT_FALSE(poDialog->GetIntervalSending().IsRunning());
}

TEST_F(SendCANopenTest, IntervalWithTheConnectionDownTriesEveryTickWithoutABox)
{
    // No Open call, so every send fails.
    Values().m_bInterval = true;
    Values().m_nInterval = 2;
    Dialog();
    PressSend();
    ASSERT_TRUE(poDialog->GetIntervalSending().IsRunning());
    // The sent count includes failed attempts here; it reaches 10 only if ticks go on after
    // failures.
    ASSERT_TRUE(PumpUntil([&] { return oDevice.GetSentCount() >= 10; }));
    // The interval thread reports no failure, unlike the single press in the next test.
    EXPECT_TRUE(oModals.m_vSeen.empty());
    EXPECT_TRUE(poDialog->GetIntervalSending().IsRunning());
}

TEST_F(SendCANopenTest, SendWithoutConnectionAndNoIntervalShowsOneConnectError)
{
    Dialog();
    PressSend();
    ASSERT_EQ(oModals.m_vSeen.size(), 1u);
    EXPECT_EQ(oModals.m_vSeen[0].strTitle, "Connect-Error");
    EXPECT_TRUE(oModals.m_vSeen[0].Shows(oDevice.GetErrorText(0x30000)));
}

TEST_F(SendCANopenTest, ClearedIntervalSendsOneMoreTelegramAndEnds)
{
    Open("127.0.15.22");
    Values().m_bInterval = true;
    Values().m_nInterval = 3;
    Dialog();
    // SYNC, so every telegram of the stream is 0x080.
    Pick(poDialog->GetMessageTypeList(), KIND_SYNC);
    PressSend();
    WaitWritten(5);
    Click(poDialog->GetIntervalRow().m_poCheck);
    const uint32_t nAtClear = oDevice.GetSentCount();
    ASSERT_TRUE(PumpUntil([&] { return !poDialog->GetIntervalSending().IsRunning(); }));
    // After the box is cleared, exactly one more telegram goes out before the thread stops.
    EXPECT_EQ(oDevice.GetSentCount(), nAtClear + 1);
    ExpectNothingMoreSent();
    const std::vector<CCorvexSimCANFrame> vFrames = oCAN.GetWrittenFrames();
    ASSERT_GE(vFrames.size(), 2u);
    // The frame before the last is still a SYNC telegram of this stream.
    EXPECT_EQ(vFrames[vFrames.size() - 2].m_nIdentifier, 0x080u);
}

TEST_F(SendCANopenTest, ClosingTheDialogEndsIntervalSending)
{
    Open("127.0.15.23");
    Values().m_bInterval = true;
    Values().m_nInterval = 2;
    Dialog();
    PressSend();
    WaitWritten(10);
    // Destroying the dialog is the only step taken here to end the sending.
    poDialog.reset();
    ExpectNothingMoreSent();
}
}  // namespace
