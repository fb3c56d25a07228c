// Digital lines and toggles.
#include "digitaliobits.h"

// Toggle i takes bit i of nBits, lowest bit first. For example, nBits 0x5 with count 4 gives
// pressed, not pressed, pressed, not pressed.
std::vector<bool> CDigitalIOBits::ToToggles(uint32_t nBits, size_t nCount)
{
    // Cutting the count to MAX_LINES keeps every shift below the 32 bits of the word.
    const size_t nLines = nCount < MAX_LINES ? nCount : MAX_LINES;
    std::vector<bool> oPressed(nLines);
    for (size_t i = 0; i < nLines; ++i)
    {
        oPressed[i] = ((nBits >> i) & 1u) != 0;
    }
    return oPressed;
}

uint32_t CDigitalIOBits::FromToggles(const std::vector<bool>& oPressed)
{
    uint32_t nBits = 0;
    // Toggles beyond MAX_LINES are skipped so that 1u is never shifted by 32 or more.
    for (size_t i = 0; i < oPressed.size() && i < MAX_LINES; ++i)
    {
        if (oPressed[i])
        {
            nBits |= 1u << i;
        }
    }
    return nBits;
}
