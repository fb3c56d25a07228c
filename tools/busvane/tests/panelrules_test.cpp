// Rules of the connection settings, without a display: CAN port table, filter
// pages, baud list and register coding, bit-timing texts, window settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bittiming.h"
#include "canbaudrate.h"
#include "canfilterrules.h"
#include "canporttable.h"
#include "file_test_dir.h"
#include "windowsettingsrules.h"

namespace
{
// Row i carries port 5001 + 100 * i, so row 3, "CAN D", is port 5301, and FindPort maps each row's
// port back to its index.
TEST(CANPortTable, RowsAreCANAAt5001AndEachFurtherPort100Higher)
{
    const char* const kTexts[] = {"CAN / CAN A", "CAN B", "CAN C", "CAN D", "CAN E", "CAN F", "CAN G", "CAN H"};
    for (int32_t i = 0; i < CCANPortTable::ROW_COUNT; ++i)
    {
        EXPECT_STREQ(CCANPortTable::GetText(i), kTexts[i]);
        EXPECT_EQ(CCANPortTable::GetPort(i), 5001 + 100 * i);
        EXPECT_EQ(CCANPortTable::FindPort(5001 + 100 * i), i);
    }
}

TEST(CANPortTable, OutsideTheTableGivesPortADefaults)
{
    struct Case
    {
        int32_t nIndex;
        uint16_t nPort;
    };
    // Index 8 is the first past the last row; every index outside the table gets port 5001 and no
    // text (nullptr).
    const Case kCases[] = {{-1, 5001}, {8, 5001}, {100, 5001}};
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CCANPortTable::GetPort(c.nIndex), c.nPort) << c.nIndex;
        EXPECT_EQ(CCANPortTable::GetText(c.nIndex), nullptr) << c.nIndex;
    }
    // FindPort matches exact row ports only: 5002 lies between rows, 5801 is one step past the
    // last row (5701), and 65536 + 5001 is not cut to 16 bits.
    const int32_t kUnknownPorts[] = {1234, 0, 5002, 5801, 4999, -5001, 65536 + 5001};
    for (int32_t nPort : kUnknownPorts)
    {
        EXPECT_EQ(CCANPortTable::FindPort(nPort), -1) << nPort;
    }
}

TEST(CANFilterRules, NeutralValuesOfEachKind)
{
    struct Case
    {
        int32_t nKind;
        uint32_t nSecond;
        int32_t nFirstEntry;
        int32_t nStoredKind;
    };
    // Kind 1 clears all eight values, keeping kind 1 and first entry 0; kind 0 and any other kind,
    // here 2 and -1, get pairs of 0 and 0x1FFFFFFF, first entry 4 and stored kind 0.
    const Case kCases[] = {{1, 0, 0, 1}, {0, 0x1FFFFFFF, 4, 0}, {2, 0x1FFFFFFF, 4, 0}, {-1, 0x1FFFFFFF, 4, 0}};
    for (const Case& c : kCases)
    {
        // Filled with 1 to 8 so a value SetNeutral skipped would show.
        uint32_t anValues[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        CCANFilterRules::SetNeutral(c.nKind, anValues);
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(anValues[2 * i], 0u) << "kind " << c.nKind << " pair " << i;
            EXPECT_EQ(anValues[2 * i + 1], c.nSecond) << "kind " << c.nKind << " pair " << i;
        }
        EXPECT_EQ(CCANFilterRules::FirstEntry(c.nKind), c.nFirstEntry);
        EXPECT_EQ(CCANFilterRules::StoredKind(c.nKind), c.nStoredKind);
    }
}

TEST(CANFilterRules, MaskPageMasksEveryValueRangePageNever)
{
    // On the mask page each pair's second value is ANDed with its first, which stays: 0x123 &
    // 0x7F0 = 0x120, 0xFFFF & 0 = 0, 0xFFFFFFFF & 0x1FFFFFFF = 0x1FFFFFFF; a first value of
    // 0xFFFFFFFF is not cut to 29 bits.
    uint32_t anMask[8] = {0x7F0, 0x123, 0, 0xFFFF, 0xFFFFFFFF, 0xDEADBEEF, 0x1FFFFFFF, 0xFFFFFFFF};
    CCANFilterRules::ApplyMask(CCANFilterRules::KIND_MASK, anMask);
    const uint32_t kMasked[8] = {0x7F0, 0x120, 0, 0, 0xFFFFFFFF, 0xDEADBEEF, 0x1FFFFFFF, 0x1FFFFFFF};
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(anMask[i], kMasked[i]) << i;
    }
    // The range page leaves every value alone, even pairs such as 0x200, 0x100 or 5, 0 whose first
    // exceeds the second.
    uint32_t anRange[8] = {0x200, 0x100, 0x7F0, 0x123, 0, 0x1FFFFFFF, 5, 0};
    const uint32_t kRange[8] = {0x200, 0x100, 0x7F0, 0x123, 0, 0x1FFFFFFF, 5, 0};
    CCANFilterRules::ApplyMask(CCANFilterRules::KIND_RANGE, anRange);
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(anRange[i], kRange[i]) << i;
    }
}

TEST(CANBaudrate, ListHasTenRatesAndUserDefined)
{
    struct Row
    {
        const char* pszText;
        const char* pszValue;
        uint32_t nBaudrate;
    };
    // Items 0 to 9 are the table rates in rising order; item 10 is "User defined" with value
    // "user" and rate 0.
    const Row kRows[CCANBaudrate::ITEM_COUNT] = {
        {"10 kBit/s", "10000", 10000},       {"20 kBit/s", "20000", 20000},     {"50 kBit/s", "50000", 50000},
        {"62,5 kBit/s", "62500", 62500},     {"100 kBit/s", "100000", 100000},  {"125 kBit/s", "125000", 125000},
        {"250 kBit/s", "250000", 250000},    {"500 kBit/s", "500000", 500000},  {"800 kBit/s", "800000", 800000},
        {"1 Mbit/s", "1000000", 1000000},    {"User defined", "user", 0},
    };
    for (int32_t i = 0; i < CCANBaudrate::ITEM_COUNT; ++i)
    {
        const CCANBaudrate::SItem& oItem = CCANBaudrate::GetItem(i);
        EXPECT_STREQ(oItem.pszText, kRows[i].pszText);
        EXPECT_STREQ(oItem.pszValue, kRows[i].pszValue);
        EXPECT_EQ(oItem.nBaudrate, kRows[i].nBaudrate);
        // Only table rows map index to rate and decode back to their index; the user item's rate 0
        // decodes as unknown.
        if (i < CCANBaudrate::TABLE_ROWS)
        {
            EXPECT_EQ(CCANBaudrate::Baudrate(i, false, 0, 0, 0), kRows[i].nBaudrate);
            const CCANBaudrate::SDecoded oDecoded = CCANBaudrate::Decode(kRows[i].nBaudrate);
            EXPECT_EQ(oDecoded.eKind, CCANBaudrate::KIND_TABLE);
            EXPECT_EQ(oDecoded.nIndex, i);
        }
    }
}

TEST(CANBaudrate, IndexOutsideTheTableGives250000UnlessUserDefinedIsSelected)
{
    // 10 is the user item's index, yet without the user flag it still gives 250000, like 11, -1
    // and 1000.
    const int32_t kIndices[] = {10, 11, -1, -100, 1000};
    for (int32_t nIndex : kIndices)
    {
        EXPECT_EQ(CCANBaudrate::Baudrate(nIndex, false, 1, 2, 3), 250000u) << nIndex;
        // With the flag set the index plays no part: registers 1, 2, 3 are coded as 0x01010203.
        EXPECT_EQ(CCANBaudrate::Baudrate(nIndex, true, 1, 2, 3), 0x01010203u) << nIndex;
    }
}

TEST(CANBaudrate, ListShowsTheRateThatIsSent)
{
    struct Case
    {
        int32_t nIndex;
        int32_t nShown;
    };
    // Items 0 to 10 are shown as they are; any other index shows item 6, the 250 kBit/s row,
    // matching the 250000 Baudrate sends for it.
    const Case kCases[] = {{0, 0}, {6, 6}, {9, 9}, {10, 10}, {11, 6}, {-1, 6}, {1000, 6}};
    for (const Case& c : kCases)
    {
        const int32_t nShown = CCANBaudrate::ShownItem(c.nIndex);
        EXPECT_EQ(nShown, c.nShown) << c.nIndex;
        if (nShown < CCANBaudrate::TABLE_ROWS)
        {
            EXPECT_EQ(CCANBaudrate::GetItem(nShown).nBaudrate, CCANBaudrate::Baudrate(c.nIndex, false, 0, 0, 0))
                << c.nIndex;
        }
    }
}

TEST(CANBaudrate, UserDefinedCodingHasTheMarkerAndOneBytePerRegister)
{
    struct Case
    {
        int32_t anCNF[3];
        uint32_t nBaudrate;
    };
    // The top byte is the marker 0x01, then CNF1, CNF2 and CNF3 one byte each, each cut to its low
    // 8 bits: 0x1FF gives 0xFF, 0x100 gives 0x00, -1 gives 0xFF.
    const Case kCases[] = {
        {{0x01, 0xBD, 0x04}, 0x0101BD04},
        {{0x03, 0x1C, 0x05}, 0x01031C05},
        {{0, 0, 0}, 0x01000000},
        {{0xFF, 0xFF, 0xFF}, 0x01FFFFFF},
        // A register never reaches its neighbour's bits.
        {{0x1FF, 0x100, 0x1FF}, 0x01FF00FF},
        {{-1, 0, 0}, 0x01FF0000},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CCANBaudrate::UserDefined(c.anCNF[0], c.anCNF[1], c.anCNF[2]), c.nBaudrate)
            << std::hex << c.nBaudrate;
        EXPECT_EQ(CCANBaudrate::Baudrate(6, true, c.anCNF[0], c.anCNF[1], c.anCNF[2]), c.nBaudrate);
    }
}

TEST(CANBaudrate, DecodeTellsTableUserDefinedAndUnknownRates)
{
    struct Case
    {
        uint32_t nBaudrate;
        CCANBaudrate::EKind eKind;
        int32_t nIndex;
        int32_t anCNF[3];
    };
    // A rate equal to a table row decodes to that row; other rates with bit 24 set decode to item
    // 10 with the three low bytes as registers, so 0x03FFFFFF, bit 25 set as well, still gives
    // 0xFF each; with bit 24 clear the result is unknown, index -1 and registers 0.
    const Case kCases[] = {
        {500000, CCANBaudrate::KIND_TABLE, 7, {0, 0, 0}},
        {10000, CCANBaudrate::KIND_TABLE, 0, {0, 0, 0}},
        {0x01031C05, CCANBaudrate::KIND_USER, 10, {0x03, 0x1C, 0x05}},
        {0x0101BD04, CCANBaudrate::KIND_USER, 10, {0x01, 0xBD, 0x04}},
        {0xFE000000, CCANBaudrate::KIND_UNKNOWN, -1, {0, 0, 0}},  // marker bit clear
        {0x03FFFFFF, CCANBaudrate::KIND_USER, 10, {0xFF, 0xFF, 0xFF}},
        {33333, CCANBaudrate::KIND_UNKNOWN, -1, {0, 0, 0}},
        {0, CCANBaudrate::KIND_UNKNOWN, -1, {0, 0, 0}},
    };
    for (const Case& c : kCases)
    {
        const CCANBaudrate::SDecoded oDecoded = CCANBaudrate::Decode(c.nBaudrate);
        EXPECT_EQ(oDecoded.eKind, c.eKind) << std::hex << c.nBaudrate;
        EXPECT_EQ(oDecoded.nIndex, c.nIndex) << std::hex << c.nBaudrate;
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(oDecoded.anCNF[i], c.anCNF[i]) << std::hex << c.nBaudrate << " CNF" << i + 1;
        }
    }
}

// The second oscillator's times are 5/6 of the first's and its frequencies 1.2 times, e.g. 4 µs
// and 250 kHz against 3.33333 µs and 300 kHz; numbers keep up to six significant digits and the
// text ends in a blank.
TEST(BitTiming, TextsOfBothOscillators)
{
    struct Case
    {
        int32_t anCNF[3];
        const char* pszCorvex;
        const char* pszSolaBina;
    };
    // The micro sign in UTF-8 is C2 B5.
    const Case kCases[] = {
        {{0x01, 0xBD, 0x04}, "Tbit:4\xC2\xB5s / Frequency:250kHz ", "Tbit:3.33333\xC2\xB5s / Frequency:300kHz "},
        {{0x00, 0x00, 0x00}, "Tbit:0.4\xC2\xB5s / Frequency:2500kHz ", "Tbit:0.333333\xC2\xB5s / Frequency:3000kHz "},
        {{0x3F, 0x3F, 0x07}, "Tbit:160\xC2\xB5s / Frequency:6.25kHz ", "Tbit:133.333\xC2\xB5s / Frequency:7.5kHz "},
        // Bits 6 and 7 of each register do not enter the timing.
        {{0xC1, 0xFD, 0xC4}, "Tbit:4\xC2\xB5s / Frequency:250kHz ", "Tbit:3.33333\xC2\xB5s / Frequency:300kHz "},
    };
    for (const Case& c : kCases)
    {
        // CNF1 sets the quantum and CNF2 with CNF3 the quanta per bit: on the first oscillator
        // CNF1 0 gives 0.1 µs, so 4 quanta make 0.4 µs, and 0x3F gives 6.4 µs, so 25 quanta make
        // 160 µs.
        const CBitTiming oTiming(c.anCNF[0], c.anCNF[1], c.anCNF[2]);
        EXPECT_EQ(oTiming.GetText(CBitTiming::OSCILLATOR_CORVEX, "Tbit:", "Frequency:"), c.pszCorvex);
        EXPECT_EQ(oTiming.GetText(CBitTiming::OSCILLATOR_SOLA_BINA, "Tbit:", "Frequency:"), c.pszSolaBina);
    }
}

TEST(BitTiming, QuantaAndLongBitTimesUseMilliOrNoPrefix)
{
    EXPECT_EQ(CBitTiming(0, 0, 0).GetQuantaPerBit(), 4);
    EXPECT_EQ(CBitTiming(0, 0x3F, 0x07).GetQuantaPerBit(), 25);
    EXPECT_EQ(CBitTiming(0, 0xBD, 0x04).GetQuantaPerBit(), 20);
    // A slow clock reaches the other prefixes: 2*(1+1)/2000 * 20 = 0.04 s; 2*64/200 * 25 = 16 s.
    EXPECT_EQ(CBitTiming(1, 0xBD, 0x04).GetText(2000.0, "T:", "F:"), "T:40ms / F:25Hz ");
    EXPECT_EQ(CBitTiming(0x3F, 0x3F, 0x07).GetText(200.0, "T:", "F:"), "T:16s / F:0.0625Hz ");
    // The labels are put in as given (the panel passes them translated).
    EXPECT_EQ(CBitTiming(1, 0xBD, 0x04).GetText(CBitTiming::OSCILLATOR_CORVEX, "Tbit: ", "Frequenz: "),
              "Tbit: 4\xC2\xB5s / Frequenz: 250kHz ");
}

TEST(WindowSettingsRules, EveryNthZeroReachesTheConnectionAsOne)
{
    struct Case
    {
        uint16_t nPanel;
        uint16_t nDevice;
    };
    // Only 0 is raised, to 1; every other value up to 65535 passes unchanged.
    const Case kCases[] = {{0, 1}, {1, 1}, {3, 3}, {65535, 65535}};
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CWindowSettingsRules::EveryNthForDevice(c.nPanel), c.nDevice) << c.nPanel;
    }
}

TEST(WindowSettingsRules, DataFileDefaultsToBusvaneDatInTheProgramDirectory)
{
    // An empty name becomes the directory, given with its slash, followed by Busvane.dat; any
    // other name is kept.
    EXPECT_EQ(CWindowSettingsRules::DataFileOrDefault("", "/opt/busvane/"), "/opt/busvane/Busvane.dat");
    EXPECT_EQ(CWindowSettingsRules::DataFileOrDefault("/tmp/log.dat", "/opt/busvane/"), "/tmp/log.dat");
}

TEST(WindowSettingsRules, LabelShowsAmpersandsOfTheFileName)
{
    // Every ampersand is doubled, so two become four.
    EXPECT_EQ(CWindowSettingsRules::LabelText("/data/a&b.dat"), "/data/a&&b.dat");
    EXPECT_EQ(CWindowSettingsRules::LabelText("&&"), "&&&&");
    EXPECT_EQ(CWindowSettingsRules::LabelText("/plain/Busvane.dat"), "/plain/Busvane.dat");
}

TEST(WindowSettingsRules, ScriptNamesHoldDotLuaAnywhere)
{
    struct Case
    {
        const char* pszName;
        bool bScript;
    };
    // A case-sensitive search for ".lua" anywhere: "x.luac" and "filter.lua.bak" count,
    // "FILTER.LUA" and "lua" do not.
    const Case kCases[] = {
        {"filter.lua", true},    {"filter.lua.bak", true}, {"readme.txt", false}, {"lua", false},
        {".lua", true},          {"FILTER.LUA", false},    {"x.luac", true},      {"", false},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CWindowSettingsRules::IsLuaScriptName(c.pszName), c.bScript) << c.pszName;
    }
}

TEST(WindowSettingsRules, ListingKeepsScriptFilesInOrderAndSkipsFoldersAndOthers)
{
    // Written as b before a, so the expected a, b shows sorting by name; the folder old.lua is
    // skipped without listing its inner.lua, and a missing directory gives an empty list.
    CFileTestDir oDir;
    CFileTestDir::Write(oDir.Path("b.lua"), "");
    CFileTestDir::Write(oDir.Path("a.lua"), "");
    CFileTestDir::Write(oDir.Path("filter.lua.bak"), "");
    CFileTestDir::Write(oDir.Path("readme.txt"), "");
    CFileTestDir::Write(oDir.Path("old.lua/inner.lua"), "");  // a folder, and a script in it
    const std::vector<std::string> vExpected = {"a.lua", "b.lua", "filter.lua.bak"};
    EXPECT_EQ(CWindowSettingsRules::ListLuaScripts(oDir.Path()), vExpected);
    EXPECT_TRUE(CWindowSettingsRules::ListLuaScripts(oDir.Path("missing")).empty());
}

TEST(WindowSettingsRules, SelectsTheNamedScriptElseTheFirst)
{
    // The exact name's index is chosen; an unknown or empty name falls back to 0, and an empty
    // list gives -1.
    const std::vector<std::string> vNames = {"a.lua", "b.lua"};
    EXPECT_EQ(CWindowSettingsRules::SelectScript(vNames, "b.lua"), 1);
    EXPECT_EQ(CWindowSettingsRules::SelectScript(vNames, "gone.lua"), 0);
    EXPECT_EQ(CWindowSettingsRules::SelectScript(vNames, ""), 0);
    EXPECT_EQ(CWindowSettingsRules::SelectScript({}, "a.lua"), -1);
}
}
