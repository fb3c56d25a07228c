// Small stream readers and writers shared by the text formats of time stamps
// and time spans: fixed-width digit fields, separators and 64-bit integers.
//
// Notes: numbers are converted digit by digit, so the stream's base and
// locale never change what is written or read. Readers never overflow: a
// digit that would not fit stays in the stream.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// Reads up to nMaxDigits decimal digits and returns their value; nCount gets
// the number read. Stops before the first non-digit (and before a digit that
// would overflow); with bStrict such an early stop fails the stream.
uint64_t ReadDigits(std::istream& oStream, int nMaxDigits, int& nCount, bool bStrict);

// Consumes the next character when it is c. Otherwise the character stays,
// and with bStrict the stream is failed. Returns whether c was consumed.
bool ExpectChar(std::istream& oStream, char c, bool bStrict);

// Consumes the next character when it is not a digit.
void SkipNonDigit(std::istream& oStream);

// Decimal text of the value with all its digits ("-" in front when negative).
std::ostream& WriteInt64(std::ostream& oStream, int64_t nValue);
std::ostream& WriteUInt64(std::ostream& oStream, uint64_t nValue);

// Skip every character up to the first digit (ReadInt64 also takes a sign
// directly in front of it), then read digits while the value fits. A stream
// that ends before a digit is failed and 0 returned.
int64_t ReadInt64(std::istream& oStream);
uint64_t ReadUInt64(std::istream& oStream);

// Decimal text of the value, at least nMinWidth characters, filled with '0'.
std::string FormatDigits(uint64_t nValue, int nMinWidth = 0);
