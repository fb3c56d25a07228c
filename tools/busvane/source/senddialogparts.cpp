// Pieces of the send dialogs.
#include "senddialogparts.h"

#include "fxtextfieldwb.h"
#include "ludnew.h"
#include "panelsupport.h"
#include "senddatarules.h"
#include "translation.h"

using namespace FX;

namespace SendDialogParts
{
namespace
{
// The limits the fields get through SetLimit: each data byte field takes up to 0xFF, the interval
// field any 32-bit unsigned value, while the slider's range comes from CSendDataRules instead.
constexpr FXuint BYTE_MAX = 0xFF;
constexpr FXuint INTERVAL_FIELD_MAX = 0xFFFFFFFF;
// Pixel width of the interval slider, used together with LAYOUT_FIX_WIDTH.
constexpr FXint SLIDER_WIDTH = 100;
}

FXVerticalFrame* AddContent(FXDialogBox* poDialog)
{
    // The frame fills the dialog with zero padding on all four sides and 4 pixels between the
    // sections it stacks.
    return LUD_NEW FXVerticalFrame(poDialog, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
}

FXMatrix* AddSection(FXComposite* poFrame, const char* pszTitle, FXint nColumns)
{
    // Label, separator and grid are stacked in the frame. The grid is filled by columns, so it
    // wraps after nColumns cells, and a row that is shorter must be filled out with AddEmptyCell.
    LUD_NEW FXLabel(poFrame, pszTitle, nullptr, LAYOUT_LEFT);
    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    return LUD_NEW FXMatrix(poFrame, nColumns, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
}

void AddEmptyCell(FXComposite* poGrid)
{
    // A borderless frame takes up one grid cell, so the cells after it stay in their columns.
    LUD_NEW FXFrame(poGrid, FRAME_NONE);
}

FXLabel* AddLabel(FXComposite* poGrid, const char* pszText)
{
    return LUD_NEW FXLabel(poGrid, pszText, nullptr, LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
}

FXTextFieldWB* AddHexField(FXComposite* poGrid, FXint nColumns, FXDataTarget* poTarget, FXuint nMax)
{
    // Binding the field to its target's ID_VALUE makes the field show and write the target's
    // variable; SetLimit caps the value that can be entered.
    FXTextFieldWB* poField = LUD_NEW FXTextFieldWB(poGrid, nColumns, poTarget, FXDataTarget::ID_VALUE,
                                                   TEXTFIELD_NORMAL | TEXTFIELD_INTEGER);
    poField->SetLimit(nMax);
    return poField;
}

FXTextFieldWB* AddDecimalField(FXComposite* poGrid, FXint nColumns, FXDataTarget* poTarget, FXuint nMax)
{
    // This is the same field as AddHexField, switched to base 10 after it is built.
    FXTextFieldWB* poField = AddHexField(poGrid, nColumns, poTarget, nMax);
    poField->SetBase(10);
    return poField;
}

void AddDataFields(FXComposite* poGrid, FXDataTarget (&aoTargets)[DATA_FIELD_COUNT],
                   FXTextFieldWB* (&apoFields)[DATA_FIELD_COUNT])
{
    // The label takes one cell and each byte takes another, so the row fills DATA_FIELD_COUNT + 1
    // columns of the grid.
    AddLabel(poGrid, Translate("bytes"));
    for (int i = 0; i < DATA_FIELD_COUNT; ++i)
    {
        apoFields[i] = AddHexField(poGrid, 4, &aoTargets[i], BYTE_MAX);
    }
}

void SIntervalRow::Enable(bool bEnable) const
{
    // Only the field and slider follow the flag; the check button stays usable, so interval
    // sending can be turned on again.
    EnableWindow(m_poField, bEnable);
    EnableWindow(m_poSlider, bEnable);
}

void SIntervalRow::Clear() const
{
    // FALSE clears the check without notifying its target, so the dialog's handler for nCheckId
    // does not run again.
    m_poCheck->setCheck(FALSE, FALSE);
    Enable(false);
}

SIntervalRow AddIntervalRow(FXComposite* poGrid, FXObject* poDialog, FXSelector nCheckId,
                            FXDataTarget* poIntervalTarget, bool bChecked)
{
    SIntervalRow oRow;
    AddLabel(poGrid, Translate("interval"));
    oRow.m_poCheck = LUD_NEW FXCheckButton(poGrid, "", poDialog, nCheckId);
    oRow.m_poCheck->setCheck(bChecked, FALSE);
    // Field and slider share one data target, so both show and write the same interval value.
    oRow.m_poField = AddDecimalField(poGrid, 5, poIntervalTarget, INTERVAL_FIELD_MAX);
    AddLabel(poGrid, Translate("ms"));
    oRow.m_poSlider = LUD_NEW FXSlider(poGrid, poIntervalTarget, FXDataTarget::ID_VALUE,
                                       SLIDER_NORMAL | SLIDER_HORIZONTAL | LAYOUT_FIX_WIDTH | LAYOUT_CENTER_Y, 0, 0,
                                       SLIDER_WIDTH, 0);
    // The field accepts the full 32-bit range, so a typed value may lie outside the slider's
    // range.
    oRow.m_poSlider->setRange(CSendDataRules::MIN_INTERVAL_MS, CSendDataRules::MAX_INTERVAL_MS);
    // Field and slider start enabled only when the row starts checked.
    oRow.Enable(bChecked);
    return oRow;
}

FXButton* AddButtons(FXComposite* poFrame, FXDialogBox* poDialog, FXSelector nSendId)
{
    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* poButtons = LUD_NEW FXHorizontalFrame(poFrame, LAYOUT_FILL_X | PACK_UNIFORM_WIDTH);
    FXButton* poSend = LUD_NEW FXButton(poButtons, Translate("&SEND"), nullptr, poDialog, nSendId,
                                        BUTTON_DEFAULT | BUTTON_INITIAL | FRAME_RAISED | FRAME_THICK |
                                            LAYOUT_CENTER_X);
    // Close sends ID_CANCEL, which FXDialogBox handles by closing the dialog; only the send button
    // is returned to the caller.
    LUD_NEW FXButton(poButtons, Translate("&Close"), nullptr, poDialog, FXDialogBox::ID_CANCEL,
                     BUTTON_NORMAL | LAYOUT_CENTER_X);
    return poSend;
}

bool IsChecked(const FXCheckButton* poCheck)
{
    // getCheck can also return MAYBE, which counts as unchecked here.
    return poCheck->getCheck() == TRUE;
}

void ShowConnectError(FXWindow* poOwner, const std::string& strText)
{
    // The title is translated but the text is not; passing it through "%s" shows a '%' in it as it
    // stands.
    FXMessageBox::error(poOwner, MBOX_OK, Translate("Connect-Error"), "%s", strText.c_str());
}

void ShowRefusal(FXWindow* poOwner, const char* pszRefusal)
{
    ShowErrorBox(poOwner, Translate(pszRefusal));
}
}  // namespace SendDialogParts
