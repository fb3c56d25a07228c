// Password coder of the monitor login.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "ludscrambler.h"

namespace
{
// Builds a pseudo-random text of nLength bytes from nSeed, so the round trip covers byte values in
// every position without a stored table; the same seed gives the same text.
std::string AllBytes(size_t nLength, uint32_t nSeed)
{
    std::string strText(nLength, '\0');
    for (size_t i = 0; i < nLength; ++i)
    {
        // A linear congruential step; uint32_t arithmetic wraps modulo 2^32, so the overflow is
        // well defined.
        nSeed = nSeed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the new state: for nSeed 0 the state becomes 12345, and 12345 >>
        // 16 is 0, so the first byte is 0.
        strText[i] = static_cast<char>((nSeed >> 16) & 0xFF);
    }
    return strText;
}
}  // namespace

TEST(Scrambler, EveryByteValueComesBack)
{
    std::set<std::string> oSingles;
    for (int n = 0; n < 256; ++n)
    {
        SCOPED_TRACE(n);
        const std::string strByte(1, static_cast<char>(n));
        const std::string strScrambled = CLudScrambler::Scramble(strByte);
        ASSERT_EQ(strScrambled.size(), 1u);
        EXPECT_EQ(CLudScrambler::Unscramble(strScrambled), strByte);
        oSingles.insert(strScrambled);
        // The same byte in every position of a longer text.
        for (size_t nPosition = 0; nPosition < 4; ++nPosition)
        {
            // Each byte value takes each of the four positions in turn, so a value that fails only
            // at the start, at the end or next to certain neighbours still shows.
            std::string strText = "pw42";
            strText[nPosition] = static_cast<char>(n);
            EXPECT_EQ(CLudScrambler::Unscramble(CLudScrambler::Scramble(strText)), strText);
        }
    }
    // One-byte texts map one to one.
    EXPECT_EQ(oSingles.size(), 256u);
    std::string strEvery;
    for (int n = 0; n < 256; ++n)
    {
        strEvery.push_back(static_cast<char>(n));
    }
    EXPECT_EQ(CLudScrambler::Unscramble(CLudScrambler::Scramble(strEvery)), strEvery);
    // Lengths 0, 7, ..., 294 give 43 texts, among them the empty one and some longer than 256
    // bytes; using the length as the seed makes each text differ.
    for (size_t nLength = 0; nLength < 300; nLength += 7)
    {
        const std::string strText = AllBytes(nLength, static_cast<uint32_t>(nLength));
        const std::string strScrambled = CLudScrambler::Scramble(strText);
        EXPECT_EQ(strScrambled.size(), nLength);
        EXPECT_EQ(CLudScrambler::Unscramble(strScrambled), strText);
    }
}

TEST(Scrambler, OutputDependsOnNeighboursAndLength)
{
    const std::string strA = CLudScrambler::Scramble("aaaa");
    // Equal input bytes do not give equal output bytes.
    EXPECT_NE(strA[0], strA[1]);
    EXPECT_NE(strA[1], strA[2]);
    // The length and the last byte change the whole text.
    EXPECT_NE(CLudScrambler::Scramble("aaa"), strA.substr(0, 3));
    // Only the last byte differs from "aaaa", yet the first scrambled byte must change.
    EXPECT_NE(CLudScrambler::Scramble("aaab")[0], strA[0]);
    EXPECT_NE(CLudScrambler::Scramble("qorvidemt"), "qorvidemt");
    EXPECT_EQ(CLudScrambler::Scramble(""), "");
}

TEST(Scrambler, ModesAndEquality)
{
    // In MODE_SCRAMBLE, Set stores the scrambled form and Get returns it; in MODE_PLAIN, Set
    // stores the text as given.
    CLudScrambler oScrambled(CLudScrambler::MODE_SCRAMBLE);
    oScrambled.Set("secret");
    EXPECT_EQ(oScrambled.Get(), CLudScrambler::Scramble("secret"));
    CLudScrambler oPlain(CLudScrambler::MODE_PLAIN);
    oPlain.Set("secret");
    EXPECT_EQ(oPlain.Get(), "secret");
    EXPECT_FALSE(oPlain == oScrambled);
    oPlain.Set(CLudScrambler::Scramble("secret"));
    // Equality holds once both objects hold the same stored bytes, whatever mode each was made
    // with.
    EXPECT_TRUE(oPlain == oScrambled);

    struct Case
    {
        const char* pszA;
        const char* pszB;
        bool bSame;
    };
    const Case kCases[] = {
        {"", "", true},       {"abc", "abc", true}, {"abc", "abd", false},
        {"abc", "ab", false}, {"", "a", false},     {"Abc", "abc", false},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CLudScrambler::SameText(c.pszA, c.pszB), c.bSame) << c.pszA << " / " << c.pszB;
    }
    // Built with an explicit length of 3, so the texts differ only after an embedded zero byte;
    // SameText has to compare past it.
    EXPECT_FALSE(CLudScrambler::SameText(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(Scrambler, HexadecimalTextFormRoundTrips)
{
    CLudScrambler oPlain(CLudScrambler::MODE_PLAIN);
    oPlain.Set(std::string("\x00\x0f\xa5\xff", 4));
    std::ostringstream oOut;
    oOut << oPlain;
    EXPECT_EQ(oOut.str(), "000fa5ff");

    struct Case
    {
        const char* pszText;
        bool bGood;
        const char* pszBytes;
        size_t nBytes;
    };
    // Reading skips leading white space, accepts upper-case digits and stops at the first non-hex
    // character; an odd number of digits or a bad digit makes it fail.
    const Case kCases[] = {
        {"000fa5ff rest", true, "\x00\x0f\xa5\xff", 4},
        {"000FA5FF", true, "\x00\x0f\xa5\xff", 4},
        {"  4142", true, "AB", 2},
        {"414", false, "", 0},
        {"41zz", false, "", 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszText);
        CLudScrambler oRead(CLudScrambler::MODE_PLAIN);
        // A failed read must leave this value in place, as the expected result of the bad cases
        // shows.
        oRead.Set("before");
        std::istringstream oIn(c.pszText);
        oIn >> oRead;
        EXPECT_EQ(!oIn.fail(), c.bGood);
        EXPECT_EQ(oRead.Get(), c.bGood ? std::string(c.pszBytes, c.nBytes) : std::string("before"));
    }
}

TEST(Scrambler, ConsoleInputEchoesStarsAndEndsAtEnter)
{
    struct Case
    {
        const char* pszName;
        std::string strTyped;
        bool bRead;
        const char* pszPassword;
        const char* pszEcho;
    };
    // One '*' is echoed per kept character, byte 0x7f erases the last one with "\b \b", and "\n"
    // ends the echo even when nothing was read; a zero byte is dropped together with the byte
    // after it.
    const Case kCases[] = {
        {"carriage return ends", "pw\rrest", true, "pw", "**\n"},
        {"line feed ends", "pw\n", true, "pw", "**\n"},
        {"two-part key is skipped", std::string("a\0Kb\r", 5), true, "ab", "**\n"},
        {"erase takes the last character back", "ax\x7f" "b\r", true, "ab", "**\b \b*\n"},
        {"end of input without enter", "ab", true, "ab", "**\n"},
        {"nothing typed", "", false, "", "\n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        int aPipe[2];
        ASSERT_EQ(pipe(aPipe), 0);
        ASSERT_EQ(write(aPipe[1], c.strTyped.data(), c.strTyped.size()), static_cast<ssize_t>(c.strTyped.size()));
        // Closing the write end before reading makes reads past the typed bytes see end of input
        // instead of blocking, which the cases without Enter rely on.
        close(aPipe[1]);
        CLudScrambler oPassword(CLudScrambler::MODE_SCRAMBLE);
        std::ostringstream oEcho;
        EXPECT_EQ(oPassword.ReadFromConsole(aPipe[0], oEcho), c.bRead);
        close(aPipe[0]);
        // The object is in MODE_SCRAMBLE, so the password read is stored scrambled.
        EXPECT_EQ(oPassword.Get(), CLudScrambler::Scramble(c.pszPassword));
        EXPECT_EQ(oEcho.str(), c.pszEcho);
    }
}
