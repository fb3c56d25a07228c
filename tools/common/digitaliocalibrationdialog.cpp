// Calibration dialog of an analog register.
#include "digitaliocalibrationdialog.h"

#include "fxtextfieldwb.h"
#include "ludnew.h"
#include "translate.h"

using namespace FX;

FXIMPLEMENT(CDigitalIOCalibrationDialog, FXDialogBox, nullptr, 0)

namespace
{
const FXuint FIELD_OPTIONS = FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_FILL_COLUMN;
}  // namespace

// nChannel goes into the title as passed, and the title is translated before formatting.
CDigitalIOCalibrationDialog::CDigitalIOCalibrationDialog(FXWindow* poOwner, int32_t nChannel,
                                                         CDigitalIOCalibration::SChannel& oChannel)
    : FXDialogBox(poOwner, FXStringFormat(Translate("Settings register AR%ld"), static_cast<long>(nChannel)),
                  DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
{
    // Each data target is connected to a field of oChannel, so an edit writes straight into the
    // caller's SChannel. That SChannel must therefore outlive the dialog.
    m_oX1Target.connect(oChannel.m_nX1);
    m_oY1Target.connect(oChannel.m_fY1);
    m_oX2Target.connect(oChannel.m_nX2);
    m_oY2Target.connect(oChannel.m_fY2);

    // All widgets are created as children of the dialog, and FOX destroys child windows together
    // with their parent.
    FXVerticalFrame* poFrame =
        LUD_NEW FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, DEFAULT_SPACING, DEFAULT_SPACING,
                                DEFAULT_SPACING, DEFAULT_SPACING, 10, 10);
    LUD_NEW FXLabel(poFrame, Translate("Calibrated sensor values"), nullptr, LAYOUT_LEFT);
    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    // Two columns filled by rows: a label on the left and its field on the right.
    FXMatrix* poGrid = LUD_NEW FXMatrix(poFrame, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);

    // Base 10 or 16 for the input values; 0 for a real output value.
    struct SRow
    {
        const char* m_pszLabel;
        FXDataTarget* m_poTarget;
        int32_t m_nBase;
    };
    // The rows follow EField order, so m_apoFields[nField] is what GetField returns for that enum.
    // The X1 and X2 targets each feed two fields, one decimal and one hexadecimal, which show the
    // same value.
    const SRow aoRows[FIELD_COUNT] = {
        {Translate("Input value 1"), &m_oX1Target, 10},  {Translate("Input value 1 (hex)"), &m_oX1Target, 16},
        {Translate("Output value 1"), &m_oY1Target, 0},  {Translate("Input value 2"), &m_oX2Target, 10},
        {Translate("Input value 2 (hex)"), &m_oX2Target, 16}, {Translate("Output value 2"), &m_oY2Target, 0},
    };
    for (int nField = 0; nField < FIELD_COUNT; ++nField)
    {
        const SRow& oRow = aoRows[nField];
        LUD_NEW FXLabel(poGrid, oRow.m_pszLabel, nullptr, LAYOUT_CENTER_Y);
        // Base 0 marks a real-valued output row. Such a row gets a plain FXTextField with
        // TEXTFIELD_REAL instead of a based integer field.
        if (oRow.m_nBase != 0)
        {
            FXTextFieldWB* poField = LUD_NEW FXTextFieldWB(poGrid, 10, oRow.m_poTarget, FXDataTarget::ID_VALUE,
                                                           FIELD_OPTIONS | TEXTFIELD_INTEGER);
            // The base is set after construction. Without this call, FXTextFieldWB would use its
            // default base of 16.
            poField->SetBase(oRow.m_nBase);
            m_apoFields[nField] = poField;
        }
        else
        {
            m_apoFields[nField] = LUD_NEW FXTextField(poGrid, 10, oRow.m_poTarget, FXDataTarget::ID_VALUE,
                                                      FIELD_OPTIONS | TEXTFIELD_REAL);
        }
    }

    LUD_NEW FXHorizontalSeparator(poFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    // The OK button sends ID_ACCEPT to the dialog. There is no cancel button, because edits
    // already apply to the channel as they are made.
    LUD_NEW FXButton(poFrame, Translate("OK"), nullptr, this, ID_ACCEPT,
                     BUTTON_DEFAULT | BUTTON_INITIAL | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0, 20, 20, 2,
                     2);
}
