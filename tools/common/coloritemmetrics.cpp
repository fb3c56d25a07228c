// Colour list item geometry.
#include "coloritemmetrics.h"

int32_t CColorItemMetrics::Width(bool bEmptyText, int32_t nTextWidth)
{
    // A text width of 50 gives 84, and an empty text always gives 30.
    return bEmptyText ? 30 : nTextWidth + 34;
}

int32_t CColorItemMetrics::Height(bool bEmptyText, int32_t nFontHeight)
{
    // Empty texts and fonts up to 12 pixels high get the minimum of 16, and a font 14 high gives
    // 18.
    if (bEmptyText || nFontHeight <= 12)
    {
        return 16;
    }
    return nFontHeight + 4;
}

int32_t CColorItemMetrics::Hit(int32_t x, int32_t y, bool bEmptyText, int32_t nFontHeight, int32_t nTextWidth)
{
    const int32_t th = bEmptyText ? 0 : nFontHeight + 4;
    const int32_t tw = bEmptyText ? 0 : nTextWidth + 4;
    const int32_t H = th < 12 ? 12 : th;
    const int32_t nSwatchTop = (H - 8) / 2;
    if (x > 2 && x < 27 && y >= nSwatchTop && y < nSwatchTop + 12)
    {
        return HIT_SWATCH;
    }
    if (x <= 30)
    {
        return HIT_NONE;
    }
    const int32_t t = (H - th + 4) / 2;
    return (y >= t && y < t + th && x < tw + 31) ? HIT_TEXT : HIT_NONE;
}
