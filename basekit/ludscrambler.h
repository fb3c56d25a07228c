// Password coder of the remote trace monitor's login: the server keeps the
// monitor password in scrambled form and a client sends it scrambled.
//
// Notes: scrambling maps a text to one of the same length, byte by byte in
// order; each output byte is an affine function of the input byte, of the
// previous output byte (for the first byte: of the last input byte) and of
// the length. The factor of the input byte is odd and, for a one-byte text,
// so is the sum of both factors, so every step can be undone: the rule is
// reversible and needs no key. It hides a password from a casual look, not
// from anyone who reads this file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class CLudScrambler
{
public:
    enum EMode : int32_t
    {
        MODE_PLAIN = 0,
        MODE_SCRAMBLE = 1,
    };

    explicit CLudScrambler(int32_t nMode = MODE_SCRAMBLE);
    virtual ~CLudScrambler() = default;

    // Stores the scrambled form of the text (mode 1) or the text itself (mode 0).
    void Set(const std::string& strText);
    const std::string& Get() const { return m_strText; }
    int32_t GetMode() const { return m_nMode; }

    // Compared in constant time: the time taken tells nothing of where two texts differ.
    bool operator==(const CLudScrambler& oOther) const { return SameText(m_strText, oOther.m_strText); }
    bool operator!=(const CLudScrambler& oOther) const { return !SameText(m_strText, oOther.m_strText); }
    static bool SameText(const std::string& strA, const std::string& strB);

    // Reads a password typed on the console without echo, printing "*" for
    // each character, until Enter; then Set. False when the input ended
    // before anything was typed.
    bool ReadFromConsole();
    // The same from the descriptor hInput (echo off only when it is a terminal), echoing to oEcho.
    bool ReadFromConsole(int hInput, std::ostream& oEcho);

    static std::string Scramble(const std::string& strText);
    static std::string Unscramble(const std::string& strScrambled);

    // Two hexadecimal digits per stored byte.
    friend std::ostream& operator<<(std::ostream& oStream, const CLudScrambler& oScrambler);
    // One word of hexadecimal digit pairs (either case) becomes the stored text.
    friend std::istream& operator>>(std::istream& oStream, CLudScrambler& oScrambler);

private:
    int32_t m_nMode;
    std::string m_strText;
};
