// Bounds of the remote trace monitor's numbers.
#include "ludmonitorlimits.h"

#include <algorithm>

namespace
{
// Both values are widened to int64_t before they are compared, so a uint32_t read value and a
// uint16_t used value compare by value. Only a difference is appended, as "Key=read, verwendet
// wird used", with "; " in front when earlier notes exist.
template <class TRead, class TUsed>
void NoteCorrection(std::string& strCorrections, const char* pszKey, TRead nRead, TUsed nUsed)
{
    if (static_cast<int64_t>(nRead) == static_cast<int64_t>(nUsed))
    {
        return;
    }
    if (!strCorrections.empty())
    {
        strCorrections += "; ";
    }
    strCorrections += std::string(pszKey) + "=" + std::to_string(nRead) + ", verwendet wird " + std::to_string(nUsed);
}
}  // namespace

SLudMonitorNumbers BoundMonitorNumbers(uint32_t nMaxConnections, uint32_t nReserveConnections, int32_t nPort)
{
    SLudMonitorNumbers oNumbers;
    oNumbers.m_nMaxConnections = std::min(nMaxConnections, MAX_MONITOR_CONNECTIONS);
    // This is bounded by the slot count already cut above, so it must follow that line: 100 slots
    // and 50 listening become 32 and 32.
    oNumbers.m_nReserveConnections = std::min(nReserveConnections, oNumbers.m_nMaxConnections);
    // The port is used as 16 bits, whatever was read.
    oNumbers.m_nPort = static_cast<uint16_t>(static_cast<uint32_t>(nPort) & 0xFFFFu);
    NoteCorrection(oNumbers.m_strCorrections, "MaxConnections", nMaxConnections, oNumbers.m_nMaxConnections);
    NoteCorrection(oNumbers.m_strCorrections, "ReserveConnections", nReserveConnections,
                   oNumbers.m_nReserveConnections);
    // nPort is signed, so -1 becomes 65535 and 70000 becomes 4464, and each is noted.
    NoteCorrection(oNumbers.m_strCorrections, "Port", nPort, oNumbers.m_nPort);
    return oNumbers;
}
