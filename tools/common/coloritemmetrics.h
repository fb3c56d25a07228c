// Geometry of a colour list item: its size from the font and text width,
// where its swatch and text lie, and which part a point hits.
#pragma once

#include <cstdint>

class CColorItemMetrics
{
public:
    static constexpr int32_t SWATCH_X = 3;
    static constexpr int32_t SWATCH_WIDTH = 24;
    static constexpr int32_t SWATCH_HEIGHT = 12;
    static constexpr int32_t TEXT_X = 31;

    // What hitItem reports.
    static constexpr int32_t HIT_NONE = 0;
    static constexpr int32_t HIT_SWATCH = 1;
    static constexpr int32_t HIT_TEXT = 2;

    static int32_t Width(bool bEmptyText, int32_t nTextWidth);
    static int32_t Height(bool bEmptyText, int32_t nFontHeight);
    static int32_t Hit(int32_t x, int32_t y, bool bEmptyText, int32_t nFontHeight, int32_t nTextWidth);
    // Top of the swatch in an item of height h.
    static int32_t SwatchY(int32_t h) { return (h - SWATCH_HEIGHT) / 2; }
    // Base line of the text in an item of height h.
    static int32_t TextBaseLine(int32_t h, int32_t nFontHeight, int32_t nFontAscent)
    {
        return (h - nFontHeight) / 2 + nFontAscent;
    }
};
