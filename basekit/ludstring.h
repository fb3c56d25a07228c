// Everyday text helpers of the base library: quoting, trimming, splitting,
// joining, hex dumps of byte buffers, and value <-> text through a string stream.
//
// Notes: texts are byte strings; white space, digits and printable characters
// are judged by the C locale on the unsigned byte value, never by the process
// locale. The forms of ToString/FromString that take a time or span format
// live beside their classes (ludtime.h, ludtimespan.h).
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

// Strips one pair of enclosing quotes first; then wraps the text in double
// quotes, always, or only when it holds white space if bOnlyWhenWhiteSpace.
void Quote(std::string& strText, bool bOnlyWhenWhiteSpace);
// Removes a double quote at both ends when the text is at least 2 long.
void StripQuotes(std::string& strText);

// A null text gives an empty result.
std::string TrimLeft(const char* pszText);
std::string TrimRight(const char* pszText);
std::string Trim(const char* pszText);
inline std::string TrimLeft(const std::string& strText) { return TrimLeft(strText.c_str()); }
inline std::string TrimRight(const std::string& strText) { return TrimRight(strText.c_str()); }
inline std::string Trim(const std::string& strText) { return Trim(strText.c_str()); }

// Pieces between separators, empty ones kept; the piece after the last
// separator is always there. A null text gives an empty list.
std::vector<std::string> Split(const char* pszText, char cSeparator);
inline std::vector<std::string> Split(const std::string& strText, char cSeparator)
{
    return Split(strText.c_str(), cSeparator);
}
// Every element, the last one included, is followed by " . ".
std::string Join(const std::vector<std::string>& oList);

// Header line plus one line of 16 bytes each; with nHeadLines/nTailLines not
// both -1 and fewer than all lines asked for, the middle is replaced by "...".
std::string HexDump(const void* pData, std::size_t nLength, int nHeadLines, int nTailLines);
// The 72-character dump line of the 16 bytes from nOffset, without a line end.
std::string HexDumpLine(const void* pData, std::size_t nLength, std::size_t nOffset);

template <class T>
std::string ToString(const T& oValue)
{
    std::ostringstream oStream;
    oStream << oValue;
    return oStream.str();
}

// True when the stream extraction did not fail; trailing text after the value
// is ignored ("12x" reads 12).
template <class T>
bool FromString(T& oValue, const std::string& strText)
{
    std::stringstream oStream;
    oStream << strText;
    oStream >> oValue;
    return !oStream.fail();
}

// The whole text, white space included.
bool FromString(std::string& strValue, const std::string& strText);
// Copies the text with its terminating zero into a buffer of nBufferSize
// bytes. Never writes past the buffer: a text that does not fit is cut to
// nBufferSize - 1 characters and the result is false.
bool FromString(char* pszBuffer, std::size_t nBufferSize, const std::string& strText);
// A character array knows its size; a bare pointer does not, so the generic
// template (which would extract an unbounded word into it) is shut off for it.
template <std::size_t N>
bool FromString(char (&szBuffer)[N], const std::string& strText)
{
    return FromString(szBuffer, N, strText);
}
bool FromString(char*& pszBuffer, const std::string& strText) = delete;
