// The baud rates that the global settings offer: ten fixed rates and a rate
// given by the three bit-timing registers CNF1 to CNF3 of the gateway's CAN
// controller, sent as 0x01000000 | CNF1 << 16 | CNF2 << 8 | CNF3.
//
// Notes: a register is one byte. The panel's fields take nothing above 0xFF,
// and the coding keeps only the low byte of each, so that a register can
// never spill into its neighbour.
#pragma once

#include <cstdint>

class CCANBaudrate
{
public:
    static constexpr int32_t ITEM_COUNT = 11;
    // Items 0 to 9 are fixed rates; item 10 is "User defined".
    static constexpr int32_t TABLE_ROWS = 10;
    static constexpr int32_t USER_INDEX = 10;
    static constexpr uint32_t DEFAULT_BAUDRATE = 250000;
    static constexpr int32_t DEFAULT_INDEX = 6;
    static constexpr uint32_t USER_MARKER = 0x01000000;
    static constexpr int32_t REGISTER_MAX = 0xFF;
    // Value text of the "User defined" item.
    static constexpr const char* USER_VALUE = "user";

    struct SItem
    {
        const char* pszText;   // untranslated list text
        const char* pszValue;  // value text of the list item
        uint32_t nBaudrate;    // 0 for "User defined"
    };

    // Item 0 to 10; item 0 for any other index.
    static const SItem& GetItem(int32_t nIndex);
    // The item the list shows for an index: the index's own item, and for an
    // index outside the list the item of DEFAULT_BAUDRATE, the rate such an
    // index gives, so that the list never shows another rate than is sent.
    static int32_t ShownItem(int32_t nIndex);

    // 0x01000000 | CNF1 << 16 | CNF2 << 8 | CNF3 of the registers' low bytes.
    static uint32_t UserDefined(int32_t nCNF1, int32_t nCNF2, int32_t nCNF3);

    // The rate of a selection: the register coding when the user-defined item
    // is selected, else the table row's rate, DEFAULT_BAUDRATE for an index
    // that is no table row.
    static uint32_t Baudrate(int32_t nIndex, bool bUserSelected, int32_t nCNF1, int32_t nCNF2, int32_t nCNF3);

    enum EKind
    {
        KIND_TABLE,    // one of the fixed rates: index is its row
        KIND_USER,     // marked register coding: index 10, registers filled
        KIND_UNKNOWN,  // neither: nothing filled
    };
    struct SDecoded
    {
        EKind eKind = KIND_UNKNOWN;
        int32_t nIndex = -1;
        int32_t anCNF[3] = {0, 0, 0};
    };
    // Which item a rate from the gateway or the connection selects.
    static SDecoded Decode(uint32_t nBaudrate);
};
