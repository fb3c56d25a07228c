// Monitor protocol frames: building, serialising, parsing and field reads.
#include <gtest/gtest.h>

#include <string>

#include "hexbytes.h"
#include "ludmonitortelegram.h"
#include "ludtelegram.h"

using hexbytes::Bytes;
using hexbytes::Hex;

namespace
{
// The start and end markers as hex text; Frame and the parse cases build their received bytes from
// them.
const char* const kStart = "65 66 66 65";
const char* const kEnd = "66 65 65 66";

// A frame: start marker, length field (as given), payload, end marker.
std::string Frame(const char* pszLength, const char* pszPayload, const char* pszEnd = kEnd)
{
    // The length field is taken as given and not computed, so a case can claim a length that does
    // not match its payload.
    return Bytes(kStart) + Bytes(pszLength) + Bytes(pszPayload) + Bytes(pszEnd);
}
}  // namespace

TEST(MonitorTelegram, LoginTelegramHasItsExactBytes)
{
    CLudMonitorTelegram oLogin;
    // The empty second text still adds its four-byte length field of zero.
    oLogin.BuildLogin("ab", "");
    // The payload has 14 bytes: 4 for the command, 4 for the length of "ab", its 2 bytes, and 4
    // for the empty text's length. The frame adds 4 bytes of start marker, 4 of length field and 4
    // of end marker, so 14 + 12 = 26.
    EXPECT_EQ(oLogin.GetLength(), 14);
    EXPECT_EQ(oLogin.GetFrameLength(), 26);
    EXPECT_EQ(Hex(oLogin.GetPayload()), "00 01 00 01 02 00 00 00 61 62 00 00 00 00");
    const std::string strFrame = oLogin.Serialize();
    // All numbers go out little-endian: the length 14 appears as 0E 00 00 00, and the command
    // appears as 00 01 00 01.
    EXPECT_EQ(Hex(strFrame), "65 66 66 65 0E 00 00 00 00 01 00 01 02 00 00 00 61 62 00 00 00 00 66 65 65 66");
    EXPECT_EQ(strFrame.substr(0, 4), "effe");
    EXPECT_EQ(strFrame.substr(strFrame.size() - 4), "feef");
    EXPECT_TRUE(oLogin.IsValid());
}

TEST(MonitorTelegram, BuildersAppendTheirFieldsInOrder)
{
    struct Case
    {
        const char* pszName;
        CLudMonitorTelegram oTelegram;
        const char* pszPayload;
    };
    // Builds a telegram through a builder lambda so that each case can be a const initializer.
    auto pMake = [](auto pBuild) {
        CLudMonitorTelegram oTelegram;
        pBuild(oTelegram);
        return oTelegram;
    };
    // Integers are four bytes little-endian. A text is a four-byte length followed by its bytes,
    // with no terminator. A pair list starts with its count of pairs. So 0x01000200 becomes 00 02
    // 00 01, and -1 becomes FF FF FF FF.
    const Case kCases[] = {
        {"command", pMake([](CLudMonitorTelegram& o) { o.Build(0x01000200); }), "00 02 00 01"},
        {"integer", pMake([](CLudMonitorTelegram& o) { o.Build(0x02000100, 3); }), "00 01 00 02 03 00 00 00"},
        {"text", pMake([](CLudMonitorTelegram& o) { o.Build(0x02000400, "xy"); }), "00 04 00 02 02 00 00 00 78 79"},
        {"text, integer", pMake([](CLudMonitorTelegram& o) { o.Build(0x01000800, "*", 8); }),
         "00 08 00 01 01 00 00 00 2A 08 00 00 00"},
        {"integer, text", pMake([](CLudMonitorTelegram& o) { o.Build(0x02000900, -1, "q"); }),
         "00 09 00 02 FF FF FF FF 01 00 00 00 71"},
        {"two integers, text", pMake([](CLudMonitorTelegram& o) { o.Build(0x01000500, 7, 0x10, "L"); }),
         "00 05 00 01 07 00 00 00 10 00 00 00 01 00 00 00 4C"},
        {"integer pairs",
         pMake([](CLudMonitorTelegram& o) { o.Build(0x01000600, CLudMonitorTelegram::CIntPairs{{1, 2}, {3, 4}}); }),
         "00 06 00 01 02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
        {"integer and text pairs",
         pMake([](CLudMonitorTelegram& o) {
             o.Build(0x02000700, CLudMonitorTelegram::CIntTextPairs{{5, "a/B"}, {6, ""}});
         }),
         "00 07 00 02 02 00 00 00 05 00 00 00 03 00 00 00 61 2F 42 06 00 00 00 00 00 00 00"},
        {"empty pair list", pMake([](CLudMonitorTelegram& o) { o.Build(0x01000600, CLudMonitorTelegram::CIntPairs{}); }),
         "00 06 00 01 00 00 00 00"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Hex(c.oTelegram.GetPayload()), Hex(Bytes(c.pszPayload)));
        // GetLength must agree with the payload actually built.
        EXPECT_EQ(static_cast<size_t>(c.oTelegram.GetLength()), c.oTelegram.GetPayload().size());
        // What a builder makes parses back to the same telegram.
        const std::string strFrame = c.oTelegram.Serialize();
        // Round trip through Serialize and the parsing constructor.
        const CLudMonitorTelegram oParsed(strFrame.data(), strFrame.size());
        EXPECT_TRUE(oParsed.IsValid());
        EXPECT_EQ(oParsed.GetPayload(), c.oTelegram.GetPayload());
    }
}

TEST(MonitorTelegram, ReceivedFramesParseByMarkersAndLength)
{
    // The payload and command are checked even for invalid frames, which pins down what a failed
    // parse leaves behind.
    struct Case
    {
        const char* pszName;
        std::string strBytes;
        bool bValid;
        const char* pszPayload;
        uint32_t nCommand;
    };
    // A frame is 12 bytes plus its payload, so 8 payload bytes make 20. A length field of 9 puts
    // the expected end marker one byte too far and fails, while 8 lines it up. A payload under 4
    // bytes has no command and reads as 0. A wrong marker still leaves the payload readable,
    // whereas a bad length leaves it empty.
    const Case kCases[] = {
        {"whole frame", Frame("04 00 00 00", "00 02 00 01"), true, "00 02 00 01", 0x01000200},
        {"further bytes after the frame are ignored", Frame("04 00 00 00", "00 03 00 01") + "xyz", true,
         "00 03 00 01", 0x01000300},
        {"20 bytes, length says 9", Frame("09 00 00 00", "00 02 00 01 11 22 33 44"), false, "", 0},
        {"20 bytes, length says 8, end marker right", Frame("08 00 00 00", "00 02 00 01 11 22 33 44"), true,
         "00 02 00 01 11 22 33 44", 0x01000200},
        {"payload of 3 bytes has no command", Frame("03 00 00 00", "00 02 00"), true, "00 02 00", 0},
        {"empty payload", Frame("00 00 00 00", ""), true, "", 0},
        {"wrong end marker", Frame("04 00 00 00", "00 02 00 01", "66 65 65 67"), false, "00 02 00 01", 0x01000200},
        {"wrong start marker", Bytes("65 66 66 66 04 00 00 00 00 02 00 01") + Bytes(kEnd), false, "00 02 00 01",
         0x01000200},
        {"negative length", Frame("FF FF FF FF", "00 02 00 01"), false, "", 0},
        {"length near the 32-bit limit", Frame("FC FF FF 7F", "00 02 00 01"), false, "", 0},
        {"shorter than a frame", Bytes("65 66 66 65 00 00 00 00 66 65 65"), false, "", 0},
        {"three bytes", Bytes("65 66 66"), false, "", 0},
        {"nothing", std::string(), false, "", 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        // Parses with the plain telegram class given the monitor markers, so framing is checked
        // apart from command validation.
        const CLudTelegram oFrame(CLudMonitorTelegram::START_MARKER, CLudMonitorTelegram::END_MARKER,
                                  c.strBytes.data(), c.strBytes.size());
        EXPECT_EQ(oFrame.IsValid(), c.bValid);
        EXPECT_EQ(Hex(oFrame.GetPayload()), Hex(Bytes(c.pszPayload)));
        EXPECT_EQ(static_cast<size_t>(oFrame.GetLength()), oFrame.GetPayload().size());
        // The command comes from a second parse by the monitor class; for the cases with a bad
        // length it is 0.
        const CLudMonitorTelegram oTelegram(c.strBytes.data(), c.strBytes.size());
        EXPECT_EQ(oTelegram.GetCommand(), c.nCommand);
    }
}

TEST(MonitorTelegram, OnlyKnownCommandsAreValid)
{
    struct Case
    {
        uint32_t nCommand;
        bool bValid;
    };
    // In these cases, 0 is valid, and so is any command with top byte 1 or 2, second and low byte
    // 0, and third byte 1 through 9. Every other pattern listed is rejected.
    const Case kCases[] = {
        {0, true},           {0x01000100, true},  {0x01000500, true},  {0x01000900, true},  {0x02000100, true},
        {0x02000900, true},  {0x01000000, false}, {0x01000A00, false}, {0x02000A00, false}, {0x03000100, false},
        {0x01000101, false}, {0x01010100, false}, {0x00000100, false}, {0xFFFFFFFF, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.nCommand);
        CLudMonitorTelegram oTelegram;
        // Build does not refuse an unknown command; it only leaves the telegram invalid.
        oTelegram.Build(c.nCommand);
        EXPECT_EQ(oTelegram.IsValid(), c.bValid);
        const std::string strFrame = oTelegram.Serialize();
        // Parsing the serialized frame must give the same verdict.
        EXPECT_EQ(CLudMonitorTelegram(strFrame.data(), strFrame.size()).IsValid(), c.bValid);
    }
}

TEST(MonitorTelegram, FieldReadsStayInsideThePayload)
{
    CLudMonitorTelegram oTelegram;
    // Payload layout: the command at 0, the text length 3 at 4, "abc" at 8 to 10 and the integer 8
    // at 11, for 15 bytes in all.
    oTelegram.Build(0x01000800, "abc", 8);
    std::string strText;
    uint32_t nValue = 0;
    // Field reads start after the command, so the first field read is the text.
    EXPECT_TRUE(oTelegram.ReadString(strText));
    EXPECT_EQ(strText, "abc");
    EXPECT_TRUE(oTelegram.ReadInt32(nValue));
    EXPECT_EQ(nValue, 8u);
    // At the end: a failed read keeps the position.
    EXPECT_FALSE(oTelegram.ReadInt32(nValue));
    EXPECT_FALSE(oTelegram.ReadString(strText));
    // Reset moves the read position back to the first field after the command.
    oTelegram.Reset();
    EXPECT_TRUE(oTelegram.ReadString(strText));
    EXPECT_EQ(strText, "abc");

    // ReadInt32At reads at an absolute payload offset, independent of the read position.
    EXPECT_TRUE(oTelegram.ReadInt32At(nValue, 0));
    EXPECT_EQ(nValue, 0x01000800u);
    // Offset 12 of 15 leaves only 3 bytes for a four-byte read.
    EXPECT_FALSE(oTelegram.ReadInt32At(nValue, oTelegram.GetPayload().size() - 3));
    std::string strBytes = "unchanged";
    // ReadBytes takes target, offset and count. Offset 1 with the full payload size runs one byte
    // past the end.
    EXPECT_FALSE(oTelegram.ReadBytes(strBytes, 1, oTelegram.GetPayload().size()));
    // SIZE_MAX plus a count of 2 wraps to 1 in size_t arithmetic, so this checks that such a
    // request is still refused.
    EXPECT_FALSE(oTelegram.ReadBytes(strBytes, static_cast<size_t>(-1), 2));
    EXPECT_EQ(strBytes, "unchanged");
    // Offset 8 is where the text bytes start.
    EXPECT_TRUE(oTelegram.ReadBytes(strBytes, 8, 3));
    EXPECT_EQ(strBytes, "abc");
}

TEST(MonitorTelegram, TextLengthPastThePayloadLeavesThePositionAfterTheLengthField)
{
    struct Case
    {
        const char* pszName;
        const char* pszPayload;
    };
    // Both payloads are 15 bytes, with a text length field at offset 4. Text data would start at
    // 8, so a length of 8 needs 16 bytes, one too many, and FF FF FF FF is far beyond the payload.
    const Case kCases[] = {
        {"one byte too long", "00 08 00 01 08 00 00 00 61 62 63 05 00 00 00"},
        {"length near the 32-bit limit", "00 08 00 01 FF FF FF FF 61 62 63 05 00 00 00"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        const std::string strFrame = Frame("0F 00 00 00", c.pszPayload);
        CLudMonitorTelegram oTelegram(strFrame.data(), strFrame.size());
        // ASSERT, since the field reads below mean nothing on a frame that did not parse.
        ASSERT_TRUE(oTelegram.IsValid());
        std::string strText = "unchanged";
        EXPECT_FALSE(oTelegram.ReadString(strText));
        EXPECT_EQ(strText, "unchanged");
        // The next field read starts after the length field.
        uint32_t nValue = 0;
        // The failed ReadString moved past its length field to offset 8, so this reads 61 62 63 05
        // little-endian as 0x05636261.
        EXPECT_TRUE(oTelegram.ReadInt32(nValue));
        EXPECT_EQ(nValue, 0x05636261u);
    }
}

TEST(MonitorTelegram, NoFrameWithoutMarkers)
{
    // A marker of 0 means no marker, and Serialize then produces nothing at all, even with a
    // payload.
    CLudTelegram oNoStart(0, CLudMonitorTelegram::END_MARKER);
    oNoStart.AppendInt32(1);
    EXPECT_EQ(oNoStart.Serialize(), "");
    CLudTelegram oNoEnd(CLudMonitorTelegram::START_MARKER, 0);
    EXPECT_EQ(oNoEnd.Serialize(), "");
    CLudTelegram oBoth(CLudMonitorTelegram::START_MARKER, CLudMonitorTelegram::END_MARKER);
    // With both markers, an empty payload still gives a full 12-byte frame with a length of zero.
    EXPECT_EQ(Hex(oBoth.Serialize()), Hex(Frame("00 00 00 00", "")));
}
