// List box with value texts.
#include "fxlistboxex.h"

#include "ludnew.h"

using namespace FX;

FXDEFMAP(FXListBoxEx) FXListBoxExMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE, FXListBoxEx::onCmdSetStringValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE, FXListBoxEx::onCmdGetStringValue),
};

FXIMPLEMENT(FXListBoxEx, FXListBox, FXListBoxExMap, ARRAYNUMBER(FXListBoxExMap))

FXListBoxEx::FXListBoxEx(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                         FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXListBox(p, tgt, sel, opts, x, y, w, h, pl, pr, pt, pb)
{
}

FXListBoxEx::~FXListBoxEx()
{
    // Deletes only the strings this box allocated. A string attached to an item that was later
    // removed stays in the set until this point.
    for (const FXString* pValue : m_oValues)
    {
        delete pValue;
    }
}

// The value string is allocated, recorded in the set and attached as the item's user data. The set
// is what later tells value texts apart from other user data.
FXint FXListBoxEx::AppendValueItem(const FXString& strText, const FXString& strValue)
{
    FXString* pValue = LUD_NEW FXString(strValue);
    m_oValues.insert(pValue);
    return appendItem(strText, nullptr, pValue);
}

const FXString* FXListBoxEx::GetValue(FXint nIndex) const
{
    // Indices out of range, including -1 when no item is current, give null.
    if (nIndex < 0 || nIndex >= getNumItems())
    {
        return nullptr;
    }
    const FXString* pValue = static_cast<const FXString*>(getItemData(nIndex));
    // Item data that is not in the set, such as null or data from plain appendItem, is not treated
    // as a value text.
    return m_oValues.count(pValue) != 0 ? pValue : nullptr;
}

FXString FXListBoxEx::GetCurrentValue() const
{
    const FXString* pValue = GetValue(getCurrentItem());
    return pValue != nullptr ? *pValue : FXString();
}

FXint FXListBoxEx::FindValue(const FXString& strValue) const
{
    const FXint nCount = getNumItems();
    if (nCount == 0)
    {
        return -1;
    }
    // Checking the current item first keeps the selection where it is when several items share the
    // value.
    const FXString* pCurrent = GetValue(getCurrentItem());
    if (pCurrent != nullptr && *pCurrent == strValue)
    {
        return getCurrentItem();
    }
    for (FXint i = 0; i < nCount; ++i)
    {
        const FXString* pValue = GetValue(i);
        if (pValue != nullptr && *pValue == strValue)
        {
            return i;
        }
    }
    return -1;
}

long FXListBoxEx::onCmdSetStringValue(FXObject*, FXSelector, void* ptr)
{
    // A null pointer or an unknown value leaves the selection unchanged. FALSE keeps
    // setCurrentItem from notifying the target.
    if (ptr != nullptr)
    {
        const FXint nIndex = FindValue(*static_cast<const FXString*>(ptr));
        if (nIndex >= 0)
        {
            setCurrentItem(nIndex, FALSE);
        }
    }
    return 1;
}

long FXListBoxEx::onCmdGetStringValue(FXObject*, FXSelector, void* ptr)
{
    const FXString* pValue = GetValue(getCurrentItem());
    // With an item current but no value text, the target gets an empty string. With no current
    // item, *ptr is left untouched.
    if (ptr != nullptr && getCurrentItem() >= 0)
    {
        *static_cast<FXString*>(ptr) = pValue != nullptr ? *pValue : FXString();
    }
    return 1;
}
