// The text line a connection shows for a CANopen indication of the gateway
// (SYNC, EMCY, PDO, GUARD, undefined): the pieces after the time.
//
// Notes: numbers are decimal and bytes unsigned; the node identifier is at
// least two digits wide. A field whose bytes the payload does not hold ends
// the line there, and a data count larger than the payload lists only the
// bytes present: nothing past the payload is ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CCANopenIndicationLine
{
public:
    // True for the five CANopen indication command words.
    static bool IsCANopenIndication(uint16_t nCommand);
    // Appends the pieces of the indication to strLine; false (and nothing
    // appended) for any other command word.
    static bool Append(uint16_t nCommand, const uint8_t* pPayload, size_t nLength, std::string& strLine);
    // The whole line: the current local time (DD.MM.YYYY HH:MM:SS.mmm) and the pieces.
    static std::string Build(uint16_t nCommand, const uint8_t* pPayload, size_t nLength);
};
