// The title line of a message window: address, receive rate, received
// count and view.
//
// Notes: the counts are printed unsigned: at full bus load the received
// count passes 2^31 within an hour, and a signed field would show it negative.
#pragma once

#include <cstdint>
#include <string>

class CMessageWindowTitle
{
public:
    // Longest title in characters; a longer one is cut.
    static constexpr size_t MAX_LENGTH = 499;

    // "Corvex CAN at <host>:<port>  (<rate>Msg/s)  (<count>Msg)  View:<view>",
    // the texts translated.
    static std::string Format(const std::string& strHost, uint16_t nPort, uint32_t nPerSecond, uint32_t nReceived,
                              bool bGrouped);
    // "Corvex CAN at <host>:<port>", the title before the first update.
    static std::string Address(const std::string& strHost, uint16_t nPort);
};
