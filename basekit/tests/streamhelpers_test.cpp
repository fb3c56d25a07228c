// Stream helpers of the time formats: digit fields, separators, 64-bit numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "ludstreamhelpers.h"

namespace
{
std::string Rest(std::istream& oStream)
{
    // A read that failed or hit the end leaves flags that would make getline return nothing, so
    // clearing them first lets the remainder be read.
    oStream.clear();
    std::string strRest;
    // Reading up to a zero byte takes the whole remainder, since no test text contains one.
    std::getline(oStream, strRest, '\0');
    return strRest;
}
}  // namespace

TEST(StreamHelpers, ReadDigitsTable)
{
    struct Case
    {
        const char* text;
        int max;
        bool strict;
        uint64_t value;
        int count;
        bool fail;
        const char* rest;
    };
    // ReadDigits reads at most max digits and reports their number in nCount; strict mode sets
    // failbit when fewer than max digits are read, while no digits in non-strict mode is no
    // failure.
    const Case kCases[] = {
        {"12345", 4, false, 1234, 4, false, "5"},
        {"12.3", 4, false, 12, 2, false, ".3"},
        {"12.3", 4, true, 12, 2, true, ".3"},
        {"x1", 2, false, 0, 0, false, "x1"},
        {"", 2, false, 0, 0, false, ""},
        {"99", 2, true, 99, 2, false, ""},
        {"99999999999999999999", 30, false, 9999999999999999999u, 19, false, "9"},
    };
    for (const Case& c : kCases)
    {
        std::istringstream oText(c.text);
        // Starts at -1 to show that ReadDigits sets it even when no digit is read.
        int nCount = -1;
        // In the last case, 19 nines fit uint64_t but a 20th would pass its maximum, so reading
        // stops there despite max 30 and leaves the last 9 unread.
        EXPECT_EQ(ReadDigits(oText, c.max, nCount, c.strict), c.value) << c.text;
        EXPECT_EQ(nCount, c.count) << c.text;
        EXPECT_EQ(oText.fail(), c.fail) << c.text;
        EXPECT_EQ(Rest(oText), c.rest) << c.text;
    }
}

TEST(StreamHelpers, ExpectCharAndSkipNonDigit)
{
    std::istringstream oText(":a1");
    // With true, a mismatch sets failbit; with false, it only returns false. This first call
    // consumes the ':'.
    EXPECT_TRUE(ExpectChar(oText, ':', true));
    EXPECT_FALSE(ExpectChar(oText, ':', false));
    EXPECT_FALSE(oText.fail());
    SkipNonDigit(oText);
    SkipNonDigit(oText);  // '1' is a digit and stays
    EXPECT_EQ(oText.peek(), '1');
    EXPECT_FALSE(ExpectChar(oText, ':', true));
    EXPECT_TRUE(oText.fail());
}

TEST(StreamHelpers, WriteInt64AllDigitsInDecimal)
{
    struct Case
    {
        int64_t value;
        const char* text;
    };
    const Case kCases[] = {
        {0, "0"},
        {-7, "-7"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
    };
    for (const Case& c : kCases)
    {
        std::ostringstream oText;
        // std::hex is set to show that WriteInt64 writes decimal whatever the stream's base.
        oText << std::hex;
        WriteInt64(oText, c.value);
        EXPECT_EQ(oText.str(), c.text);
    }
    std::ostringstream oText;
    WriteUInt64(oText, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(oText.str(), "18446744073709551615");
    // FormatDigits pads with zeros up to the width but never cuts a longer number.
    EXPECT_EQ(FormatDigits(42, 5), "00042");
    EXPECT_EQ(FormatDigits(123456, 3), "123456");
}

TEST(StreamHelpers, ReadInt64Table)
{
    struct Case
    {
        const char* text;
        int64_t value;
        bool fail;
        const char* rest;
    };
    // Non-digits before the number are skipped, and a '-' counts only right before the first
    // digit, so "- 5" reads 5. Reading stops before a digit that would leave the int64_t range and
    // leaves it unread. Without any digit, failbit is set and the text is consumed.
    const Case kCases[] = {
        {"abc-12x", -12, false, "x"},
        {"+5", 5, false, ""},
        {"- 5", 5, false, ""},
        {"9223372036854775807", std::numeric_limits<int64_t>::max(), false, ""},
        {"92233720368547758070", std::numeric_limits<int64_t>::max(), false, "0"},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min(), false, ""},
        {"-9223372036854775809", -922337203685477580, false, "9"},
        {"no digits", 0, true, ""},
        {"", 0, true, ""},
        {"-", 0, true, ""},
    };
    for (const Case& c : kCases)
    {
        std::istringstream oText(c.text);
        EXPECT_EQ(ReadInt64(oText), c.value) << c.text;
        EXPECT_EQ(oText.fail(), c.fail) << c.text;
        EXPECT_EQ(Rest(oText), c.rest) << c.text;
    }
}

TEST(StreamHelpers, ReadUInt64Table)
{
    struct Case
    {
        const char* text;
        uint64_t value;
        bool fail;
        const char* rest;
    };
    // No sign is taken, so "-5" reads 5; 1844674407370955161 followed by 6 would pass the uint64_t
    // maximum, so that 6 stays unread.
    const Case kCases[] = {
        {"18446744073709551615", std::numeric_limits<uint64_t>::max(), false, ""},
        {"18446744073709551616", 1844674407370955161u, false, "6"},
        {"-5", 5, false, ""},
        {"x", 0, true, ""},
    };
    for (const Case& c : kCases)
    {
        std::istringstream oText(c.text);
        EXPECT_EQ(ReadUInt64(oText), c.value) << c.text;
        EXPECT_EQ(oText.fail(), c.fail) << c.text;
        EXPECT_EQ(Rest(oText), c.rest) << c.text;
    }
}
