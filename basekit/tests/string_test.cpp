// Tests of the text helpers: quoting, trimming, splitting, joining, hex dumps
// and value <-> text conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ludstring.h"

namespace
{

// The header line HexDump must write for a buffer at pData.
std::string ExpectedHeader(const void* pData, std::size_t nLength)
{
    // The pointer is written as at least 8 lowercase hex digits, zero-padded, and the length in
    // the same form.
    char szAddress[32];
    std::snprintf(szAddress, sizeof(szAddress), "%08llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pData)));
    char szLength[32];
    std::snprintf(szLength, sizeof(szLength), "%08llx", static_cast<unsigned long long>(nLength));
    // Two spaces come before "Length" and one before the colon, as HexDump writes them.
    return std::string("Address: 0x") + szAddress + "  Length : 0x" + szLength + "\n";
}

} // namespace

TEST(StringQuote, TableOfTexts)
{
    struct Case
    {
        const char* input;
        bool onlyWhenWhiteSpace;
        const char* expected;
    };
    // With onlyWhenWhiteSpace true, a text is quoted only if it holds white space, and an
    // enclosing pair around a text without white space is removed. With false, a text is quoted
    // unless it is already enclosed. A lone quote is no enclosing pair, so false wraps it into
    // three quotes.
    const Case kCases[] = {
        {"hello world", true, "\"hello world\""},
        {"hello", true, "hello"},
        {"\"hello\"", true, "hello"},
        {"\"hello world\"", true, "\"hello world\""},
        {"hello", false, "\"hello\""},
        {"\"hello\"", false, "\"hello\""},
        {"", false, "\"\""},
        {"", true, ""},
        {"a\tb", true, "\"a\tb\""},
        {"a\nb", true, "\"a\nb\""},
        {"\"", true, "\""},
        {"\"", false, "\"\"\""},
        {"\"\"", true, ""},
    };
    for (const Case& c : kCases)
    {
        std::string strText = c.input;
        Quote(strText, c.onlyWhenWhiteSpace);
        EXPECT_EQ(c.expected, strText) << "input [" << c.input << "] flag " << c.onlyWhenWhiteSpace;
    }
}

TEST(StringStripQuotes, RemovesOnlyAnEnclosingPair)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // Only a pair made of the first and last byte is removed, and only when the text has at least
    // two bytes; a quote after a leading space does not count.
    const Case kCases[] = {
        {"\"abc\"", "abc"},   {"\"\"", ""},         {"\"", "\""},
        {"\"abc", "\"abc"},   {"abc\"", "abc\""},   {"\"\"x\"\"", "\"x\""},
        {"abc", "abc"},       {"", ""},             {" \"a\" ", " \"a\" "},
    };
    for (const Case& c : kCases)
    {
        std::string strText = c.input;
        StripQuotes(strText);
        EXPECT_EQ(c.expected, strText) << "input [" << c.input << "]";
    }
}

TEST(StringTrim, TableOfTexts)
{
    struct Case
    {
        const char* input;
        const char* left;
        const char* right;
        const char* both;
    };
    // White space here is space, tab, CR, LF, vertical tab and form feed.
    const Case kCases[] = {
        {"  a b  ", "a b  ", "  a b", "a b"},
        {" \t\r\n", "", "", ""},
        {"", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {"\tx", "x", "\tx", "x"},
        {"x\v\f", "x\v\f", "x", "x"},
        // Bytes above 0x7F are never white space, whatever the process locale.
        {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.left, TrimLeft(c.input)) << "input [" << c.input << "]";
        EXPECT_EQ(c.right, TrimRight(c.input)) << "input [" << c.input << "]";
        EXPECT_EQ(c.both, Trim(c.input)) << "input [" << c.input << "]";
        // The std::string overload must give the same results as the const char* one.
        EXPECT_EQ(c.both, Trim(std::string(c.input))) << "input [" << c.input << "]";
    }
}

TEST(StringTrim, NullGivesEmpty)
{
    // A null pointer is taken as an empty text.
    EXPECT_EQ("", TrimLeft(static_cast<const char*>(nullptr)));
    EXPECT_EQ("", TrimRight(static_cast<const char*>(nullptr)));
    EXPECT_EQ("", Trim(static_cast<const char*>(nullptr)));
}

TEST(StringSplit, KeepsEmptyPiecesAndTheLastOne)
{
    struct Case
    {
        const char* input;
        char separator;
        std::vector<std::string> expected;
    };
    // n separators give n + 1 pieces, so a separator at either end gives an empty piece there, and
    // an empty text gives one empty piece.
    const Case kCases[] = {
        {"a;b;", ';', {"a", "b", ""}},
        {"a,,b", ',', {"a", "", "b"}},
        {"", ',', {""}},
        {",", ',', {"", ""}},
        {"abc", ',', {"abc"}},
        {";a", ';', {"", "a"}},
        {"a b c", ' ', {"a", "b", "c"}},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.expected, Split(c.input, c.separator)) << "input [" << c.input << "]";
    }
}

TEST(StringSplit, NullGivesEmptyList)
{
    // An empty text gives one empty piece, but a null pointer gives no pieces at all.
    EXPECT_TRUE(Split(static_cast<const char*>(nullptr), ',').empty());
}

TEST(StringJoin, EveryElementIsFollowedBySeparator)
{
    struct Case
    {
        std::vector<std::string> input;
        const char* expected;
    };
    // The default separator is " . ", written after each element including the last; an empty
    // element still gets its separator.
    const Case kCases[] = {
        {{"a", "b"}, "a . b . "},
        {{"a"}, "a . "},
        {{}, ""},
        {{"", ""}, " .  . "},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.expected, Join(c.input));
    }
}

TEST(StringHexDumpLine, LinesAreSeventyTwoCharactersAndAligned)
{
    std::vector<unsigned char> oBytes(40);
    for (std::size_t i = 0; i < oBytes.size(); ++i)
    {
        // Bytes 0x30 to 0x57 are all printable, so the text column shows them as they are.
        oBytes[i] = static_cast<unsigned char>(0x30 + i);
    }
    const unsigned char kShort[] = {0x41, 0x00, 0x7F};
    const unsigned char kEdges[] = {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 0x0A, 0x09, 0x41};

    struct Case
    {
        const unsigned char* data;
        std::size_t length;
        std::size_t offset;
        std::string expected;
    };
    // A line is "0x", the offset in at least four hex digits and a space (7 characters), then 16
    // byte slots of "xx " with an extra space after the eighth (49), then 16 text characters: 72
    // in all. A missing byte is three spaces in the hex part and one in the text part, so kShort
    // gives 16 + 15 + 1 + 24 + 3 + 13 = 72. Bytes 0x20 to 0x7E show as themselves and all others
    // as '.'.
    const Case kCases[] = {
        {kShort, 3, 0,
         "0x0000 41 00 7f " + std::string(15, ' ') + " " + std::string(24, ' ') + "A.." +
             std::string(13, ' ')},
        {oBytes.data(), 40, 0,
         "0x0000 30 31 32 33 34 35 36 37  38 39 3a 3b 3c 3d 3e 3f 0123456789:;<=>?"},
        {oBytes.data(), 40, 16,
         "0x0010 40 41 42 43 44 45 46 47  48 49 4a 4b 4c 4d 4e 4f @ABCDEFGHIJKLMNO"},
        {oBytes.data(), 40, 32,
         "0x0020 50 51 52 53 54 55 56 57  " + std::string(24, ' ') + "PQRSTUVW" +
             std::string(8, ' ')},
        {oBytes.data(), 40, 39,
         "0x0027 57 " + std::string(21, ' ') + " " + std::string(24, ' ') + "W" +
             std::string(15, ' ')},
        {kEdges, 9, 0,
         "0x0000 1f 20 7e 7f 80 ff 0a 09  41 " + std::string(21, ' ') + ". ~....." + "A" +
             std::string(7, ' ')},
        // Past the end or without data: all bytes count as missing.
        {oBytes.data(), 40, 48, "0x0030 " + std::string(24, ' ') + " " + std::string(24, ' ') +
                                    std::string(16, ' ')},
        {nullptr, 40, 0, "0x0000 " + std::string(65, ' ')},
        // An offset past 0xffff widens the offset column by a digit.
        {nullptr, 0x12345, 0x10000, "0x10000 " + std::string(65, ' ')},
    };
    for (const Case& c : kCases)
    {
        const std::string strLine = HexDumpLine(c.data, c.length, c.offset);
        EXPECT_EQ(c.expected, strLine) << "offset " << c.offset;
        // Only the offset column grows, so for these offsets the length is 72 or 73.
        EXPECT_EQ(c.offset < 0x10000 ? 72u : 73u, strLine.size()) << "offset " << c.offset;
    }
}

TEST(StringHexDump, HeadAndTailChooseTheLines)
{
    std::vector<unsigned char> oBytes(40);
    for (std::size_t i = 0; i < oBytes.size(); ++i)
    {
        // Bytes 0 to 39 make three lines of at most 16 bytes each.
        oBytes[i] = static_cast<unsigned char>(i);
    }
    const std::string strHeader = ExpectedHeader(oBytes.data(), oBytes.size());
    const std::string strLine0 = HexDumpLine(oBytes.data(), 40, 0) + "\n";
    const std::string strLine1 = HexDumpLine(oBytes.data(), 40, 16) + "\n";
    const std::string strLine2 = HexDumpLine(oBytes.data(), 40, 32) + "\n";
    const std::string strAll = strHeader + strLine0 + strLine1 + strLine2;

    struct Case
    {
        int head;
        int tail;
        std::string expected;
    };
    // head lines from the start and tail lines from the end are kept, with "...\n" in place of the
    // lines left out; -1 keeps every line, and when head plus tail covers all three lines they are
    // all written with no "...".
    const Case kCases[] = {
        {1, 1, strHeader + strLine0 + "...\n" + strLine2},
        {2, 1, strAll},
        {-1, -1, strAll},
        {3, 0, strAll},
        {0, 0, strHeader + "...\n"},
        {0, 1, strHeader + "...\n" + strLine2},
        {1, 0, strHeader + strLine0 + "...\n"},
        {0, 2, strHeader + "...\n" + strLine1 + strLine2},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.expected, HexDump(oBytes.data(), oBytes.size(), c.head, c.tail))
            << "head " << c.head << " tail " << c.tail;
    }
}

TEST(StringHexDump, LengthsAndEmptyInput)
{
    const unsigned char kBytes[17] = {};
    // Null data gives no output, not even the header.
    EXPECT_EQ("", HexDump(nullptr, 10, -1, -1));
    // A zero length gives only the header.
    EXPECT_EQ(ExpectedHeader(kBytes, 0), HexDump(kBytes, 0, -1, -1));
    EXPECT_EQ(ExpectedHeader(kBytes, 16) + HexDumpLine(kBytes, 16, 0) + "\n",
              HexDump(kBytes, 16, -1, -1));
    // At 17 bytes, the last byte needs a second line.
    EXPECT_EQ(ExpectedHeader(kBytes, 17) + HexDumpLine(kBytes, 17, 0) + "\n" +
                  HexDumpLine(kBytes, 17, 16) + "\n",
              HexDump(kBytes, 17, -1, -1));
    const std::string strHeader = HexDump(kBytes, 17, -1, -1).substr(0, 11);
    EXPECT_EQ("Address: 0x", strHeader);
}

TEST(StringToString, UsesStreamInsertion)
{
    EXPECT_EQ("42", ToString(42));
    EXPECT_EQ("-7", ToString(-7L));
    EXPECT_EQ("4294967295", ToString(4294967295u));
    // A bool gives "1" because the stream's boolalpha flag is off by default.
    EXPECT_EQ("1", ToString(true));
    EXPECT_EQ("abc", ToString(std::string("abc")));
    EXPECT_EQ("x y", ToString("x y"));
    EXPECT_EQ("2.5", ToString(2.5));
}

TEST(StringFromString, IntegerAndBoolCases)
{
    struct IntCase
    {
        const char* text;
        bool ok;
        int value;
    };
    // A leading decimal number is read after white space and the rest is ignored, so "0x10" gives
    // 0 because reading stops at the 'x'. No digit, or a value outside the range of int, fails.
    const IntCase kIntCases[] = {
        {"12x", true, 12},     {"x12", false, 0},       {"  -5", true, -5},
        {"15000 more", true, 15000}, {"0x10", true, 0}, {"", false, 0},
        {"+3", true, 3},       {"99999999999", false, 0},
    };
    for (const IntCase& c : kIntCases)
    {
        int nValue = -1;
        EXPECT_EQ(c.ok, FromString(nValue, c.text)) << "text [" << c.text << "]";
        if (c.ok)
        {
            EXPECT_EQ(c.value, nValue) << "text [" << c.text << "]";
        }
    }

    struct BoolCase
    {
        const char* text;
        bool ok;
        bool value;
    };
    // Only 0 and 1 are accepted, with white space allowed around them; other numbers and words
    // fail.
    const BoolCase kBoolCases[] = {
        {"1", true, true}, {"0", true, false}, {"2", false, false},
        {"yes", false, false}, {"true", false, false}, {" 1 ", true, true},
    };
    for (const BoolCase& c : kBoolCases)
    {
        bool bValue = false;
        EXPECT_EQ(c.ok, FromString(bValue, c.text)) << "text [" << c.text << "]";
        if (c.ok)
        {
            EXPECT_EQ(c.value, bValue) << "text [" << c.text << "]";
        }
    }

    unsigned int nUnsigned = 0;
    EXPECT_TRUE(FromString(nUnsigned, "4294967295"));
    EXPECT_EQ(4294967295u, nUnsigned);
    double dValue = 0;
    EXPECT_TRUE(FromString(dValue, "2.5e1"));
    EXPECT_DOUBLE_EQ(25.0, dValue);
}

TEST(StringFromString, StringFormTakesTheWholeText)
{
    std::string strValue = "old";
    // The string overload copies the whole text, white space included, and also accepts an empty
    // one.
    EXPECT_TRUE(FromString(strValue, "two words \t"));
    EXPECT_EQ("two words \t", strValue);
    EXPECT_TRUE(FromString(strValue, ""));
    EXPECT_EQ("", strValue);
}

TEST(StringFromString, CharBufferNeverWritesPastItsSize)
{
    struct Case
    {
        const char* text;
        std::size_t size;
        bool ok;
        const char* expected;
    };
    // size counts the terminating zero, so at most size - 1 characters are copied; a longer text
    // is cut to that length and reported with false.
    const Case kCases[] = {
        {"abc", 8, true, "abc"},
        {"abcdefg", 8, true, "abcdefg"},    // exactly fits with its zero
        {"abcdefgh", 8, false, "abcdefg"},  // one too long: cut, reported
        {"a long text", 4, false, "a l"},
        {"", 1, true, ""},
        {"x", 1, false, ""},
    };
    for (const Case& c : kCases)
    {
        char szBuffer[16];
        // Filling with '#' makes any byte written at or past size show in the loop below.
        std::memset(szBuffer, '#', sizeof(szBuffer));
        EXPECT_EQ(c.ok, FromString(szBuffer, c.size, c.text)) << "text [" << c.text << "]";
        EXPECT_STREQ(c.expected, szBuffer) << "text [" << c.text << "]";
        for (std::size_t i = c.size; i < sizeof(szBuffer); ++i)
        {
            EXPECT_EQ('#', szBuffer[i]) << "byte " << i << " written, text [" << c.text << "]";
        }
    }

    char szSmall[4];
    // Without a size, the array's own length of 4 is used: three characters and the zero.
    EXPECT_FALSE(FromString(szSmall, "overflow"));
    EXPECT_STREQ("ove", szSmall);
    EXPECT_TRUE(FromString(szSmall, "ok"));
    EXPECT_STREQ("ok", szSmall);

    char szOne[1] = {'#'};
    // Size 0 leaves no room even for the zero, so nothing is written and false is returned; a null
    // buffer fails as well.
    EXPECT_FALSE(FromString(szOne, 0, "a"));
    EXPECT_EQ('#', szOne[0]);
    EXPECT_FALSE(FromString(nullptr, 10, "a"));
}
