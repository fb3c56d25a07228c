// The text lines of the gateway's CANopen indications, piece by piece.
#include <gtest/gtest.h>

#include "hexbytes.h"
#include "canopenindicationline.h"

using hexbytes::Bytes;

TEST(CANopenIndicationLine, PiecesAfterTheTime)
{
    // Each case holds a name for failure messages, the indication command, its payload as hex text
    // and the expected line without the leading time.
    struct Case
    {
        const char* pszName;
        uint16_t nCommand;
        const char* pszPayload;
        const char* pszLine;
    };
    // Fields are little-endian. In "05 10 81 11 ..." the code bytes 10 81 read 0x8110 = 33040, the
    // register reads 0x11 = 17, and description bytes 01 02 03 04 read 0x04030201 = 67305985. Node
    // IDs print in decimal with at least two digits, so 0C gives 12. A PDO's third byte counts its
    // data: 03 takes 0A 0B 0C and drops 0D, while a count beyond the payload stops at its end.
    const Case kCases[] = {
        {"SYNC", 0x264, "00", " Sync Ind: RC:0"},
        {"SYNC return 255", 0x264, "FF", " Sync Ind: RC:255"},
        {"EMCY", 0x266, "05 10 81 11 00 00 00 00", " EMCY Ind: NodeID:05  ErrorCode:33040  ErrorReg:17  ErrorDesc:0"},
        {"EMCY high bytes unsigned", 0x266, "FF FF FF FF FF FF FF FF",
         " EMCY Ind: NodeID:255  ErrorCode:65535  ErrorReg:255  ErrorDesc:4294967295"},
        {"EMCY description little-endian", 0x266, "7F 00 00 00 01 02 03 04",
         " EMCY Ind: NodeID:127  ErrorCode:0  ErrorReg:0  ErrorDesc:67305985"},
        {"PDO with three bytes", 0x267, "03 01 03 0A 0B 0C 0D", "  PDO Ind: NodeID:03   PDOTyp:1 Data:10 11 12 "},
        {"PDO longer than its payload", 0x267, "03 02 08 C8 C9", "  PDO Ind: NodeID:03   PDOTyp:2 Data:200 201 "},
        {"PDO without data", 0x267, "0C 04 00", "  PDO Ind: NodeID:12   PDOTyp:4 Data:"},
        {"GUARD", 0x26C, "7F 05", " Guard Ind: NodeID:127  GuardTyp:5"},
        {"undefined", 0x26D, "09 00 02 80 FF 01", " Undef. Ind: NodeID:09 Data:128 255 "},
        {"undefined, count beyond payload", 0x26D, "09 00 05 01", " Undef. Ind: NodeID:09 Data:1 "},
        {"short EMCY stops at the missing field", 0x266, "05 10 81", " EMCY Ind: NodeID:05  ErrorCode:33040"},
        {"empty SYNC", 0x264, "", " Sync Ind:"},
        {"PDO without its length byte", 0x267, "03 01", "  PDO Ind: NodeID:03   PDOTyp:1"},
    };
    for (const Case& c : kCases)
    {
        // Bytes turns the hex text into raw bytes; the empty text gives an empty payload.
        const std::string strPayload = Bytes(c.pszPayload);
        std::string strLine;
        EXPECT_TRUE(CCANopenIndicationLine::Append(c.nCommand, reinterpret_cast<const uint8_t*>(strPayload.data()),
                                                   strPayload.size(), strLine))
            << c.pszName;
        EXPECT_EQ(strLine, c.pszLine) << c.pszName;
    }
}

TEST(CANopenIndicationLine, OtherCommandsAreNoIndications)
{
    // Commands next to the indication commands (0x265, 0x268, 0x26B, 0x26E) and 0x203 are all
    // rejected.
    for (uint16_t nCommand : {0x203, 0x265, 0x268, 0x26B, 0x26E})
    {
        std::string strLine = "x";
        EXPECT_FALSE(CCANopenIndicationLine::IsCANopenIndication(nCommand)) << nCommand;
        // A rejected command returns false and leaves the line as it was, even with a null payload
        // and length 0.
        EXPECT_FALSE(CCANopenIndicationLine::Append(nCommand, nullptr, 0, strLine)) << nCommand;
        EXPECT_EQ(strLine, "x");
    }
}

TEST(CANopenIndicationLine, BuildStartsWithTheLocalTime)
{
    const std::string strPayload = Bytes("7F 05");
    const std::string strLine =
        CCANopenIndicationLine::Build(0x26C, reinterpret_cast<const uint8_t*>(strPayload.data()), strPayload.size());
    // DD.MM.YYYY HH:MM:SS.mmm, then the pieces.
    ASSERT_EQ(strLine.size(), 23u + std::string(" Guard Ind: NodeID:127  GuardTyp:5").size()) << strLine;
    // Only the separators are fixed: offsets 2 and 5 in the date, 13 between hour and minute, and
    // 19 before the milliseconds. The digits depend on the clock.
    EXPECT_EQ(strLine[2], '.');
    EXPECT_EQ(strLine[5], '.');
    EXPECT_EQ(strLine[13], ':');
    EXPECT_EQ(strLine[19], '.');
    EXPECT_EQ(strLine.substr(23), " Guard Ind: NodeID:127  GuardTyp:5");
}
