// Widths of labels and list boxes from their texts.
#include "widgetwidth.h"

#include <algorithm>

using namespace FX;

namespace
{
void CreateFont(FXFont* poFont)
{
    if (poFont != nullptr && poFont->id() == 0)
    {
        poFont->create();
    }
}
}

void WidenToText(FXLabel* poLabel)
{
    CreateFont(poLabel->getFont());
    poLabel->setWidth(std::max(poLabel->getWidth(), poLabel->getDefaultWidth()));
}

void WidenToItems(FXListBox* poList)
{
    CreateFont(poList->getFont());
    // The box's default width is that of its current item: each item in turn
    // shows what the widest one needs, without telling the target.
    const FXint nCurrent = poList->getCurrentItem();
    FXint nWidth = poList->getWidth();
    for (FXint i = 0; i < poList->getNumItems(); ++i)
    {
        poList->setCurrentItem(i, FALSE);
        nWidth = std::max(nWidth, poList->getDefaultWidth());
    }
    if (nCurrent >= 0)
    {
        poList->setCurrentItem(nCurrent, FALSE);
    }
    poList->setWidth(nWidth);
}
