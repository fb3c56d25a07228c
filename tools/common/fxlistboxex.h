// Drop-down list box whose items carry value texts: selected and read by
// value, also through a data target bound to a text.
//
// Notes: the value texts are owned by the box and remembered in a set, so
// that user data put in by FOX's plain item operations is never taken for
// a value text (neither read nor deleted).
#pragma once

#include <fx.h>

#include <set>

class FXListBoxEx : public FX::FXListBox
{
    FXDECLARE(FXListBoxEx)

protected:
    FXListBoxEx() = default;

public:
    FXListBoxEx(FX::FXComposite* p, FX::FXObject* tgt = nullptr, FX::FXSelector sel = 0,
                FX::FXuint opts = FX::FRAME_SUNKEN | FX::FRAME_THICK | FX::LISTBOX_NORMAL, FX::FXint x = 0,
                FX::FXint y = 0, FX::FXint w = 0, FX::FXint h = 0, FX::FXint pl = FX::DEFAULT_PAD,
                FX::FXint pr = FX::DEFAULT_PAD, FX::FXint pt = FX::DEFAULT_PAD, FX::FXint pb = FX::DEFAULT_PAD);
    ~FXListBoxEx() override;

    FX::FXint AppendValueItem(const FX::FXString& strText, const FX::FXString& strValue);
    // Empty when no item is current or the current one has no value text.
    FX::FXString GetCurrentValue() const;
    // The current item when it has the value, else the first from the top; -1 if none.
    FX::FXint FindValue(const FX::FXString& strValue) const;

    long onCmdSetStringValue(FX::FXObject*, FX::FXSelector, void*);
    long onCmdGetStringValue(FX::FXObject*, FX::FXSelector, void*);

private:
    const FX::FXString* GetValue(FX::FXint nIndex) const;

    std::set<const FX::FXString*> m_oValues;
};
