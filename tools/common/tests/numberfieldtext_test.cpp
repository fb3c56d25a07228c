// Number field texts: formatting in base 16 and 10, reading back, and the
// check of typed input.
#include <gtest/gtest.h>

#include "numberfieldtext.h"

namespace
{
// One row of the formatting table: the value, the base asked for, and the exact text FormatInt
// must return.
struct FormatCase
{
    int32_t nValue;
    int32_t nBase;
    const char* pszText;
};

// Base 16 shows the 32 bits as unsigned, lower case and with a 0x prefix, so -1 prints as
// 0xffffffff and 0x80000000 keeps its top bit. Base 10 keeps the sign, down to the most negative
// int32_t.
const FormatCase kFormatCases[] = {
    {255, 16, "0xff"},
    {255, 10, "255"},
    {0, 16, "0x0"},
    {0x1FFFFFFF, 16, "0x1fffffff"},
    {static_cast<int32_t>(0x80000000u), 16, "0x80000000"},
    {-1, 16, "0xffffffff"},
    {-5, 10, "-5"},
    {-2147483647 - 1, 10, "-2147483648"},
    {42, 8, "42"},  // any base other than 16 shows decimal
};

TEST(NumberFieldFormat, Base16IsLowerCaseUnsignedAndBase10Signed)
{
    for (const FormatCase& c : kFormatCases)
    {
        // One loop runs every row, so the streamed value and base name the failing row.
        EXPECT_EQ(CNumberFieldText::FormatInt(c.nValue, c.nBase), c.pszText) << c.nValue << " base " << c.nBase;
    }
}

struct ParseCase
{
    const char* pszText;
    int32_t nBase;
    int32_t nValue;
};

// Parsing skips blanks around the number and takes an optional sign and, in base 16, an optional
// 0x or 0X. It stops at the first character that is no digit of the base, and text without digits
// gives 0. Values wider than 32 bits wrap, so "0x1ffffffff" keeps its low 32 bits, all ones, which
// is -1.
const ParseCase kParseCases[] = {
    {"0xff", 16, 255},
    {"FF", 16, 255},
    {"0X1f", 16, 31},
    {"  -0x1F ", 16, -31},
    {"0xffffffff", 16, -1},
    {"0x80000000", 16, static_cast<int32_t>(0x80000000u)},
    {"0x1ffffffff", 16, -1},  // wraps modulo 2^32
    {"12a", 10, 12},          // stops at the first non-digit
    {"-17", 10, -17},
    {"+8", 10, 8},
    {"", 16, 0},
    {"0x", 16, 0},
    {"-", 10, 0},
    {"0x10", 10, 0},  // no prefix in base 10: the 'x' ends the number
    {"777", 8, 777},  // base 8 reads as base 10
};

TEST(NumberFieldParse, ReadsSignPrefixAndDigitsOfTheBase)
{
    for (const ParseCase& c : kParseCases)
    {
        EXPECT_EQ(CNumberFieldText::ParseInt(c.pszText, c.nBase), c.nValue) << "\"" << c.pszText << "\"";
    }
}

// ParseUInt gives the same bits as unsigned. "-1" in base 10 becomes 0xffffffff, and so does
// 4294967295, which does not fit an int32_t.
TEST(NumberFieldParse, UnsignedReadingKeepsTheTopBit)
{
    EXPECT_EQ(CNumberFieldText::ParseUInt("0xffffffff", 16), 0xffffffffu);
    EXPECT_EQ(CNumberFieldText::ParseUInt("0x80000000", 16), 0x80000000u);
    EXPECT_EQ(CNumberFieldText::ParseUInt("-1", 10), 0xffffffffu);
    EXPECT_EQ(CNumberFieldText::ParseUInt("4294967295", 10), 0xffffffffu);
}

struct CheckCase
{
    const char* pszText;
    int32_t nBase;
    bool bAccepted;
};

// Incomplete input such as "", "-" or "0x" is accepted as a step on the way to a number. A second
// sign, a blank inside the number, a letter outside the base and, in base 10, any x prefix are
// refused. Blanks and tabs around the number pass.
const CheckCase kCheckCases[] = {
    {" -0x1F ", 16, true}, {"0x1G", 16, false}, {"0x", 16, true},   {"", 16, true},
    {"-", 16, true},       {"+0xAbC", 16, true}, {"0x 1", 16, false}, {"--1", 16, false},
    {"1 2", 16, false},    {"12a", 10, false},  {" 12 ", 10, true},   {"-", 10, true},
    {"0x1", 10, false},    {"ff", 10, false},   {"\t7\t", 10, true},
};

TEST(NumberFieldCheck, AcceptsOnlyNumbersOfTheBase)
{
    for (const CheckCase& c : kCheckCases)
    {
        // IsAcceptable takes the base by reference and may change it, so each row passes a copy.
        int32_t nBase = c.nBase;
        EXPECT_EQ(CNumberFieldText::IsAcceptable(c.pszText, nBase), c.bAccepted)
            << "\"" << c.pszText << "\" base " << c.nBase;
    }
}

// The first check turns base 8 into 10 and judges the text as decimal, so "9" passes. Base 16
// stays 16 even for text that is refused.
TEST(NumberFieldCheck, BaseOtherThan16BecomesDecimalAtTheFirstCheck)
{
    int32_t nBase = 8;
    EXPECT_TRUE(CNumberFieldText::IsAcceptable("9", nBase));  // 9 is no octal digit
    EXPECT_EQ(nBase, 10);
    nBase = 16;
    CNumberFieldText::IsAcceptable("zz", nBase);
    EXPECT_EQ(nBase, 16);
}

struct LimitCase
{
    const char* pszText;
    int32_t nBase;
    uint32_t nMax;
    bool bAccepted;
};

// A limited field takes no sign and no blank at all, not even "-0", "+1" or " 1". Leading zeros
// pass while the value stays within nMax: "0x00000000ffffffff" is accepted for 0xFFFFFFFF, but
// "0x100000000" is not. A 20-digit decimal is refused rather than wrapped.
const LimitCase kLimitCases[] = {
    {"0xff", 16, 0xFF, true},        {"0x100", 16, 0xFF, false},  {"0x0ff", 16, 0xFF, true},
    {"FF", 16, 0xFF, true},          {"0X1c", 16, 0xFF, true},    {"", 16, 0xFF, true},
    {"0x", 16, 0xFF, true},          {"-1", 16, 0xFF, false},     {"+1", 16, 0xFF, false},
    {" 1", 16, 0xFF, false},         {"0x1g", 16, 0xFF, false},   {"0xffffffff", 16, 0xFFFFFFFF, true},
    {"0x100000000", 16, 0xFFFFFFFF, false},                       {"0x00000000ffffffff", 16, 0xFFFFFFFF, true},
    {"65535", 10, 65535, true},      {"65536", 10, 65535, false}, {"0", 10, 65535, true},
    {"", 10, 65535, true},           {"12a", 10, 65535, false},   {"-0", 10, 65535, false},
    {"1 ", 10, 65535, false},        {"0x1", 10, 65535, false},   {"99999999999999999999", 10, 65535, false},
};

TEST(NumberFieldCheck, LimitedFieldTakesOnlyDigitsUpToItsLimit)
{
    for (const LimitCase& c : kLimitCases)
    {
        int32_t nBase = c.nBase;
        EXPECT_EQ(CNumberFieldText::IsWithinLimit(c.pszText, nBase, c.nMax), c.bAccepted)
            << "\"" << c.pszText << "\" base " << c.nBase << " max " << c.nMax;
    }
    // IsWithinLimit also turns base 8 into 10, so "9" is read as 9, which is within the limit 10.
    int32_t nBase = 8;
    EXPECT_TRUE(CNumberFieldText::IsWithinLimit("9", nBase, 10));
    EXPECT_EQ(nBase, 10);
}
}
