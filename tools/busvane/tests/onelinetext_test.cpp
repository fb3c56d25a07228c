// A box's text made into one line of a trace entry.
#include <gtest/gtest.h>

#include <string>

#include "onelinetext.h"

TEST(OneLineText, EachLineBreakBecomesOneBlankAndTheRestStays)
{
    struct Case
    {
        const char* pszText;
        const char* pszLine;
    };
    // "\r\n" counts as one break, so "a\r\nb" gets one blank, while "\n\r\n" is two breaks and
    // "\r\r" two more, giving "a  b  "; tabs and leading or trailing breaks become blanks too.
    const Case kCases[] = {
        {"", ""},
        {"no break\tat all", "no break\tat all"},
        {"did not return within 5 s:\nendless.lua", "did not return within 5 s: endless.lua"},
        {"a\r\nb", "a b"},
        {"a\rb", "a b"},
        {"a\n\nb", "a  b"},
        {"a\n\r\nb\r\r", "a  b  "},
        {"\nlead and trail\n", " lead and trail "},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(OneLineText(c.pszText), c.pszLine) << ::testing::PrintToString(std::string(c.pszText));
    }
}
