// Colour list and its items.
#include "ludcolorlist.h"

#include "coloritemmetrics.h"
#include "ludnew.h"

using namespace FX;

namespace
{
// Opaque black in FOX's colour coding (alpha in the top byte).
const FXColor DEFAULT_ITEM_COLOR = FXRGBA(0, 0, 0, 255);
}

FXIMPLEMENT(LudColorItem, FXListItem, nullptr, 0)

LudColorItem::LudColorItem(const FXString& strText, FXColor nColor, void* pData)
    : FXListItem(strText, nullptr, pData), m_nColor(nColor)
{
}

void LudColorItem::draw(const FXList* list, FXDC& dc, FXint x, FXint y, FXint w, FXint h)
{
    dc.setForeground(m_nColor);
    dc.fillRectangle(x, y, w, h);
    if (hasFocus())
    {
        dc.drawFocusRectangle(x + 1, y + 1, w - 2, h - 2);
    }
    dc.setForeground(m_nColor);
    dc.fillRectangle(x + CColorItemMetrics::SWATCH_X, y + CColorItemMetrics::SwatchY(h),
                     CColorItemMetrics::SWATCH_WIDTH, CColorItemMetrics::SWATCH_HEIGHT);
    if (!label.empty())
    {
        FXFont* font = list->getFont();
        dc.setFont(font);
        if (!isEnabled())
        {
            dc.setForeground(makeShadowColor(list->getBackColor()));
        }
        else if (isSelected())
        {
            dc.setForeground(list->getSelTextColor());
        }
        else
        {
            dc.setForeground(list->getTextColor());
        }
        dc.drawText(x + CColorItemMetrics::TEXT_X,
                    y + CColorItemMetrics::TextBaseLine(h, font->getFontHeight(), font->getFontAscent()), label);
    }
}

FXint LudColorItem::hitItem(const FXList* list, FXint x, FXint y) const
{
    FXFont* font = list->getFont();
    return CColorItemMetrics::Hit(x, y, label.empty(), font->getFontHeight(), font->getTextWidth(label));
}

FXint LudColorItem::getWidth(const FXList* list) const
{
    return CColorItemMetrics::Width(label.empty(), label.empty() ? 0 : list->getFont()->getTextWidth(label));
}

FXint LudColorItem::getHeight(const FXList* list) const
{
    return CColorItemMetrics::Height(label.empty(), label.empty() ? 0 : list->getFont()->getFontHeight());
}

FXIMPLEMENT(LudColorList, FXList, nullptr, 0)

LudColorList::LudColorList(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                           FXint h)
    : FXList(p, tgt, sel, opts, x, y, w, h)
{
}

FXListItem* LudColorList::createItem(const FXString& strText, FXIcon*, void* ptr)
{
    return LUD_NEW LudColorItem(strText, DEFAULT_ITEM_COLOR, ptr);
}

FXint LudColorList::insertItem(FXint nIndex, const FXString& strText, FXColor nColor, void* ptr, FXbool notify)
{
    const FXint nNew = FXList::insertItem(nIndex, strText, nullptr, ptr, notify);
    setItemColor(nNew, nColor);
    return nNew;
}

FXint LudColorList::appendItem(const FXString& strText, FXColor nColor, void* ptr, FXbool notify)
{
    const FXint nNew = FXList::appendItem(strText, nullptr, ptr, notify);
    setItemColor(nNew, nColor);
    return nNew;
}

FXint LudColorList::prependItem(const FXString& strText, FXColor nColor, void* ptr, FXbool notify)
{
    const FXint nNew = FXList::prependItem(strText, nullptr, ptr, notify);
    setItemColor(nNew, nColor);
    return nNew;
}

FXint LudColorList::fillItems(const FXchar** ppszTexts, const FXColor* pnColors, void* ptr, FXbool notify)
{
    FXint nAdded = 0;
    if (ppszTexts == nullptr)
    {
        return 0;
    }
    for (; ppszTexts[nAdded] != nullptr; ++nAdded)
    {
        appendItem(ppszTexts[nAdded], pnColors != nullptr ? pnColors[nAdded] : DEFAULT_ITEM_COLOR, ptr, notify);
    }
    return nAdded;
}

void LudColorList::setItemColor(FXint nIndex, FXColor nColor)
{
    if (nIndex < 0 || nIndex >= items.no())
    {
        fxerror("%s::setItemData: index out of range.\n", getClassName());
    }
    // Items handed in ready-made through FXList's own operations may be plain ones.
    LudColorItem* pItem = dynamic_cast<LudColorItem*>(items[nIndex]);
    if (pItem != nullptr)
    {
        pItem->setColor(nColor);
        updateItem(nIndex);
    }
}

FXColor LudColorList::getItemColor(FXint nIndex) const
{
    if (nIndex < 0 || nIndex >= items.no())
    {
        fxerror("%s::getItemData: index out of range.\n", getClassName());
    }
    const LudColorItem* pItem = dynamic_cast<const LudColorItem*>(items[nIndex]);
    return pItem != nullptr ? pItem->getColor() : DEFAULT_ITEM_COLOR;
}
