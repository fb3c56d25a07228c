// Text field with a number base.
#include "fxtextfieldwb.h"

#include <string>

#include "numberfieldtext.h"

using namespace FX;

FXDEFMAP(FXTextFieldWB) FXTextFieldWBMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXTextFieldWB::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETREALVALUE, FXTextFieldWB::onCmdSetRealValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXTextFieldWB::onCmdGetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETREALVALUE, FXTextFieldWB::onCmdGetRealValue),
    FXMAPTYPE(SEL_VERIFY, FXTextFieldWB::onVerify),
};

FXIMPLEMENT(FXTextFieldWB, FXTextField, FXTextFieldWBMap, ARRAYNUMBER(FXTextFieldWBMap))

FXTextFieldWB::FXTextFieldWB(FXComposite* p, FXint nColumns, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                             FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXTextField(p, nColumns, tgt, sel, opts, x, y, w, h, pl, pr, pt, pb)
{
}

long FXTextFieldWB::onCmdSetIntValue(FXObject*, FXSelector, void* ptr)
{
    if (ptr != nullptr)
    {
        // Formats the value in the field's base. FALSE keeps setText from notifying the target.
        setText(CNumberFieldText::FormatInt(*static_cast<FXint*>(ptr), m_nBase).c_str(), FALSE);
    }
    return 1;
}

long FXTextFieldWB::onCmdSetRealValue(FXObject*, FXSelector, void* ptr)
{
    if (ptr != nullptr)
    {
        setText(FXStringVal(*static_cast<FXdouble*>(ptr), m_nBase, MAYBE), FALSE);
    }
    return 1;
}

long FXTextFieldWB::onCmdGetIntValue(FXObject*, FXSelector, void* ptr)
{
    // Parses the text in the field's base into the data target's FXint.
    if (ptr != nullptr)
    {
        *static_cast<FXint*>(ptr) = CNumberFieldText::ParseInt(getText().text(), m_nBase);
    }
    return 1;
}

long FXTextFieldWB::onCmdGetRealValue(FXObject*, FXSelector, void* ptr)
{
    if (ptr != nullptr)
    {
        *static_cast<FXdouble*>(ptr) = CNumberFieldText::ParseUInt(getText().text(), m_nBase);
    }
    return 1;
}

long FXTextFieldWB::onVerify(FXObject* sender, FXSelector sel, void* ptr)
{
    // A field without TEXTFIELD_INTEGER keeps the base class's check.
    if ((options & TEXTFIELD_INTEGER) == 0)
    {
        return FXTextField::onVerify(sender, sel, ptr);
    }
    // A null proposal is checked as empty text.
    const std::string strProposed = ptr != nullptr ? static_cast<const char*>(ptr) : "";
    // Once SetLimit has been called, IsWithinLimit replaces the base-only check. A nonzero return
    // refuses the edit, as in FXTextField's own handler.
    if (m_bLimited)
    {
        return CNumberFieldText::IsWithinLimit(strProposed, m_nBase, m_nLimit) ? 0 : 1;
    }
    return CNumberFieldText::IsAcceptable(strProposed, m_nBase) ? 0 : 1;
}
