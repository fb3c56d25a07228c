// Texts of the number fields: how a value is shown in base 16 or 10, how a
// typed text is read back, and which typed texts a field accepts.
//
// Notes: base 16 is always shown unsigned and in lower case ("0xff",
// "0x80000000"); FOX 1.6's own conversion prints negative values with a
// sign and upper-case digits. Reading wraps modulo 2^32 like a C conversion
// cast to 32 bits, so "0xffffffff" reads back as -1 and round trips.
#pragma once

#include <cstdint>
#include <string>

class CNumberFieldText
{
public:
    // "0x" and lower-case hex digits of the unsigned value in base 16,
    // the signed decimal value in any other base.
    static std::string FormatInt(int32_t nValue, int32_t nBase);

    // Blanks, an optional sign, in base 16 an optional "0x"/"0X", then the
    // digits of the base up to the first other character. No digits: 0.
    static int32_t ParseInt(const std::string& strText, int32_t nBase);
    static uint32_t ParseUInt(const std::string& strText, int32_t nBase);

    // Check of a proposed text of an integer field: true accepts it. A base
    // other than 16 is set to 10 first (and stays so). An empty text, a lone
    // sign and a lone "0x" are accepted, so that typing can start.
    static bool IsAcceptable(const std::string& strText, int32_t& nBase);

    // Check of a proposed text of a field with an upper limit: nothing but
    // the digits of the base (in base 16 after an optional "0x"/"0X"), no
    // sign, no blanks, and a value not above nMax. A base other than 16 is set
    // to 10 first. An empty text and a lone "0x" are accepted.
    static bool IsWithinLimit(const std::string& strText, int32_t& nBase, uint32_t nMax);

private:
    static uint32_t ParseMagnitude(const std::string& strText, int32_t nBase, bool& bNegative);
};
