// Stand-in gateway: what an indication stream sends, to whom, how fast and
// how many (CCorvexSim::StartIndications).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CCorvexSimIndicationStream
{
public:
    // Command word of every indication (bit 15 clear); 0x203 is a CAN frame.
    uint16_t m_nCommand = 0x203;
    std::string m_strPayload;
    // 0..payload size - 4: a running 32-bit count (0, 1, ...) is written
    // there, little-endian, into each telegram's payload; -1: none.
    int32_t m_nCounterOffset = -1;
    // Target connection, or CCorvexSim::ALL_CONNECTIONS (0).
    uint32_t m_nConnection = 0;
    // Telegrams per second; 0: as fast as the clients take them.
    uint32_t m_nRate = 0;
    // Telegrams in all; 0: until stopped.
    uint64_t m_nCount = 0;
    // When set, called for each telegram with its running count to fill the
    // payload (the string is reused; m_strPayload and m_nCounterOffset are
    // then not used). Runs in the indication thread.
    std::function<void(uint64_t nSequence, std::string& strPayload)> m_fnBuild;
};
