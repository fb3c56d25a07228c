// Monitor password coder: scrambling rule, console input, hexadecimal text form.
#include "ludscrambler.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iomanip>
#include <iostream>

namespace
{
constexpr uint8_t FACTOR_INPUT = 0x25;     // odd
constexpr uint8_t FACTOR_PREVIOUS = 0x46;  // even, so that the two together stay odd
constexpr uint8_t FACTOR_LENGTH = 0x1D;
constexpr uint8_t OFFSET = 0x5B;

// Finds the multiplicative inverse modulo 256 by trial; an even factor has none and yields 0. For
// 0x25 (37) it is 0xAD (173), since 37 * 173 = 6401 = 25 * 256 + 1.
constexpr uint8_t Inverse(uint8_t nFactor)
{
    for (uint32_t n = 1; n < 256; ++n)
    {
        if (((nFactor * n) & 0xFF) == 1)
        {
            return static_cast<uint8_t>(n);
        }
    }
    return 0;
}

constexpr uint8_t INVERSE_INPUT = Inverse(FACTOR_INPUT);
// A one-byte text is its own previous byte, so its step multiplies by the sum 0x6B, which must be
// invertible as well.
constexpr uint8_t INVERSE_SINGLE = Inverse(static_cast<uint8_t>(FACTOR_INPUT + FACTOR_PREVIOUS));
// Evaluated at compile time: a factor without an inverse stops the build.
static_assert(INVERSE_INPUT != 0 && INVERSE_SINGLE != 0, "scrambling factors must be odd");

uint8_t Byte(char c)
{
    return static_cast<uint8_t>(c);
}

uint8_t Step(uint8_t nInput, uint8_t nPrevious, size_t nLength)
{
    // Computed in int and cut to 8 bits, that is modulo 256; lengths over 255 wrap, so a length of
    // 256 adds nothing.
    return static_cast<uint8_t>(FACTOR_INPUT * nInput + FACTOR_PREVIOUS * nPrevious +
                                FACTOR_LENGTH * static_cast<uint8_t>(nLength) + OFFSET);
}

uint8_t Unstep(uint8_t nOutput, uint8_t nPrevious, size_t nLength)
{
    // Undoes Step: subtracts the previous and length terms modulo 256, then multiplies by the
    // inverse of the input factor.
    return static_cast<uint8_t>(
        INVERSE_INPUT *
        static_cast<uint8_t>(nOutput - FACTOR_PREVIOUS * nPrevious - FACTOR_LENGTH * static_cast<uint8_t>(nLength) -
                             OFFSET));
}

// Keys that end the input.
bool IsEnter(int c)
{
    return c == 13 || c == 10;
}

bool IsErase(int c)
{
    return c == 8 || c == 127;
}

// Echo and line editing off while a password is typed on a terminal.
class CQuietTerminal
{
public:
    explicit CQuietTerminal(int hInput) : m_hInput(hInput)
    {
        // On anything but a terminal, or when its settings cannot be read, nothing is changed and
        // the destructor restores nothing.
        m_bActive = isatty(hInput) != 0 && tcgetattr(hInput, &m_oSaved) == 0;
        if (m_bActive)
        {
            termios oQuiet = m_oSaved;
            // Without ICANON each key arrives at once, so erasing is left to ReadFromConsole; VMIN
            // 1 with VTIME 0 makes read wait for one byte, and TCSAFLUSH drops input typed before
            // the switch.
            oQuiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
            oQuiet.c_cc[VMIN] = 1;
            oQuiet.c_cc[VTIME] = 0;
            m_bActive = tcsetattr(hInput, TCSAFLUSH, &oQuiet) == 0;
        }
    }
    ~CQuietTerminal()
    {
        if (m_bActive)
        {
            tcsetattr(m_hInput, TCSAFLUSH, &m_oSaved);
        }
    }
    CQuietTerminal(const CQuietTerminal&) = delete;
    CQuietTerminal& operator=(const CQuietTerminal&) = delete;

private:
    int m_hInput;
    termios m_oSaved{};
    bool m_bActive = false;
};

// Returns the byte as 0..255, or -1 at end of input (read gives 0) or on an error other than an
// interrupting signal.
int ReadKey(int hInput)
{
    unsigned char c = 0;
    for (;;)
    {
        const ssize_t nRead = read(hInput, &c, 1);
        if (nRead == 1)
        {
            return c;
        }
        if (nRead < 0 && errno == EINTR)
        {
            continue;
        }
        return -1;
    }
}
}  // namespace

CLudScrambler::CLudScrambler(int32_t nMode) : m_nMode(nMode)
{
}

std::string CLudScrambler::Scramble(const std::string& strText)
{
    const size_t nLength = strText.size();
    std::string strResult(nLength, '\0');
    // The first byte's previous value is the last input byte; an empty text yields an empty
    // result.
    uint8_t nPrevious = nLength != 0 ? Byte(strText.back()) : 0;
    for (size_t i = 0; i < nLength; ++i)
    {
        // Each output byte feeds the next step; the single byte 0x01 gives Step(1, 1, 1) = 37 + 70
        // + 29 + 91 = 227.
        nPrevious = Step(Byte(strText[i]), nPrevious, nLength);
        strResult[i] = static_cast<char>(nPrevious);
    }
    return strResult;
}

std::string CLudScrambler::Unscramble(const std::string& strScrambled)
{
    const size_t nLength = strScrambled.size();
    std::string strResult(nLength, '\0');
    if (nLength == 0)
    {
        return strResult;
    }
    if (nLength == 1)
    {
        // The first byte's "previous" byte is itself.
        strResult[0] = static_cast<char>(
            INVERSE_SINGLE *
            static_cast<uint8_t>(Byte(strScrambled[0]) - FACTOR_LENGTH * static_cast<uint8_t>(nLength) - OFFSET));
        return strResult;
    }
    // Bytes from index 1 need only scrambled bytes, but byte 0 needs the last plain byte, so it
    // comes after the loop; the loop ends when i reaches 0.
    for (size_t i = nLength - 1; i >= 1; --i)
    {
        strResult[i] = static_cast<char>(Unstep(Byte(strScrambled[i]), Byte(strScrambled[i - 1]), nLength));
    }
    strResult[0] = static_cast<char>(Unstep(Byte(strScrambled[0]), Byte(strResult[nLength - 1]), nLength));
    return strResult;
}

bool CLudScrambler::SameText(const std::string& strA, const std::string& strB)
{
    const size_t nLength = std::max(strA.size(), strB.size());
    // Texts of different lengths never compare equal; the shorter is padded with 0 so both are
    // walked to the longer length, and "ab" against "ab\0" differs only by length.
    uint32_t nDifference = strA.size() == strB.size() ? 0 : 1;
    for (size_t i = 0; i < nLength; ++i)
    {
        const uint8_t nA = i < strA.size() ? Byte(strA[i]) : 0;
        const uint8_t nB = i < strB.size() ? Byte(strB[i]) : 0;
        nDifference |= static_cast<uint32_t>(nA ^ nB);
    }
    return nDifference == 0;
}

void CLudScrambler::Set(const std::string& strText)
{
    // Any mode other than MODE_SCRAMBLE stores the text as given.
    m_strText = m_nMode == MODE_SCRAMBLE ? Scramble(strText) : strText;
}

bool CLudScrambler::ReadFromConsole()
{
    return ReadFromConsole(STDIN_FILENO, std::cerr);
}

bool CLudScrambler::ReadFromConsole(int hInput, std::ostream& oEcho)
{
    std::string strTyped;
    bool bEnded = false;
    {
        // Echo is off only inside this block, so the terminal is restored before the newline is
        // echoed.
        CQuietTerminal oQuiet(hInput);
        for (;;)
        {
            const int c = ReadKey(hInput);
            if (c < 0)
            {
                break;
            }
            if (IsEnter(c))
            {
                bEnded = true;
                break;
            }
            if (c == 0)
            {
                // A key with a two-part code: the second part is no character.
                ReadKey(hInput);
                continue;
            }
            if (IsErase(c))
            {
                if (!strTyped.empty())
                {
                    strTyped.pop_back();
                    // Backspace, blank, backspace removes the last star from the screen.
                    oEcho << "\b \b" << std::flush;
                }
                continue;
            }
            strTyped.push_back(static_cast<char>(c));
            oEcho << '*' << std::flush;
        }
    }
    oEcho << std::endl;
    Set(strTyped);
    // Wipe the plain copy before it goes.
    for (char& c : strTyped)
    {
        c = '\0';
    }
    // The wipe keeps the length, so this is true when Enter ended the input or anything was typed
    // before the input ended.
    return bEnded || !strTyped.empty();
}

std::ostream& operator<<(std::ostream& oStream, const CLudScrambler& oScrambler)
{
    static const char s_acDigits[] = "0123456789abcdef";
    std::string strHex;
    strHex.reserve(oScrambler.m_strText.size() * 2);
    for (char c : oScrambler.m_strText)
    {
        // High nibble first: a stored byte 0xA7 is written as "a7".
        strHex.push_back(s_acDigits[Byte(c) >> 4]);
        strHex.push_back(s_acDigits[Byte(c) & 0x0F]);
    }
    return oStream << strHex;
}

std::istream& operator>>(std::istream& oStream, CLudScrambler& oScrambler)
{
    std::string strWord;
    if (!(oStream >> strWord))
    {
        return oStream;
    }
    auto pDigit = [](char c) -> int {
        if (c >= '0' && c <= '9')
        {
            return c - '0';
        }
        const int nLower = std::tolower(static_cast<unsigned char>(c));
        return nLower >= 'a' && nLower <= 'f' ? nLower - 'a' + 10 : -1;
    };
    std::string strBytes;
    // An odd number of digits or any non-hex character sets failbit and leaves the stored text
    // unchanged; the bytes are stored as read, without Scramble, in either mode.
    bool bGood = strWord.size() % 2 == 0;
    for (size_t i = 0; bGood && i < strWord.size(); i += 2)
    {
        const int nHigh = pDigit(strWord[i]);
        const int nLow = pDigit(strWord[i + 1]);
        bGood = nHigh >= 0 && nLow >= 0;
        if (bGood)
        {
            strBytes.push_back(static_cast<char>((nHigh << 4) | nLow));
        }
    }
    if (!bGood)
    {
        oStream.setstate(std::ios::failbit);
        return oStream;
    }
    oScrambler.m_strText = strBytes;
    return oStream;
}
