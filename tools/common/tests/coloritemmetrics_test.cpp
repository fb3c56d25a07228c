// Geometry of the colour list items.
#include <gtest/gtest.h>

#include "coloritemmetrics.h"

namespace
{
TEST(ColorItemMetrics, EmptyTextIs30WideAnd16High)
{
    // The empty-text height ignores the font height given (20).
    EXPECT_EQ(CColorItemMetrics::Width(true, 0), 30);
    EXPECT_EQ(CColorItemMetrics::Height(true, 20), 16);
}

TEST(ColorItemMetrics, TextAddsSwatchAndGapsToItsWidth)
{
    // The 50-pixel text plus 34 for the swatch and gaps gives 84.
    EXPECT_EQ(CColorItemMetrics::Width(false, 50), 84);
}

TEST(ColorItemMetrics, HeightIsFontPlus4ButAtLeast16)
{
    struct Case
    {
        int32_t nFontHeight;
        int32_t nHeight;
    };
    // Font heights up to 12 stay at the 16-pixel minimum; 13 gives 17 and 20 gives 24, which is
    // the font height plus 4.
    const Case kCases[] = {{10, 16}, {12, 16}, {13, 17}, {20, 24}};
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CColorItemMetrics::Height(false, c.nFontHeight), c.nHeight) << c.nFontHeight;
    }
}

TEST(ColorItemMetrics, HitFindsSwatchTextOrNothing)
{
    // Font 13 high, text 40 wide: th 17, tw 44, H 17; swatch rows 4..15; text rows 2..18, x 31..74.
    struct Case
    {
        int32_t x;
        int32_t y;
        int32_t nHit;
    };
    // Each case sits on an edge of the swatch or text rectangle given above, or one pixel beyond
    // it.
    const Case kCases[] = {
        {3, 4, CColorItemMetrics::HIT_SWATCH},  {26, 15, CColorItemMetrics::HIT_SWATCH},
        {2, 8, CColorItemMetrics::HIT_NONE},    {27, 8, CColorItemMetrics::HIT_NONE},
        {10, 3, CColorItemMetrics::HIT_NONE},   {10, 16, CColorItemMetrics::HIT_NONE},
        {30, 8, CColorItemMetrics::HIT_NONE},   {31, 1, CColorItemMetrics::HIT_NONE},
        {31, 2, CColorItemMetrics::HIT_TEXT},
        {74, 16, CColorItemMetrics::HIT_TEXT},  {75, 8, CColorItemMetrics::HIT_NONE},
        {40, 18, CColorItemMetrics::HIT_TEXT},   {40, 19, CColorItemMetrics::HIT_NONE},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CColorItemMetrics::Hit(c.x, c.y, false, 13, 40), c.nHit) << c.x << "," << c.y;
    }
}

TEST(ColorItemMetrics, EmptyTextHasNoTextPart)
{
    // H = 12: swatch rows 2..13.
    EXPECT_EQ(CColorItemMetrics::Hit(10, 2, true, 13, 40), CColorItemMetrics::HIT_SWATCH);
    // With empty text, a point in the text's column hits nothing.
    EXPECT_EQ(CColorItemMetrics::Hit(40, 5, true, 13, 40), CColorItemMetrics::HIT_NONE);
}
}
