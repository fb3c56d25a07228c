// Rules of the send dialogs.
#include "senddatarules.h"

#include <cstring>

#include "translation.h"
#include "wirebytes.h"

// Checks and builds what the send dialogs hand to a connection: a refusal text for an identifier
// outside its format, one step of the data counter, the flag word and the telegram bytes. All
// methods are static and keep no state. The refusal is a TranslateLater text picked by the format,
// or null when IdentifierFits passes.
const char* CSendDataRules::IdentifierRefusal(int32_t nIdentifier, bool bExtended)
{
    if (IdentifierFits(nIdentifier, bExtended))
    {
        return nullptr;
    }
    return bExtended ? TranslateLater("A CAN identifier in the extended format must lie between 0x00000000 and "
                                      "0x1FFFFFFF. The telegram was not sent.")
                     : TranslateLater("A CAN identifier in the standard format must lie between 0x000 and 0x7FF. "
                                      "The telegram was not sent.");
}

void CSendDataRules::IncrementData(uint8_t (&aData)[DATA_SIZE])
{
    // A byte that wraps to 0 passes the carry to the next byte, so {0xFF,0x01,...} becomes
    // {0x00,0x02,...} and the loop stops there.
    for (uint8_t& nByte : aData)
    {
        ++nByte;
        if (nByte != 0)
        {
            return;
        }
    }
}

int32_t CSendDataRules::Flags(bool bExtended, bool bRemote, bool bTimestamp)
{
    int32_t nFlags = 0;
    if (bExtended)
    {
        nFlags |= CCANFrame::FLAG_EXTENDED;
    }
    if (bRemote)
    {
        nFlags |= CCANFrame::FLAG_REMOTE;
    }
    if (bTimestamp)
    {
        nFlags |= CCANFrame::FLAG_TIMESTAMP;
    }
    return nFlags;
}

uint32_t CSendDataRules::BuildTelegram(const uint8_t* pData, uint32_t nCount, bool bTimestamp, int32_t nSeconds,
                                       int32_t nMicroseconds, uint8_t (&aBuffer)[BUFFER_SIZE])
{
    // A null source counts as zero bytes, so memcpy never reads from null; a count of 12 becomes
    // 8.
    nCount = pData != nullptr ? ClampByteCount(nCount) : 0;
    if (nCount != 0)
    {
        std::memcpy(aBuffer, pData, nCount);
    }
    if (!bTimestamp)
    {
        return nCount;
    }
    // The stamp follows the data directly: with 3 data bytes it fills offsets 3 to 10 and the
    // length is 3 + 8 = 11.
    WireBytes::PutU32(aBuffer + nCount, static_cast<uint32_t>(nSeconds));
    WireBytes::PutU32(aBuffer + nCount + 4, static_cast<uint32_t>(nMicroseconds));
    return nCount + CCANFrame::TIMESTAMP_SIZE;
}
