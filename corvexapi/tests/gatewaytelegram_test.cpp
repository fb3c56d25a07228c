// Tests of the gateway telegram: parsing received frames, building and
// serialising requests, the check byte and the bounds of the length field.
#include "gatewaytelegram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "hexbytes.h"

namespace
{
using hexbytes::Bytes;
using hexbytes::Hex;

// The bytes change from one to the next (3, 10, 17, … wrapping at 256), so a shifted, cut or stale
// byte shows in a comparison; zero bytes occur too, e.g. at i = 219, where 219 * 7 + 3 = 1536
// gives 0.
std::string Pattern(size_t nSize)
{
    std::string str(nSize, '\0');
    for (size_t i = 0; i < nSize; ++i)
    {
        str[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return str;
}

// The state that Parse leaves after it refuses a frame that is short or null: length 5 as for a
// telegram with no payload, command, number and check all zero, and no payload.
void ExpectEmptyTelegram(const CGatewayTelegram& oTelegram)
{
    EXPECT_EQ(oTelegram.GetLength(), 5);
    EXPECT_EQ(oTelegram.GetCommand(), 0);
    EXPECT_EQ(oTelegram.GetNumber(), 0);
    EXPECT_EQ(oTelegram.GetCheck(), 0);
    EXPECT_TRUE(oTelegram.GetPayload().empty());
}

// One received frame in hex and the field values Parse must read from it, whether or not the frame
// is consistent.
struct ParseCase
{
    const char* pszName;
    const char* pszFrame;
    bool bValid;  // result of Parse and of IsValid
    // True when the stored check byte equals the XOR worked out from command, number and payload;
    // this does not depend on bValid, because the length field is not part of the check.
    bool bCheckOK;
    uint16_t nLength;
    uint16_t nCommand;
    int16_t nNumber;
    const char* pszPayload;
    uint8_t cCheck;
};

// Frames are little-endian: two length bytes, two command bytes, two number bytes, the payload,
// then one check byte; the length counts command, number, payload and check, so a valid frame is
// length + 2 bytes long. The last five rows break only that rule, e.g. "07 00 …" has 8 bytes where
// 9 are needed, yet each field is still read.
const ParseCase kParseCases[] = {
    {"Default", "05 00 00 00 00 00 00", true, true, 5, 0x0000, 0, "", 0x00},
    {"OpenRequest", "05 00 01 02 01 00 02", true, true, 5, 0x0201, 1, "", 0x02},
    {"OpenConfirmation", "06 00 01 82 01 00 00 82", true, true, 6, 0x8201, 1, "00", 0x82},
    {"FieldsAreLittleEndian", "05 00 34 12 78 56 08", true, true, 5, 0x1234, 0x5678, "", 0x08},
    {"NegativeNumber", "05 00 03 02 FF FF 01", true, true, 5, 0x0203, -1, "", 0x01},
    {"CanDataIndication", "12 00 03 02 07 00 23 01 00 00 00 11 22 33 44 55 66 77 88 AC", true, true, 18,
     0x0203, 7, "23 01 00 00 00 11 22 33 44 55 66 77 88", 0xAC},
    {"ChangedPayloadByteFailsCheckOnly", "06 00 01 82 01 00 01 82", true, false, 6, 0x8201, 1, "01", 0x82},
    {"WrongCheckByteFailsCheckOnly", "05 00 01 02 01 00 03", true, false, 5, 0x0201, 1, "", 0x03},
    {"LengthFieldTooLarge", "07 00 01 82 01 00 00 82", false, true, 7, 0x8201, 1, "00", 0x82},
    {"LengthFieldTooSmall", "05 00 01 82 01 00 00 82", false, true, 5, 0x8201, 1, "00", 0x82},
    {"LengthFieldZero", "00 00 01 02 01 00 02", false, true, 0, 0x0201, 1, "", 0x02},
    {"LengthFieldBigEndian", "00 06 01 82 01 00 00 82", false, true, 0x0600, 0x8201, 1, "00", 0x82},
    {"LengthFieldMaximal", "FF FF 01 02 01 00 02", false, true, 0xFFFF, 0x0201, 1, "", 0x02},
};

// Lets gtest name a failing parameter by its frame in hex instead of a raw byte dump.
void PrintTo(const ParseCase& oCase, std::ostream* poOut)
{
    *poOut << oCase.pszFrame;
}

class TelegramParseTable : public ::testing::TestWithParam<ParseCase>
{
};

// Parse fills every field from the bytes even when it returns false, so invalid rows are checked
// field by field too; IsConfirmation follows bit 15 of the command alone, e.g. 0x8201 is a
// confirmation and 0x0201 is not.
TEST_P(TelegramParseTable, FieldsHoldWhatArrived)
{
    const ParseCase& oCase = GetParam();
    const std::string strFrame = Bytes(oCase.pszFrame);
    CGatewayTelegram oTelegram;
    EXPECT_EQ(oTelegram.Parse(strFrame.data(), strFrame.size()), oCase.bValid);
    EXPECT_EQ(oTelegram.IsValid(), oCase.bValid);
    EXPECT_EQ(oTelegram.CheckOK(), oCase.bCheckOK);
    EXPECT_EQ(oTelegram.GetLength(), oCase.nLength);
    EXPECT_EQ(oTelegram.GetCommand(), oCase.nCommand);
    EXPECT_EQ(oTelegram.GetNumber(), oCase.nNumber);
    EXPECT_EQ(Hex(oTelegram.GetPayload()), Hex(Bytes(oCase.pszPayload)));
    EXPECT_EQ(oTelegram.GetCheck(), oCase.cCheck);
    EXPECT_EQ(oTelegram.IsConfirmation(), (oCase.nCommand & 0x8000) != 0);
}

TEST_P(TelegramParseTable, SerializeReproducesReceivedBytes)
{
    // Traces dump the serialised form of what arrived; it must be the frame itself,
    // inconsistent length or check byte included.
    const std::string strFrame = Bytes(GetParam().pszFrame);
    const CGatewayTelegram oTelegram(strFrame.data(), strFrame.size());
    EXPECT_TRUE(oTelegram.IsSerialisable());
    // The frame size must be the number of bytes received, not length + 2: for
    // "LengthFieldMaximal" that is 7, not 65537.
    EXPECT_EQ(oTelegram.GetFrameSize(), strFrame.size());
    EXPECT_EQ(Hex(oTelegram.Serialize()), Hex(strFrame));
}

// The lambda names each instance after pszName, so the names in the table must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Frames, TelegramParseTable, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& oInfo) { return oInfo.param.pszName; });

// Seven bytes (length, command, number, check) are the least a frame can have; every entry here is
// one or more bytes short of that.
TEST(TelegramParse, ShortFrameGivesEmptyTelegram)
{
    const char* const kShortFrames[] = {"", "05", "05 00", "05 00 01 02 01", "05 00 01 02 01 00"};
    for (const char* pszHex : kShortFrames)
    {
        SCOPED_TRACE(pszHex);
        const std::string strFrame = Bytes(pszHex);
        // Start from a telegram with every field set, so leftovers would show.
        CGatewayTelegram oTelegram(0x8203, 99, "abc", 3);
        EXPECT_FALSE(oTelegram.Parse(strFrame.data(), strFrame.size()));
        ExpectEmptyTelegram(oTelegram);
    }
}

// A null pointer with a nonzero size must end in the same empty state as a short frame.
TEST(TelegramParse, NullFrameGivesEmptyTelegram)
{
    CGatewayTelegram oTelegram(0x8203, 99, "abc", 3);
    EXPECT_FALSE(oTelegram.Parse(nullptr, 100));
    ExpectEmptyTelegram(oTelegram);
}

TEST(TelegramParse, ReadsOnlyTheGivenLength)
{
    // The bytes after the frame belong to the next telegram of the stream.
    const std::string strStream = Bytes("06 00 01 82 01 00 00 82 05 00 01 02 02 00 01");
    CGatewayTelegram oTelegram;
    // Only the first 8 bytes are given, exactly one frame of length 6; the next 7 bytes would be a
    // valid frame on their own, so reading on would change the payload and the check.
    EXPECT_TRUE(oTelegram.Parse(strStream.data(), 8));
    EXPECT_EQ(Hex(oTelegram.GetPayload()), "00");
    EXPECT_EQ(oTelegram.GetCheck(), 0x82);
}

// Eight bytes against a length field of 5: Parse takes the last byte as the check and everything
// between number and check as payload, so the payload is the extra "02" and the length refuses the
// frame.
TEST(TelegramParse, FrameWithTrailingByteIsInvalid)
{
    const std::string strFrame = Bytes("05 00 01 02 01 00 02 02");
    CGatewayTelegram oTelegram;
    EXPECT_FALSE(oTelegram.Parse(strFrame.data(), strFrame.size()));
    EXPECT_EQ(Hex(oTelegram.GetPayload()), "02");
}

TEST(TelegramParse, ReusedTelegramKeepsNoStalePayload)
{
    CGatewayTelegram oTelegram;
    // A 300-byte payload serialises with length 305 (0x0131); a one-byte frame parsed into the
    // same object afterwards must shrink the payload, not overwrite its start, and its check and
    // serialised form must come from the new bytes only.
    const std::string strLong = CGatewayTelegram(0x0203, 1, Pattern(300).data(), 300).Serialize();
    ASSERT_TRUE(oTelegram.Parse(strLong.data(), strLong.size()));
    EXPECT_EQ(oTelegram.GetPayload().size(), 300u);

    const std::string strShort = Bytes("06 00 01 82 01 00 00 82");
    ASSERT_TRUE(oTelegram.Parse(strShort.data(), strShort.size()));
    EXPECT_EQ(Hex(oTelegram.GetPayload()), "00");
    EXPECT_TRUE(oTelegram.CheckOK());
    EXPECT_EQ(Hex(oTelegram.Serialize()), Hex(strShort));
}

TEST(TelegramParse, ConstructorOfShortFrameLeavesValidEmptyTelegram)
{
    // The constructor drops Parse's result; a short frame is told only by
    // Parse's return value, not by IsValid.
    const std::string strFrame = Bytes("05 00 01 02");
    const CGatewayTelegram oTelegram(strFrame.data(), strFrame.size());
    ExpectEmptyTelegram(oTelegram);
    EXPECT_TRUE(oTelegram.IsValid());
}

TEST(TelegramParse, MaximalFrameParsesValid)
{
    const std::string strPayload = Pattern(CGatewayTelegram::MAX_PAYLOAD_SIZE);
    const CGatewayTelegram oSent(0x0203, 0x1234, strPayload.data(), strPayload.size());
    const std::string strFrame = oSent.Serialize();
    // MAX_PAYLOAD_SIZE plus five fills the length field to 0xFFFF; with the two length bytes the
    // frame is 65537 bytes, the largest that Parse accepts.
    ASSERT_EQ(strFrame.size(), 65537u);
    EXPECT_EQ(static_cast<uint8_t>(strFrame[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(strFrame[1]), 0xFF);

    CGatewayTelegram oReceived;
    EXPECT_TRUE(oReceived.Parse(strFrame.data(), strFrame.size()));
    EXPECT_TRUE(oReceived.CheckOK());
    EXPECT_EQ(oReceived.GetLength(), 0xFFFF);
    EXPECT_EQ(oReceived.GetPayload(), strPayload);
}

TEST(TelegramParse, OversizedFrameWhoseLengthWrapsIsInvalid)
{
    // 65538 + 7 bytes: the payload size + 5 is 65543, whose low 16 bits (7)
    // stand in the length field. Only the full width tells it apart.
    std::string strFrame = Bytes("07 00 03 02 01 00");
    strFrame += Pattern(CGatewayTelegram::MAX_PAYLOAD_SIZE + 8);
    strFrame += '\0';
    CGatewayTelegram oTelegram;
    EXPECT_FALSE(oTelegram.Parse(strFrame.data(), strFrame.size()));
    EXPECT_FALSE(oTelegram.IsValid());
    // The payload keeps all 65538 bytes although Parse refuses the frame, and IsSerialisable is
    // false because that size cannot be written into 16 bits.
    EXPECT_EQ(oTelegram.GetPayload().size(), CGatewayTelegram::MAX_PAYLOAD_SIZE + 8);
    EXPECT_FALSE(oTelegram.IsSerialisable());
}

// A request to build: the fields given to Set or the constructor, and the exact frame they must
// produce.
struct BuildCase
{
    const char* pszName;
    uint16_t nCommand;
    int16_t nNumber;
    const char* pszPayload;
    const char* pszFrame;
};

// e.g. "CanDataWrite": 7 payload bytes give length 12 (0x0C), and the check is
// 03^02^2A^00^78^56^34^92^01^DE^AD = D1.
const BuildCase kBuildCases[] = {
    {"Empty", 0x0000, 0, "", "05 00 00 00 00 00 00"},
    {"OpenRequest", 0x0201, 1, "", "05 00 01 02 01 00 02"},
    {"OpenConfirmation", 0x8201, 1, "00", "06 00 01 82 01 00 00 82"},
    {"NegativeNumber", 0x0203, -1, "", "05 00 03 02 FF FF 01"},
    {"CanDataWrite", 0x0203, 0x002A, "78 56 34 92 01 DE AD", "0C 00 03 02 2A 00 78 56 34 92 01 DE AD D1"},
    {"CanDataIndication", 0x0203, 7, "23 01 00 00 00 11 22 33 44 55 66 77 88",
     "12 00 03 02 07 00 23 01 00 00 00 11 22 33 44 55 66 77 88 AC"},
    {"WriteDigital", 0x0241, 0x0100, "0F 00 00 80", "09 00 41 02 00 01 0F 00 00 80 CD"},
};

void PrintTo(const BuildCase& oCase, std::ostream* poOut)
{
    *poOut << oCase.pszFrame;
}

class TelegramBuildTable : public ::testing::TestWithParam<BuildCase>
{
};

// Set works out the length as payload size + 5 and computes the check itself, so each built row is
// valid and its check correct.
TEST_P(TelegramBuildTable, SetSerializesToWireForm)
{
    const BuildCase& oCase = GetParam();
    const std::string strPayload = Bytes(oCase.pszPayload);
    CGatewayTelegram oTelegram;
    oTelegram.Set(oCase.nCommand, oCase.nNumber, strPayload.data(), strPayload.size());
    EXPECT_TRUE(oTelegram.IsValid());
    EXPECT_TRUE(oTelegram.CheckOK());
    EXPECT_EQ(oTelegram.GetLength(), strPayload.size() + 5);
    EXPECT_EQ(Hex(oTelegram.Serialize()), oCase.pszFrame);
}

// Serialising and then parsing must give back the same fields and the same payload, byte for byte.
TEST_P(TelegramBuildTable, RoundTripKeepsEveryField)
{
    const BuildCase& oCase = GetParam();
    const std::string strPayload = Bytes(oCase.pszPayload);
    const CGatewayTelegram oSent(oCase.nCommand, oCase.nNumber, strPayload.data(), strPayload.size());
    const std::string strFrame = oSent.Serialize();
    CGatewayTelegram oReceived;
    ASSERT_TRUE(oReceived.Parse(strFrame.data(), strFrame.size()));
    EXPECT_TRUE(oReceived.CheckOK());
    EXPECT_EQ(oReceived.GetLength(), oSent.GetLength());
    EXPECT_EQ(oReceived.GetCommand(), oCase.nCommand);
    EXPECT_EQ(oReceived.GetNumber(), oCase.nNumber);
    EXPECT_EQ(oReceived.GetPayload(), strPayload);
    EXPECT_EQ(oReceived.GetCheck(), oSent.GetCheck());
}

INSTANTIATE_TEST_SUITE_P(Requests, TelegramBuildTable, ::testing::ValuesIn(kBuildCases),
                         [](const ::testing::TestParamInfo<BuildCase>& oInfo) { return oInfo.param.pszName; });

// A default telegram has an empty payload and zero command and number: length 5, check 0, seven
// bytes on the wire, and it is no confirmation because bit 15 of command 0 is clear.
TEST(TelegramBuild, DefaultIsEmptyValidTelegram)
{
    const CGatewayTelegram oTelegram;
    ExpectEmptyTelegram(oTelegram);
    EXPECT_TRUE(oTelegram.IsValid());
    EXPECT_TRUE(oTelegram.CheckOK());
    EXPECT_FALSE(oTelegram.IsConfirmation());
    EXPECT_EQ(Hex(oTelegram.Serialize()), "05 00 00 00 00 00 00");
}

TEST(TelegramBuild, MissingDataGivesEmptyPayload)
{
    // Non-null pointer with length 0, and null pointer with a length.
    CGatewayTelegram oTelegram(0x0201, 1, "xyz", 3);
    oTelegram.Set(0x0201, 1, "xyz", 0);
    EXPECT_TRUE(oTelegram.GetPayload().empty());
    EXPECT_EQ(oTelegram.GetLength(), 5);
    EXPECT_EQ(Hex(oTelegram.Serialize()), "05 00 01 02 01 00 02");

    oTelegram.Set(0x0201, 1, "xyz", 3);
    // A null pointer must also drop the payload that the earlier Set left, not keep it.
    oTelegram.Set(0x0201, 1, nullptr, 3);
    EXPECT_TRUE(oTelegram.GetPayload().empty());
    EXPECT_EQ(oTelegram.GetLength(), 5);
}

// The payload is copied by its size, not up to the first zero byte: the length is 3 + 5 = 8, and
// the check 03^02^02^00^00^01^00 = 02 counts the zero bytes too.
TEST(TelegramBuild, PayloadMayHoldZeroBytes)
{
    const std::string strPayload("\0\x01\0", 3);
    const CGatewayTelegram oTelegram(0x0203, 2, strPayload.data(), strPayload.size());
    EXPECT_EQ(oTelegram.GetPayload().size(), 3u);
    EXPECT_EQ(Hex(oTelegram.Serialize()), "08 00 03 02 02 00 00 01 00 02");
}

TEST(TelegramBuild, SetCopiesThePayload)
{
    std::string strPayload = Bytes("11 22");
    const CGatewayTelegram oTelegram(0x0203, 2, strPayload.data(), strPayload.size());
    // Changing the caller's buffer after construction must change neither payload nor check, so
    // the telegram holds its own copy.
    strPayload[0] = 0x55;
    EXPECT_EQ(Hex(oTelegram.GetPayload()), "11 22");
    EXPECT_TRUE(oTelegram.CheckOK());
}

// A set of fields and the check byte that the XOR of their bytes must give, with command and
// number each taken as two little-endian bytes.
struct CheckCase
{
    uint16_t nCommand;
    int16_t nNumber;
    const char* pszPayload;
    uint8_t cCheck;
};

// e.g. {0x1234, 0x5678}: 34^12^78^56 = 08; {0, 0x00FF, "FF"}: FF^FF = 00, as equal bytes cancel.
// CalcCheck computes the value, while GetCheck returns the stored byte the constructor set.
TEST(TelegramCheck, IsXorOfCommandNumberAndPayload)
{
    const CheckCase kCases[] = {
        {0x0000, 0, "", 0x00},
        {0x0201, 1, "", 0x02},
        {0x8201, 1, "00", 0x82},
        {0x1234, 0x5678, "", 0x08},
        {0xFF00, 0, "", 0xFF},
        {0x0000, 0x00FF, "FF", 0x00},
        {0x0000, 0, "01 02 04 08 10 20 40 80", 0xFF},
        {0x0203, 7, "23 01 00 00 00 11 22 33 44 55 66 77 88", 0xAC},
    };
    for (const CheckCase& oCase : kCases)
    {
        SCOPED_TRACE(oCase.pszPayload);
        const std::string strPayload = Bytes(oCase.pszPayload);
        const CGatewayTelegram oTelegram(oCase.nCommand, oCase.nNumber, strPayload.data(), strPayload.size());
        EXPECT_EQ(oTelegram.CalcCheck(), oCase.cCheck);
        EXPECT_EQ(oTelegram.GetCheck(), oCase.cCheck);
    }
}

// Both frames have the same command, number and check; only the length byte differs (0x99 is also
// wrong for a 7-byte frame), and CheckOK stays true for both.
TEST(TelegramCheck, LengthFieldDoesNotEnterCheck)
{
    const std::string strA = Bytes("05 00 01 02 01 00 02");
    const std::string strB = Bytes("99 00 01 02 01 00 02");
    EXPECT_TRUE(CGatewayTelegram(strA.data(), strA.size()).CheckOK());
    EXPECT_TRUE(CGatewayTelegram(strB.data(), strB.size()).CheckOK());
}

// Flips each bit from byte 2 on, the check byte included; the length bytes are left out because
// they are not in the check. One flipped bit changes exactly that bit of the XOR, so every flip
// must fail CheckOK, while Parse still succeeds because the size and the length field are
// unchanged.
TEST(TelegramCheck, EveryPayloadBitFlipIsCaught)
{
    const std::string strFrame = Bytes("12 00 03 02 07 00 23 01 00 00 00 11 22 33 44 55 66 77 88 AC");
    for (size_t nByte = 2; nByte < strFrame.size(); ++nByte)
    {
        for (int nBit = 0; nBit < 8; ++nBit)
        {
            std::string strBad = strFrame;
            strBad[nByte] = static_cast<char>(strBad[nByte] ^ (1 << nBit));
            CGatewayTelegram oTelegram;
            EXPECT_TRUE(oTelegram.Parse(strBad.data(), strBad.size()));
            EXPECT_FALSE(oTelegram.CheckOK()) << "byte " << nByte << " bit " << nBit;
        }
    }
}

// Serialize(string&) reports success through its return value; the frame is MAX_FRAME_SIZE bytes,
// the payload starts after the six header bytes and the last byte is the check.
TEST(TelegramSerialize, LargestPayloadIsSerialisable)
{
    const std::string strPayload = Pattern(CGatewayTelegram::MAX_PAYLOAD_SIZE);
    const CGatewayTelegram oTelegram(0x0203, 3, strPayload.data(), strPayload.size());
    EXPECT_TRUE(oTelegram.IsSerialisable());
    EXPECT_TRUE(oTelegram.IsValid());
    EXPECT_EQ(oTelegram.GetLength(), 0xFFFF);
    std::string strFrame;
    EXPECT_TRUE(oTelegram.Serialize(strFrame));
    EXPECT_EQ(strFrame.size(), CGatewayTelegram::MAX_FRAME_SIZE);
    EXPECT_EQ(strFrame.substr(6, strPayload.size()), strPayload);
    EXPECT_EQ(static_cast<uint8_t>(strFrame.back()), oTelegram.CalcCheck());
}

TEST(TelegramSerialize, PayloadBeyondLengthFieldIsRefused)
{
    // 65531 wraps the length field to 0, 70000 does not fit the 16 bits either.
    const size_t kSizes[] = {CGatewayTelegram::MAX_PAYLOAD_SIZE + 1, 0xFFFF, 0x10000, 70000};
    // Each size is kept as payload, but its length does not fit: 0xFFFF + 5 wraps to 4 and 0x10000
    // + 5 to 5. When it refuses, Serialize empties the caller's buffer, and the overload that
    // returns a string gives an empty one.
    for (const size_t nSize : kSizes)
    {
        SCOPED_TRACE(nSize);
        const std::string strPayload = Pattern(nSize);
        const CGatewayTelegram oTelegram(0x0203, 3, strPayload.data(), strPayload.size());
        EXPECT_EQ(oTelegram.GetPayload().size(), nSize);
        EXPECT_FALSE(oTelegram.IsSerialisable());
        EXPECT_FALSE(oTelegram.IsValid());
        std::string strFrame = "left over";
        EXPECT_FALSE(oTelegram.Serialize(strFrame));
        EXPECT_TRUE(strFrame.empty());
        EXPECT_TRUE(oTelegram.Serialize().empty());
    }
}

// Serialising into a 100-byte buffer must replace its contents, not append to them, leaving
// exactly the seven frame bytes.
TEST(TelegramSerialize, IntoBufferReplacesItsContent)
{
    const CGatewayTelegram oTelegram(0x0201, 1, nullptr, 0);
    std::string strFrame(100, 'x');
    EXPECT_TRUE(oTelegram.Serialize(strFrame));
    EXPECT_EQ(Hex(strFrame), "05 00 01 02 01 00 02");
}

TEST(TelegramCopy, AssignmentCopiesAllFields)
{
    // A received, inconsistent telegram: assignment must not recompute anything.
    const std::string strFrame = Bytes("09 00 01 82 05 00 00 41 42 77");
    const CGatewayTelegram oSource(strFrame.data(), strFrame.size());
    CGatewayTelegram oCopy(0x0203, 9, "zzzzzzzz", 8);
    // The source carries length 9 for a frame whose 3-byte payload needs 8, and check 0x77 where
    // the XOR gives 0x85; the copy must keep both as stored, so serialising it gives back the
    // received bytes.
    oCopy = oSource;
    EXPECT_EQ(oCopy.GetLength(), 9);
    EXPECT_EQ(oCopy.GetCommand(), 0x8201);
    EXPECT_EQ(oCopy.GetNumber(), 5);
    EXPECT_EQ(oCopy.GetCheck(), 0x77);
    EXPECT_EQ(Hex(oCopy.GetPayload()), "00 41 42");
    EXPECT_EQ(Hex(oCopy.Serialize()), Hex(strFrame));
}

} // namespace
