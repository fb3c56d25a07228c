// Colour list and its items.
#include "ludcolorlist.h"

#include <cstdint>
#include <cstring>

#include "coloritemmetrics.h"
#include "ludnew.h"

using namespace FX;

namespace
{
// Opaque black in FOX's colour coding (alpha in the top byte).
const FXColor DEFAULT_ITEM_COLOR = FXRGBA(0, 0, 0, 255);

// True when no byte has its top bit set; eight bytes at a time (a
// continuous window measures up to 10,000 new lines per refresh).
bool IsAscii(const FXchar* pText, FXint nLength)
{
    // The first loop tests whole 8-byte words and leaves i at the start of a tail of fewer than
    // eight bytes. For example, with length 19 the words start at 0 and 8, and bytes 16 to 18 go
    // to the second loop.
    FXint i = 0;
    for (; i + 8 <= nLength; i += 8)
    {
        uint64_t nWord = 0;
        // memcpy reads eight bytes from any alignment into one word. Byte order does not matter
        // here, because the mask tests the top bit of every byte in the same way.
        std::memcpy(&nWord, pText + i, sizeof(nWord));
        // The mask has the top bit of each of the eight bytes set, so any byte of 0x80 or above
        // makes the result nonzero.
        if ((nWord & 0x8080808080808080ull) != 0)
        {
            return false;
        }
    }
    // The remaining 0 to 7 bytes are checked one at a time. An empty text (length 0) skips both
    // loops and counts as ASCII.
    for (; i < nLength; ++i)
    {
        // The cast makes a negative signed char compare as its byte value.
        if (static_cast<unsigned char>(pText[i]) >= 0x80)
        {
            return false;
        }
    }
    return true;
}
}  // namespace

// Registers the class with FOX's metaclass system, with no message map of its own.
FXIMPLEMENT(LudColorItem, FXListItem, nullptr, 0)

LudColorItem::LudColorItem(const FXString& strText, FXColor nColor, void* pData)
    : FXListItem(strText, nullptr, pData), m_nColor(nColor)
{
}

// The whole row rectangle is filled with the item's colour, so the row's background is that
// colour. The focus rectangle, the swatch and the label are drawn over it in that order.
void LudColorItem::draw(const FXList* list, FXDC& dc, FXint x, FXint y, FXint w, FXint h)
{
    dc.setForeground(m_nColor);
    dc.fillRectangle(x, y, w, h);
    if (hasFocus())
    {
        // The focus rectangle is inset by one pixel on each side of the row.
        dc.drawFocusRectangle(x + 1, y + 1, w - 2, h - 2);
    }
    dc.setForeground(m_nColor);
    // The swatch is placed by CColorItemMetrics: SWATCH_X from the left and SwatchY(h) down, for
    // the given row height.
    dc.fillRectangle(x + CColorItemMetrics::SWATCH_X, y + CColorItemMetrics::SwatchY(h),
                     CColorItemMetrics::SWATCH_WIDTH, CColorItemMetrics::SWATCH_HEIGHT);
    // An item with an empty label draws only colour and sets no font.
    if (!label.empty())
    {
        FXFont* font = list->getFont();
        dc.setFont(font);
        // Disabled takes precedence over selected, and selected over normal. Disabled text is
        // drawn in a shadow of the list's background colour.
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
        // TextBaseLine places the baseline from the row height h and the font's height and ascent.
        dc.drawText(x + CColorItemMetrics::TEXT_X,
                    y + CColorItemMetrics::TextBaseLine(h, font->getFontHeight(), font->getFontAscent()), label);
    }
}

// The label is measured here on every call rather than through the cached m_nTextWidth. The result
// is CColorItemMetrics' HIT_ code for the point, such as HIT_NONE, HIT_SWATCH or HIT_TEXT.
FXint LudColorItem::hitItem(const FXList* list, FXint x, FXint y) const
{
    FXFont* font = list->getFont();
    return CColorItemMetrics::Hit(x, y, label.empty(), font->getFontHeight(), font->getTextWidth(label));
}

void LudColorItem::setText(const FXString& strText)
{
    FXListItem::setText(strText);
    // Clears the cached width so the next getWidth measures the new text.
    m_nTextWidth = -1;
}

void LudColorItem::SetLine(const FXchar* pszText, FXint nLength, FXColor nColor)
{
    // assign with a length copies exactly nLength bytes, so pszText need not be null-terminated.
    label.assign(pszText, nLength);
    m_nColor = nColor;
    // -1 marks the width as not measured, which makes getWidth measure again.
    m_nTextWidth = -1;
}

FXint LudColorItem::getWidth(const FXList* list) const
{
    // With an empty label only the swatch counts (30 wide, per the metrics test), and no font is
    // consulted.
    if (label.empty())
    {
        return CColorItemMetrics::Width(true, 0);
    }
    const FXFont* poFont = list->getFont();
    // The width is measured again if it was never measured or if the list's font is a different
    // object from the one measured with.
    if (m_nTextWidth < 0 || m_poMeasuredFont != poFont)
    {
        m_nTextWidth = MeasureText(poFont, label);
        m_poMeasuredFont = poFont;
    }
    return CColorItemMetrics::Width(false, m_nTextWidth);
}

FXint LudColorItem::MeasureText(const FXFont* poFont, const FXString& strText)
{
    // In a fixed-pitch font an ASCII text is as wide as its length in
    // characters: the telegram lines are measured without the font library
    // (measuring 10,000 new lines was most of a refresh).
    static const FXFont* s_poFont = nullptr;
    static FXint s_nFontHeight = -1;
    static FXint s_nCharWidth = 0;
    // The probe is shared by all items through these statics. It is redone only when the font
    // object or its height differs from the last one probed.
    if (poFont != s_poFont || poFont->getFontHeight() != s_nFontHeight)
    {
        s_poFont = poFont;
        s_nFontHeight = poFont->getFontHeight();
        // For a monospace font the width of "0" serves as the width of every character. For a
        // proportional font 0 switches the shortcut off.
        s_nCharWidth = poFont->isFontMono() ? poFont->getTextWidth("0", 1) : 0;
    }
    // Only ASCII qualifies because length() counts bytes, and a multibyte character would be
    // counted several times. For example, 80 ASCII characters with a character width of 7 give
    // 560.
    if (s_nCharWidth > 0 && IsAscii(strText.text(), strText.length()))
    {
        return strText.length() * s_nCharWidth;
    }
    // Proportional fonts and non-ASCII texts fall back to the font library's measurement.
    return poFont->getTextWidth(strText);
}

FXint LudColorItem::getHeight(const FXList* list) const
{
    // An empty label gives the swatch-only height (16). Otherwise the height is the font height
    // plus 4, but at least 16; the metrics test shows font 13 giving 17.
    return CColorItemMetrics::Height(label.empty(), label.empty() ? 0 : list->getFont()->getFontHeight());
}

FXIMPLEMENT(LudColorList, FXList, nullptr, 0)

LudColorList::LudColorList(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                           FXint h)
    : FXList(p, tgt, sel, opts, x, y, w, h)
{
}

// FXList's text-based insert, append and prepend call this factory, so each item the list makes
// itself is a LudColorItem. It starts opaque black, and the icon is dropped.
FXListItem* LudColorList::createItem(const FXString& strText, FXIcon*, void* ptr)
{
    return LUD_NEW LudColorItem(strText, DEFAULT_ITEM_COLOR, ptr);
}

FXint LudColorList::insertItem(FXint nIndex, const FXString& strText, FXColor nColor, void* ptr, FXbool notify)
{
    // The base class builds the item through createItem and returns its index. setItemColor then
    // sets the colour and redraws that row.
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

// Returns the number of items appended. pnColors must have an entry for each text; a null pnColors
// gives every item the default black.
FXint LudColorList::fillItems(const FXchar** ppszTexts, const FXColor* pnColors, void* ptr, FXbool notify)
{
    FXint nAdded = 0;
    // A null array adds nothing and returns 0.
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

LudColorItem* LudColorList::MakeItem(const LudColorRow& oRow, FXListItem** ppoReuse, FXint& nReuse)
{
    // Items are taken from the top of the pool downwards. nReuse is lowered for each one, so the
    // caller knows that ppoReuse[0, nReuse) are the ones still unused.
    while (nReuse > 0)
    {
        FXListItem* poItem = ppoReuse[--nReuse];
        LudColorItem* poColorItem = dynamic_cast<LudColorItem*>(poItem);
        // A pooled item that is not a LudColorItem cannot take a row. It is deleted, and the next
        // pooled item is tried.
        if (poColorItem == nullptr)
        {
            delete poItem;
            continue;
        }
        // Clears the selection, focus and enabled state the item had at its old row, so none of it
        // carries over to the new row.
        poColorItem->setSelected(FALSE);
        poColorItem->setFocus(FALSE);
        poColorItem->setEnabled(TRUE);
        poColorItem->SetLine(oRow.m_pszText, oRow.m_nLength, oRow.m_nColor);
        return poColorItem;
    }
    // When the pool is empty, a fresh item is made; SetLine then gives it the row's text.
    LudColorItem* poItem = LUD_NEW LudColorItem(FXString::null, oRow.m_nColor);
    poItem->SetLine(oRow.m_pszText, oRow.m_nLength, oRow.m_nColor);
    return poItem;
}

FXint LudColorList::PrependRows(const LudColorRow* paoRows, FXint nCount, FXint nMaxItems)
{
    // A negative limit acts as 0: every old item goes and no row is added.
    if (nMaxItems < 0)
    {
        nMaxItems = 0;
    }
    // A null array or a negative count adds no rows, but the list is still trimmed to nMaxItems.
    if (paoRows == nullptr || nCount < 0)
    {
        nCount = 0;
    }
    // Example: with 10 old items, nCount 4 and nMaxItems 12, nNew is 4 and nKeep is min(8, 10) =
    // 8. Items 8 and 9 are reused for two of the rows, and the list ends with 12 items. With
    // nCount 15 instead, nNew is 12 and nKeep is 0: only paoRows[0..11] are used, all ten old
    // items are reused, and two new items are made.
    const FXint nNew = nCount < nMaxItems ? nCount : nMaxItems;
    const FXint nOld = items.no();
    const FXint nKeep = nMaxItems - nNew < nOld ? nMaxItems - nNew : nOld;
    // When nothing is added and nothing trimmed, the list returns without a relayout.
    if (nNew == 0 && nKeep == nOld)
    {
        return nOld;
    }
    // The items that fall off the bottom, [nKeep, nOld), are reused from
    // the end; those left over are deleted.
    FXListItem** ppoDropped = items.data() + nKeep;
    FXint nReuse = nOld - nKeep;
    // resize keeps the vector's capacity from earlier calls, so steady refreshes do not allocate.
    m_oNewItems.resize(static_cast<size_t>(nNew));
    for (FXint i = 0; i < nNew; ++i)
    {
        // Items are built in row order, so paoRows[0] ends up at index 0.
        m_oNewItems[static_cast<size_t>(i)] = MakeItem(paoRows[i], ppoDropped, nReuse);
    }
    // These are the pooled items no row took; those MakeItem handed out sit above nReuse.
    for (FXint i = 0; i < nReuse; ++i)
    {
        delete ppoDropped[i];
    }
    // Cuts the array down to the kept items without deleting anything, because the dropped ones
    // were reused or deleted above. All uses of ppoDropped come before this line, since shrinking
    // and inserting may move the array.
    items.no(nKeep);
    if (nNew > 0)
    {
        // One insert at the front moves the kept items down by nNew in a single step.
        items.insert(0, reinterpret_cast<FXObject**>(m_oNewItems.data()), nNew);
    }
    // Positions of kept items move down by nNew; those of removed ones end.
    for (FXint* pnIndex : {&anchor, &current, &extent, &cursor, &viewable})
    {
        // An index at or past nKeep pointed at a removed item and becomes -1. A valid index moves
        // down by nNew, and -1 stays -1. For example, with nNew 4 and nKeep 8, current 3 becomes 7
        // and current 9 becomes -1.
        if (*pnIndex >= nKeep)
        {
            *pnIndex = -1;
        }
        else if (*pnIndex >= 0)
        {
            *pnIndex += nNew;
        }
    }
    // Marks the layout dirty so item sizes are measured again.
    recalc();
    return items.no();
}

void LudColorList::SetRow(FXint nIndex, const FXchar* pszText, FXint nLength, FXColor nColor)
{
    // fxerror ends the program, as the header states.
    if (nIndex < 0 || nIndex >= items.no())
    {
        fxerror("%s::SetRow: index out of range.\n", getClassName());
    }
    LudColorItem* pItem = dynamic_cast<LudColorItem*>(items[nIndex]);
    if (pItem != nullptr)
    {
        pItem->SetLine(pszText, nLength, nColor);
    }
    else
    {
        // A plain item takes the text only; the colour is ignored.
        items[nIndex]->setText(FXString(pszText, nLength));
    }
    // The new text may change the item's width, so the list lays out again.
    recalc();
}

void LudColorList::setItemColor(FXint nIndex, FXColor nColor)
{
    if (nIndex < 0 || nIndex >= items.no())
    {
        fxerror("%s::setItemData: index out of range.\n", getClassName());
    }
    // Items handed in ready-made through FXList's own operations may be plain ones.
    LudColorItem* pItem = dynamic_cast<LudColorItem*>(items[nIndex]);
    // A plain item ignores the colour without an error.
    if (pItem != nullptr)
    {
        pItem->setColor(nColor);
        // Only that row is redrawn. There is no relayout, because an item's size does not depend
        // on its colour.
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
    // A plain item reports the default opaque black.
    return pItem != nullptr ? pItem->getColor() : DEFAULT_ITEM_COLOR;
}
