// List whose rows are drawn on their own colour (the message windows'
// telegram list): the item class and the list that makes such items.
#pragma once

#include <fx.h>

class LudColorItem : public FX::FXListItem
{
    FXDECLARE(LudColorItem)

protected:
    LudColorItem() = default;
    void draw(const FX::FXList* list, FX::FXDC& dc, FX::FXint x, FX::FXint y, FX::FXint w, FX::FXint h) override;
    FX::FXint hitItem(const FX::FXList* list, FX::FXint x, FX::FXint y) const override;

public:
    LudColorItem(const FX::FXString& strText, FX::FXColor nColor, void* pData = nullptr);

    FX::FXint getWidth(const FX::FXList* list) const override;
    FX::FXint getHeight(const FX::FXList* list) const override;

    void setColor(FX::FXColor nColor) { m_nColor = nColor; }
    FX::FXColor getColor() const { return m_nColor; }

private:
    FX::FXColor m_nColor = 0;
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

    // An index outside the items ends the program (FOX fatal error).
    void setItemColor(FX::FXint nIndex, FX::FXColor nColor);
    FX::FXColor getItemColor(FX::FXint nIndex) const;
};
