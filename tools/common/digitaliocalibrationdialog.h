// The dialog of one analog register's calibration: its two points, the
// input values in decimal and in hexadecimal, bound straight to the panel's
// values, so an edit takes effect at once.
#pragma once

#include <fx.h>

#include <cstdint>

#include "digitaliocalibration.h"

class CDigitalIOCalibrationDialog : public FX::FXDialogBox
{
    FXDECLARE(CDigitalIOCalibrationDialog)

protected:
    CDigitalIOCalibrationDialog() = default;

public:
    // Titled "Settings register AR<channel>"; the fields edit oChannel.
    CDigitalIOCalibrationDialog(FX::FXWindow* poOwner, int32_t nChannel, CDigitalIOCalibration::SChannel& oChannel);

    enum EField
    {
        FIELD_X1,
        FIELD_X1_HEX,
        FIELD_Y1,
        FIELD_X2,
        FIELD_X2_HEX,
        FIELD_Y2,
        FIELD_COUNT
    };
    FX::FXTextField* GetField(EField eField) const { return m_apoFields[eField]; }

private:
    FX::FXDataTarget m_oX1Target;
    FX::FXDataTarget m_oY1Target;
    FX::FXDataTarget m_oX2Target;
    FX::FXDataTarget m_oY2Target;
    FX::FXTextField* m_apoFields[FIELD_COUNT] = {};
};
