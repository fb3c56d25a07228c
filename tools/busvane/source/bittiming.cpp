// Bit timing of a user-defined baud rate.
#include "bittiming.h"

#include <locale>
#include <sstream>

namespace
{
// Unit prefix used when the bit time is shown below a millisecond.
const char* const MICRO_SIGN = "\xC2\xB5";
}

// The masks keep only the timing fields, so other register bits are ignored; e.g. CNF2 0x9A gives
// PRSEG 2 and PHSEG1 3.
CBitTiming::CBitTiming(int32_t nCNF1, int32_t nCNF2, int32_t nCNF3)
    : m_nBRP(nCNF1 & 0x3F), m_nPRSEG(nCNF2 & 0x07), m_nPHSEG1((nCNF2 >> 3) & 0x07), m_nPHSEG2(nCNF3 & 0x07)
{
}

int32_t CBitTiming::GetQuantaPerBit() const
{
    // The 4 is the synchronisation quantum plus the +1 that each of the three stored segment
    // values gets, so the result runs from 4 to 25.
    return m_nPRSEG + m_nPHSEG1 + m_nPHSEG2 + 4;
}

double CBitTiming::GetBitTime(double dOscillator) const
{
    // One quantum is 2*(BRP+1) oscillator periods; e.g. BRP 4 at 20 MHz gives 0.5 µs, and with 8
    // quanta a bit lasts 4 µs, i.e. 250 kHz.
    const double dQuantum = 2.0 * (m_nBRP + 1) / dOscillator;
    return GetQuantaPerBit() * dQuantum;
}

std::string CBitTiming::GetText(double dOscillator, const char* pszTbit, const char* pszFrequency) const
{
    double dTime = GetBitTime(dOscillator);
    double dFrequency = 1.0 / dTime;
    const char* pszTimePrefix = "";
    const char* pszFrequencyPrefix = "";
    // Below 1 ms both values change unit (µs and kHz); from 1 ms to 1 s only the time changes to
    // ms and the frequency stays in Hz.
    if (dTime < 0.001)
    {
        pszTimePrefix = MICRO_SIGN;
        dTime *= 1000000.0;
        pszFrequencyPrefix = "k";
        dFrequency /= 1000.0;
    }
    else if (dTime < 1.0)
    {
        pszTimePrefix = "m";
        dTime *= 1000.0;
    }
    std::ostringstream oText;
    oText.imbue(std::locale::classic());
    oText << pszTbit << dTime << pszTimePrefix << "s / " << pszFrequency << dFrequency << pszFrequencyPrefix << "Hz ";
    return oText.str();
}
