// Benchmark helper: the stand-in gateway's stream of full CAN data
// indications, and one burst of it that a benchmark waits for.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "corvexsim.h"

// Identifier 0x123, flags 0, eight data bytes whose first ones count up.
inline CCorvexSimIndicationStream CountingDataIndications()
{
    CCorvexSimIndicationStream oStream;
    oStream.m_nCommand = 0x0203;
    oStream.m_strPayload = std::string("\x23\x01\x00\x00\x00\x11\x22\x33\x44\x55\x66\x77\x88", 13);
    oStream.m_nCounterOffset = 5;
    return oStream;
}

// Streams nCount telegrams and returns once fnCount() has grown by nCount;
// fnBetween runs between two looks (it waits a little, or does the GUI's work).
template <class FCount, class FBetween>
void StreamAndWait(CCorvexSim& oSim, CCorvexSimIndicationStream& oStream, uint64_t nCount, FCount fnCount,
                   FBetween fnBetween)
{
    const uint64_t nStart = fnCount();
    oStream.m_nCount = nCount;
    oSim.StartIndications(oStream);
    while (fnCount() < nStart + nCount)
    {
        fnBetween();
    }
    oSim.StopIndications();
}

// The pause between two looks of a benchmark without a GUI.
inline void PauseBriefly()
{
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}
