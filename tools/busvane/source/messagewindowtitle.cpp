// Title line of a message window.
#include "messagewindowtitle.h"

#include <cstdio>

#include "translation.h"

std::string CMessageWindowTitle::Format(const std::string& strHost, uint16_t nPort, uint32_t nPerSecond,
                                        uint32_t nReceived, bool bGrouped)
{
    // One byte more than MAX_LENGTH for the terminator; snprintf cuts a longer title at 499
    // characters.
    char acTitle[MAX_LENGTH + 1];
    // The fixed widths keep the title's columns steady: the rate takes 4 digits and the count
    // takes 10, which fits any uint32_t, for example 4294967295.
    std::snprintf(acTitle, sizeof(acTitle), "%s %s:%u  (%4uMsg/s)  (%10uMsg)  %s%s", Translate("Corvex CAN at "),
                  strHost.c_str(), static_cast<unsigned>(nPort), static_cast<unsigned>(nPerSecond),
                  static_cast<unsigned>(nReceived), Translate("View:"),
                  bGrouped ? Translate("grouped, last value") : Translate("continuous"));
    return acTitle;
}

std::string CMessageWindowTitle::Address(const std::string& strHost, uint16_t nPort)
{
    // The same address prefix as Format, without rate, count and view.
    return Translate("Corvex CAN at ") + strHost + ":" + std::to_string(nPort);
}
