// The rule between a word of digital lines and a row of toggle buttons:
// toggle i stands for bit i.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDigitalIOBits
{
public:
    // The most lines one word carries.
    static constexpr size_t MAX_LINES = 32;

    // Pressed state of nCount toggles (at most MAX_LINES) for the word.
    static std::vector<bool> ToToggles(uint32_t nBits, size_t nCount);
    // The word of the pressed toggles: 1 << i for every pressed toggle i;
    // toggles past MAX_LINES add nothing.
    static uint32_t FromToggles(const std::vector<bool>& oPressed);
};
