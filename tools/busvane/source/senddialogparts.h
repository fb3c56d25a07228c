// The pieces both send dialogs are built of: a titled section with its
// grid, the row of eight data-byte fields, the interval row, the button
// row, the "Connect-Error" box and the box that refuses a value.
#pragma once

#include <fx.h>

#include <string>

#include "senddatarules.h"

class FXTextFieldWB;

namespace SendDialogParts
{
constexpr int DATA_FIELD_COUNT = static_cast<int>(CSendDataRules::DATA_SIZE);

// The dialog's content frame (no padding, spacing 4).
FX::FXVerticalFrame* AddContent(FX::FXDialogBox* poDialog);
// A section label, a separator line and a grid of nColumns columns below.
FX::FXMatrix* AddSection(FX::FXComposite* poFrame, const char* pszTitle, FX::FXint nColumns);
// Fills one grid cell with nothing.
void AddEmptyCell(FX::FXComposite* poGrid);
// A label standing left of its field in a grid.
FX::FXLabel* AddLabel(FX::FXComposite* poGrid, const char* pszText);
// "bytes" and eight hexadecimal byte fields bound to the targets.
void AddDataFields(FX::FXComposite* poGrid, FX::FXDataTarget (&aoTargets)[DATA_FIELD_COUNT],
                   FXTextFieldWB* (&apoFields)[DATA_FIELD_COUNT]);
// A hexadecimal field for unsigned values up to nMax.
FXTextFieldWB* AddHexField(FX::FXComposite* poGrid, FX::FXint nColumns, FX::FXDataTarget* poTarget, FX::FXuint nMax);
// A decimal field for unsigned values up to nMax.
FXTextFieldWB* AddDecimalField(FX::FXComposite* poGrid, FX::FXint nColumns, FX::FXDataTarget* poTarget,
                               FX::FXuint nMax);

// "interval", its check button, the field, "ms" and the slider (1 to 5000 ms).
struct SIntervalRow
{
    FX::FXCheckButton* m_poCheck = nullptr;
    FXTextFieldWB* m_poField = nullptr;
    FX::FXSlider* m_poSlider = nullptr;

    void Enable(bool bEnable) const;
    // Interval sending is off: the check button cleared without
    // notification, field and slider disabled.
    void Clear() const;
};
SIntervalRow AddIntervalRow(FX::FXComposite* poGrid, FX::FXObject* poDialog, FX::FXSelector nCheckId,
                            FX::FXDataTarget* poIntervalTarget, bool bChecked);

// A separator, then "&SEND" (default and initial) and "&Close" (cancels).
FX::FXButton* AddButtons(FX::FXComposite* poFrame, FX::FXDialogBox* poDialog, FX::FXSelector nSendId);

bool IsChecked(const FX::FXCheckButton* poCheck);

// "Connect-Error" with the text as it stands.
void ShowConnectError(FX::FXWindow* poOwner, const std::string& strText);
// "Error" with the translation of a rule's refusal.
void ShowRefusal(FX::FXWindow* poOwner, const char* pszRefusal);
}  // namespace SendDialogParts
