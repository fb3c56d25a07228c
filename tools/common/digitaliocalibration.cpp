// Analog calibration.
#include "digitaliocalibration.h"

#include <cstdio>

using namespace FX;

// Computes y = rise*raw/run + (Y1 - rise*X1/run), all in float. With the defaults (12800, 0) and
// (64000, 100), raw 38400 gives 75 - 25 = 50.
double CDigitalIOCalibration::Calibrate(uint32_t nRaw, int32_t nX1, float fY1, int32_t nX2, float fY2)
{
    const float fRaw = static_cast<float>(nRaw);
    // The run is formed in float, so X2 - X1 is never taken in int32.
    const float fRun = static_cast<float>(nX2) - static_cast<float>(nX1);
    // Equal X values would make the run zero, so the raw value is returned and nothing is divided
    // by zero.
    if (fRun == 0.0f)
    {
        return static_cast<double>(fRaw);
    }
    const float fRise = fY2 - fY1;
    const float fTerm1 = (fRise * fRaw) / fRun;
    const float fTerm2 = fY1 - (fRise * static_cast<float>(nX1)) / fRun;
    return static_cast<double>(fTerm1 + fTerm2);
}

double CDigitalIOCalibration::Calibrate(int32_t nChannel, uint32_t nRaw) const
{
    // nChannel is not range-checked here, so the caller must pass 0 to CHANNEL_COUNT - 1.
    const SChannel& oChannel = m_aoChannels[nChannel];
    return Calibrate(nRaw, oChannel.m_nX1, oChannel.m_fY1, oChannel.m_nX2, oChannel.m_fY2);
}

std::string CDigitalIOCalibration::Key(int32_t nChannel, const char* pszValue)
{
    char szKey[32];
    // The channel is written one-based. Output longer than 31 characters is truncated by snprintf
    // to fit the buffer.
    std::snprintf(szKey, sizeof(szKey), "FX%ld-%s", static_cast<long>(nChannel) + 1, pszValue);
    return szKey;
}

// A missing key gives its default. The real values are read as double and narrowed to the float
// that SChannel holds.
void CDigitalIOCalibration::Load(FXSettings& oStore)
{
    for (int32_t c = 0; c < CHANNEL_COUNT; ++c)
    {
        SChannel& oChannel = m_aoChannels[c];
        oChannel.m_nX1 = oStore.readIntEntry(SECTION, Key(c, "X1").c_str(), DEFAULT_X1);
        oChannel.m_fY1 = static_cast<FXfloat>(oStore.readRealEntry(SECTION, Key(c, "Y1").c_str(), DEFAULT_Y1));
        oChannel.m_nX2 = oStore.readIntEntry(SECTION, Key(c, "X2").c_str(), DEFAULT_X2);
        oChannel.m_fY2 = static_cast<FXfloat>(oStore.readRealEntry(SECTION, Key(c, "Y2").c_str(), DEFAULT_Y2));
    }
}

// Writes the same four keys per channel that Load reads, so a save followed by a load gives back
// the same values.
void CDigitalIOCalibration::Save(FXSettings& oStore) const
{
    for (int32_t c = 0; c < CHANNEL_COUNT; ++c)
    {
        const SChannel& oChannel = m_aoChannels[c];
        oStore.writeIntEntry(SECTION, Key(c, "X1").c_str(), oChannel.m_nX1);
        oStore.writeRealEntry(SECTION, Key(c, "Y1").c_str(), oChannel.m_fY1);
        oStore.writeIntEntry(SECTION, Key(c, "X2").c_str(), oChannel.m_nX2);
        oStore.writeRealEntry(SECTION, Key(c, "Y2").c_str(), oChannel.m_fY2);
    }
}

void CDigitalIOCalibration::Convert(const std::vector<uint32_t>& oValues, FXuint anRaw[CHANNEL_COUNT],
                                    FXdouble adCalibrated[CHANNEL_COUNT]) const
{
    for (int32_t c = 0; c < CHANNEL_COUNT; ++c)
    {
        // When the read gave fewer values, the remaining registers get raw 0, which still goes
        // through their channel's line.
        anRaw[c] = static_cast<size_t>(c) < oValues.size() ? oValues[static_cast<size_t>(c)] : 0u;
        adCalibrated[c] = Calibrate(c, anRaw[c]);
    }
}
