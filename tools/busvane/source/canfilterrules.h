// What a filter page does with its four pairs: the neutral values that let
// every telegram pass, the masking of a mask page, and where its pairs lie
// in the connection's table of eight filter entries.
#pragma once

#include <cstdint>

class CCANFilterRules
{
public:
    // Kind codes of the pages (and of the stored filters): 1 mask, any other range.
    static constexpr int32_t KIND_RANGE = 0;
    static constexpr int32_t KIND_MASK = 1;
    static constexpr int32_t PAIR_COUNT = 4;
    static constexpr int32_t VALUE_COUNT = 2 * PAIR_COUNT;
    // Range {0, 0x1FFFFFFF} covers every 29-bit identifier; mask {0, 0} accepts all.
    static constexpr uint32_t RANGE_TILL_NEUTRAL = 0x1FFFFFFF;

    static bool IsMask(int32_t nKind) { return nKind == KIND_MASK; }
    // The kind code under which the page's pairs are stored (1 or 0).
    static int32_t StoredKind(int32_t nKind) { return IsMask(nKind) ? KIND_MASK : KIND_RANGE; }
    // Index of the page's first entry in the connection's table: 0 mask, 4 range.
    static int32_t FirstEntry(int32_t nKind) { return IsMask(nKind) ? 0 : PAIR_COUNT; }

    // The values of "Clear Filter": {0, 0} per mask pair, {0, 0x1FFFFFFF} per range pair.
    static void SetNeutral(int32_t nKind, uint32_t (&anValues)[VALUE_COUNT]);
    // On a mask page every value becomes value AND mask; a range page stays as it is.
    static void ApplyMask(int32_t nKind, uint32_t (&anValues)[VALUE_COUNT]);
};
