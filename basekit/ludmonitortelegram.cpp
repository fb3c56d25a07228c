// Monitor telegram: command code, validity and builders.
#include "ludmonitortelegram.h"

CLudMonitorTelegram::CLudMonitorTelegram() : CLudTelegram(START_MARKER, END_MARKER)
{
    // Reading starts past the 4-byte command code at payload offset 0, which GetCommand reads on
    // its own; Reset goes back to the same place.
    m_nReadPos = 4;
}

CLudMonitorTelegram::CLudMonitorTelegram(const char* pData, size_t nLength)
    : CLudTelegram(START_MARKER, END_MARKER, pData, nLength)
{
    m_nReadPos = 4;
}

uint32_t CLudMonitorTelegram::GetCommand() const
{
    uint32_t nCommand = 0;
    return ReadInt32At(nCommand, 0) ? nCommand : 0;
}

bool CLudMonitorTelegram::IsKnownCommand(uint32_t nCommand)
{
    if (nCommand == 0)
    {
        return true;
    }
    // Byte 1 is the number and the other bytes are the kind. 0x01000500 gives kind 0x01000000 and
    // number 5, so it is known; 0x01000A00 (number 10) and 0x01000501 (kind 0x01000001) are not.
    const uint32_t nKind = nCommand & 0xFFFF00FF;
    const uint32_t nNumber = (nCommand >> 8) & 0xFF;
    return (nKind == 0x01000000 || nKind == 0x02000000) && nNumber >= 1 && nNumber <= 9;
}

bool CLudMonitorTelegram::IsValid() const
{
    // A frame that passes the base checks is still rejected when its command code is unknown.
    return CLudTelegram::IsValid() && IsKnownCommand(GetCommand());
}

void CLudMonitorTelegram::BuildLogin(const std::string& strUser, const std::string& strPassword)
{
    // The fields go in the order code, user, password, and the receiver reads them in the same
    // order.
    AppendInt32(REQ_LOGIN);
    AppendText(strUser);
    AppendText(strPassword);
}

void CLudMonitorTelegram::Build(uint32_t nCommand)
{
    AppendInt32(nCommand);
}

void CLudMonitorTelegram::Build(uint32_t nCommand, int32_t nValue)
{
    AppendInt32(nCommand);
    // A negative value goes out as its two's complement bit pattern.
    AppendInt32(static_cast<uint32_t>(nValue));
}

void CLudMonitorTelegram::Build(uint32_t nCommand, const std::string& strText)
{
    AppendInt32(nCommand);
    AppendText(strText);
}

void CLudMonitorTelegram::Build(uint32_t nCommand, const std::string& strText, int32_t nValue)
{
    AppendInt32(nCommand);
    AppendText(strText);
    AppendInt32(static_cast<uint32_t>(nValue));
}

void CLudMonitorTelegram::Build(uint32_t nCommand, int32_t nValue, const std::string& strText)
{
    AppendInt32(nCommand);
    AppendInt32(static_cast<uint32_t>(nValue));
    AppendText(strText);
}

void CLudMonitorTelegram::Build(uint32_t nCommand, int32_t nA, int32_t nB, const std::string& strText)
{
    AppendInt32(nCommand);
    AppendInt32(static_cast<uint32_t>(nA));
    AppendInt32(static_cast<uint32_t>(nB));
    AppendText(strText);
}

void CLudMonitorTelegram::Build(uint32_t nCommand, const CIntPairs& oPairs)
{
    AppendInt32(nCommand);
    // The count comes before the pairs, so a reader knows how many follow.
    AppendInt32(static_cast<uint32_t>(oPairs.size()));
    for (const auto& oPair : oPairs)
    {
        AppendInt32(static_cast<uint32_t>(oPair.first));
        AppendInt32(static_cast<uint32_t>(oPair.second));
    }
}

void CLudMonitorTelegram::Build(uint32_t nCommand, const CIntTextPairs& oPairs)
{
    AppendInt32(nCommand);
    AppendInt32(static_cast<uint32_t>(oPairs.size()));
    for (const auto& oPair : oPairs)
    {
        AppendInt32(static_cast<uint32_t>(oPair.first));
        // Each pair is a 32-bit number followed by its text.
        AppendText(oPair.second);
    }
}
