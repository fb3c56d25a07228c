// Two-point calibration of the four analog input registers: each raw value
// is put through the straight line of two points (X1, Y1) and (X2, Y2),
// which are kept in the settings store, section "FXLinear".
//
// Notes: the line is computed in single precision, as the values are kept.
// Where X1 and X2 coincide there is no line: the raw value is shown as it is.
#pragma once

#include <fx.h>

#include <cstdint>
#include <string>
#include <vector>

class CDigitalIOCalibration
{
public:
    static constexpr int32_t CHANNEL_COUNT = 4;
    static constexpr const char* SECTION = "FXLinear";
    static constexpr int32_t DEFAULT_X1 = 12800;
    static constexpr int32_t DEFAULT_X2 = 64000;
    static constexpr float DEFAULT_Y1 = 0.0f;
    static constexpr float DEFAULT_Y2 = 100.0f;

    // One channel's two points; the types are those the dialog's fields bind.
    struct SChannel
    {
        FX::FXint m_nX1 = DEFAULT_X1;
        FX::FXfloat m_fY1 = DEFAULT_Y1;
        FX::FXint m_nX2 = DEFAULT_X2;
        FX::FXfloat m_fY2 = DEFAULT_Y2;
    };

    // The line through (X1, Y1) and (X2, Y2) at the raw value; the raw value
    // itself when X1 and X2 give no line.
    static double Calibrate(uint32_t nRaw, int32_t nX1, float fY1, int32_t nX2, float fY2);
    double Calibrate(int32_t nChannel, uint32_t nRaw) const;

    // Key of a channel's value: "FX" + (channel + 1) + "-" + value name
    // ("X1", "Y1", "X2" or "Y2"), so channel 0 has FX1-X1 ... FX1-Y2.
    static std::string Key(int32_t nChannel, const char* pszValue);

    // Every value from the store; a missing key gives its default.
    void Load(FX::FXSettings& oStore);
    // Every value of all channels into the store.
    void Save(FX::FXSettings& oStore) const;

    // The raw values of the four registers from the values a read gave
    // (missing ones are 0), and their calibrated values.
    void Convert(const std::vector<uint32_t>& oValues, FX::FXuint anRaw[CHANNEL_COUNT],
                 FX::FXdouble adCalibrated[CHANNEL_COUNT]) const;

    SChannel m_aoChannels[CHANNEL_COUNT];
};
