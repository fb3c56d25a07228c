// List whose rows are drawn on their own colour (the message windows'
// telegram list): the item class and the list that makes such items.
//
// Notes: a message window puts up to its line limit of new rows on top
// every refresh. PrependRows does that in one step: the rows that fall off
// the bottom are reused for the new ones, and the item array moves once,
// where inserting row by row would move it once per row. Items remember
// their text width for the list's font, so laying out a long list measures
// only the texts that changed.
#pragma once

#include <fx.h>

#include <vector>

class LudColorItem : public FX::FXListItem
{
    FXDECLARE(LudColorItem)

protected:
    LudColorItem() = default;
    void draw(const FX::FXList* list, FX::FXDC& dc, FX::FXint x, FX::FXint y, FX::FXint w, FX::FXint h) override;
    FX::FXint hitItem(const FX::FXList* list, FX::FXint x, FX::FXint y) const override;

public:
    LudColorItem(const FX::FXString& strText, FX::FXColor nColor, void* pData = nullptr);

    void setText(const FX::FXString& strText) override;
    // Text and colour at once, reusing the text's buffer where it fits.
    void SetLine(const FX::FXchar* pszText, FX::FXint nLength, FX::FXColor nColor);

    FX::FXint getWidth(const FX::FXList* list) const override;
    FX::FXint getHeight(const FX::FXList* list) const override;

    void setColor(FX::FXColor nColor) { m_nColor = nColor; }
    FX::FXColor getColor() const { return m_nColor; }

    // The text's width in the font (GUI thread).
    static FX::FXint MeasureText(const FX::FXFont* poFont, const FX::FXString& strText);

private:
    FX::FXColor m_nColor = 0;
    // The text width measured with m_poMeasuredFont; -1: not measured.
    mutable FX::FXint m_nTextWidth = -1;
    mutable const FX::FXFont* m_poMeasuredFont = nullptr;
};

// One row for LudColorList::PrependRows.
struct LudColorRow
{
    const FX::FXchar* m_pszText;
    FX::FXint m_nLength;
    FX::FXColor m_nColor;
};

class LudColorList : public FX::FXList
{
    FXDECLARE(LudColorList)

protected:
    LudColorList() = default;
    FX::FXListItem* createItem(const FX::FXString& strText, FX::FXIcon* icon, void* ptr) override;

public:
    LudColorList(FX::FXComposite* p, FX::FXObject* tgt = nullptr, FX::FXSelector sel = 0,
                 FX::FXuint opts = FX::LIST_NORMAL, FX::FXint x = 0, FX::FXint y = 0, FX::FXint w = 0,
                 FX::FXint h = 0);

    FX::FXint insertItem(FX::FXint nIndex, const FX::FXString& strText, FX::FXColor nColor, void* ptr = nullptr,
                         FX::FXbool notify = FALSE);
    FX::FXint appendItem(const FX::FXString& strText, FX::FXColor nColor, void* ptr = nullptr,
                         FX::FXbool notify = FALSE);
    FX::FXint prependItem(const FX::FXString& strText, FX::FXColor nColor, void* ptr = nullptr,
                          FX::FXbool notify = FALSE);
    // One item per text of the null-terminated array, with the colour of the same position.
    FX::FXint fillItems(const FX::FXchar** ppszTexts, const FX::FXColor* pnColors, void* ptr = nullptr,
                        FX::FXbool notify = FALSE);
    using FX::FXList::appendItem;
    using FX::FXList::fillItems;
    using FX::FXList::insertItem;
    using FX::FXList::prependItem;

    // Puts the rows on top (row 0 topmost) and then keeps at most nMaxItems
    // rows, removing from the bottom; of more rows than nMaxItems only the
    // first nMaxItems are shown. Returns the number of items afterwards.
    FX::FXint PrependRows(const LudColorRow* paoRows, FX::FXint nCount, FX::FXint nMaxItems);
    // Text and colour of an existing item; an index outside the items ends the program.
    void SetRow(FX::FXint nIndex, const FX::FXchar* pszText, FX::FXint nLength, FX::FXColor nColor);

    // An index outside the items ends the program (FOX fatal error).
    void setItemColor(FX::FXint nIndex, FX::FXColor nColor);
    FX::FXColor getItemColor(FX::FXint nIndex) const;

private:
    // An item for row text, from the reused ones while any are left.
    LudColorItem* MakeItem(const LudColorRow& oRow, FX::FXListItem** ppoReuse, FX::FXint& nReuse);

    // Built anew per PrependRows; kept to spare the allocation.
    std::vector<FX::FXListItem*> m_oNewItems;
};
