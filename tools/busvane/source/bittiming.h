// Bit timing of a user-defined baud rate: bit time and bus frequency that
// the registers CNF1 to CNF3 give with a CAN controller clocked at a given
// oscillator frequency, and the text the global settings show for them.
//
// Notes: only the fields that enter the timing are read: the baud-rate
// prescaler (CNF1 bits 0-5), the propagation segment (CNF2 bits 0-2), phase
// segment 1 (CNF2 bits 3-5) and phase segment 2 (CNF3 bits 0-2). Numbers
// are written as a C++ stream writes a double by default (six significant
// digits), in the "C" locale whatever the program's locale is.
#pragma once

#include <cstdint>
#include <string>

class CBitTiming
{
public:
    // Oscillators of the two gateway families.
    static constexpr double OSCILLATOR_CORVEX = 20000000.0;
    static constexpr double OSCILLATOR_SOLA_BINA = 24000000.0;

    CBitTiming(int32_t nCNF1, int32_t nCNF2, int32_t nCNF3);

    // Time quanta per bit: synchronisation + (PRSEG+1) + (PHSEG1+1) + (PHSEG2+1).
    int32_t GetQuantaPerBit() const;
    // Bit time in seconds.
    double GetBitTime(double dOscillator) const;

    // pszTbit + time + unit + "s / " + pszFrequency + frequency + unit + "Hz ",
    // e.g. "Tbit:4µs / Frequency:250kHz " (the micro sign in UTF-8).
    std::string GetText(double dOscillator, const char* pszTbit, const char* pszFrequency) const;

private:
    int32_t m_nBRP;
    int32_t m_nPRSEG;
    int32_t m_nPHSEG1;
    int32_t m_nPHSEG2;
};
