// The baud rates of the global settings.
#include "canbaudrate.h"

#include "translation.h"

namespace
{
// The list's items in list order: rows 0 to 9 hold the fixed rates in ascending order, and row 10
// (USER_INDEX) holds rate 0, so a search over only the first TABLE_ROWS rows never matches the
// user-defined item. The texts are only marked with TranslateLater and stay untranslated here.
const CCANBaudrate::SItem ITEMS[CCANBaudrate::ITEM_COUNT] = {
    {TranslateLater("10 kBit/s"), "10000", 10000},
    {TranslateLater("20 kBit/s"), "20000", 20000},
    {TranslateLater("50 kBit/s"), "50000", 50000},
    {TranslateLater("62,5 kBit/s"), "62500", 62500},
    {TranslateLater("100 kBit/s"), "100000", 100000},
    {TranslateLater("125 kBit/s"), "125000", 125000},
    {TranslateLater("250 kBit/s"), "250000", 250000},
    {TranslateLater("500 kBit/s"), "500000", 500000},
    {TranslateLater("800 kBit/s"), "800000", 800000},
    {TranslateLater("1 Mbit/s"), "1000000", 1000000},
    {TranslateLater("User defined"), CCANBaudrate::USER_VALUE, 0},
};
}

const CCANBaudrate::SItem& CCANBaudrate::GetItem(int32_t nIndex)
{
    // An index outside 0 to 10 falls back to item 0, the 10 kBit/s row, whereas ShownItem falls
    // back to DEFAULT_INDEX.
    return ITEMS[nIndex >= 0 && nIndex < ITEM_COUNT ? nIndex : 0];
}

int32_t CCANBaudrate::ShownItem(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < ITEM_COUNT ? nIndex : DEFAULT_INDEX;
}

uint32_t CCANBaudrate::UserDefined(int32_t nCNF1, int32_t nCNF2, int32_t nCNF3)
{
    // Each register is cut to its low byte before the shift; e.g. CNF1 0x1C3, CNF2 0x05, CNF3 0x02
    // gives 0x01C30502, the 0x100 bit of CNF1 dropped rather than reaching the marker byte.
    return USER_MARKER | (static_cast<uint32_t>(nCNF1 & 0xFF) << 16) | (static_cast<uint32_t>(nCNF2 & 0xFF) << 8) |
           static_cast<uint32_t>(nCNF3 & 0xFF);
}

uint32_t CCANBaudrate::Baudrate(int32_t nIndex, bool bUserSelected, int32_t nCNF1, int32_t nCNF2, int32_t nCNF3)
{
    if (bUserSelected)
    {
        return UserDefined(nCNF1, nCNF2, nCNF3);
    }
    // With the user item not selected, index 10 or any index outside the table gives
    // DEFAULT_BAUDRATE; e.g. index 7 gives 500000.
    return nIndex >= 0 && nIndex < TABLE_ROWS ? ITEMS[nIndex].nBaudrate : DEFAULT_BAUDRATE;
}

CCANBaudrate::SDecoded CCANBaudrate::Decode(uint32_t nBaudrate)
{
    SDecoded oDecoded;
    // The table is searched first, so a plain rate such as 125000 selects row 5; only a value that
    // matches no row is tested for the marker.
    for (int32_t i = 0; i < TABLE_ROWS; ++i)
    {
        if (ITEMS[i].nBaudrate == nBaudrate)
        {
            oDecoded.eKind = KIND_TABLE;
            oDecoded.nIndex = i;
            return oDecoded;
        }
    }
    // A marked value selects item 10 with its three bytes, e.g. 0x01C30502 gives registers 0xC3,
    // 0x05, 0x02; an unmarked value that is no row, e.g. 300000, leaves KIND_UNKNOWN and index -1.
    if ((nBaudrate & USER_MARKER) != 0)
    {
        oDecoded.eKind = KIND_USER;
        oDecoded.nIndex = USER_INDEX;
        oDecoded.anCNF[0] = static_cast<int32_t>((nBaudrate >> 16) & 0xFF);
        oDecoded.anCNF[1] = static_cast<int32_t>((nBaudrate >> 8) & 0xFF);
        oDecoded.anCNF[2] = static_cast<int32_t>(nBaudrate & 0xFF);
    }
    return oDecoded;
}
