// The CAN ports of a gateway.
#include "canporttable.h"

#include "translation.h"

namespace
{
// A row pairs the list text, marked with TranslateLater so it is translated only when shown, with
// the gateway's TCP port for that CAN port.
struct SRow
{
    const char* pszText;
    uint16_t nPort;
};

const SRow ROWS[CCANPortTable::ROW_COUNT] = {
    {TranslateLater("CAN / CAN A"), 5001}, {TranslateLater("CAN B"), 5101}, {TranslateLater("CAN C"), 5201},
    {TranslateLater("CAN D"), 5301},       {TranslateLater("CAN E"), 5401}, {TranslateLater("CAN F"), 5501},
    {TranslateLater("CAN G"), 5601},       {TranslateLater("CAN H"), 5701},
};

bool IsRow(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < CCANPortTable::ROW_COUNT;
}
}

const char* CCANPortTable::GetText(int32_t nIndex)
{
    return IsRow(nIndex) ? ROWS[nIndex].pszText : nullptr;
}

uint16_t CCANPortTable::GetPort(int32_t nIndex)
{
    return IsRow(nIndex) ? ROWS[nIndex].nPort : DEFAULT_PORT;
}

// Searches the rows in order and returns the first match, so 5301 gives 3 and 5002, which falls
// between rows, gives -1.
int32_t CCANPortTable::FindPort(int32_t nPort)
{
    for (int32_t i = 0; i < ROW_COUNT; ++i)
    {
        if (ROWS[i].nPort == nPort)
        {
            return i;
        }
    }
    return -1;
}
