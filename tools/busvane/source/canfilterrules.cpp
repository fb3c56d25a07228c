// What a filter page does with its values.
#include "canfilterrules.h"

void CCANFilterRules::SetNeutral(int32_t nKind, uint32_t (&anValues)[VALUE_COUNT])
{
    for (int32_t i = 0; i < PAIR_COUNT; ++i)
    {
        anValues[2 * i] = 0;
        anValues[2 * i + 1] = IsMask(nKind) ? 0 : RANGE_TILL_NEUTRAL;
    }
}

void CCANFilterRules::ApplyMask(int32_t nKind, uint32_t (&anValues)[VALUE_COUNT])
{
    if (!IsMask(nKind))
    {
        return;
    }
    for (int32_t i = 0; i < PAIR_COUNT; ++i)
    {
        // The value sits at the odd index and its mask at the even one before it. For example,
        // value 0x7FF under mask 0x700 becomes 0x700, so no bit outside the mask stays set.
        anValues[2 * i + 1] &= anValues[2 * i];
    }
}
