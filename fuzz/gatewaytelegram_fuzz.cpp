// Fuzz target for the gateway telegram: arbitrary bytes as one received frame,
// and the same bytes as a TCP stream cut into frames by their length prefix.
//
// Notes: the invariants checked are those that hold for every input: Parse
// fills the fields from the bytes as they stand, Serialize gives a parsed
// frame back unchanged, and a telegram rebuilt with Set is consistent and
// survives its own round trip.
#include "gatewaytelegram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Require(bool bCondition)
{
    if (!bCondition)
    {
        std::abort();
    }
}

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void CheckFrame(CGatewayTelegram& oTelegram, std::string& strBuffer, const uint8_t* pData, size_t nSize)
{
    const bool bParsed = oTelegram.Parse(pData, nSize);
    if (nSize < CGatewayTelegram::MIN_FRAME_SIZE)
    {
        Require(!bParsed);
        Require(oTelegram.GetLength() == 5 && oTelegram.GetCommand() == 0 && oTelegram.GetNumber() == 0);
        Require(oTelegram.GetCheck() == 0 && oTelegram.GetPayload().empty());
        return;
    }

    const size_t nPayload = nSize - CGatewayTelegram::MIN_FRAME_SIZE;
    Require(oTelegram.GetLength() == ReadU16(pData));
    Require(oTelegram.GetCommand() == ReadU16(pData + 2));
    Require(static_cast<uint16_t>(oTelegram.GetNumber()) == ReadU16(pData + 4));
    Require(oTelegram.GetCheck() == pData[nSize - 1]);
    Require(oTelegram.GetPayload().size() == nPayload);
    Require(std::memcmp(oTelegram.GetPayload().data(), pData + CGatewayTelegram::HEADER_SIZE, nPayload) == 0);
    Require(bParsed == (ReadU16(pData) + 2u == nSize));
    Require(bParsed == oTelegram.IsValid());
    Require(oTelegram.IsConfirmation() == ((pData[3] & 0x80) != 0));

    uint8_t cXor = 0;
    for (size_t i = 2; i < nSize; ++i)
    {
        cXor ^= pData[i];
    }
    Require(oTelegram.CheckOK() == (cXor == 0));

    // A received frame comes back byte for byte, whatever its consistency.
    Require(oTelegram.IsSerialisable() == (nSize <= CGatewayTelegram::MAX_FRAME_SIZE));
    if (oTelegram.Serialize(strBuffer))
    {
        Require(strBuffer.size() == nSize && std::memcmp(strBuffer.data(), pData, nSize) == 0);
    }
    else
    {
        Require(strBuffer.empty());
    }

    // The same fields through Set give a consistent telegram, as long as the
    // payload fits the length field.
    const std::string& strPayload = oTelegram.GetPayload();
    const CGatewayTelegram oBuilt(oTelegram.GetCommand(), oTelegram.GetNumber(), strPayload.data(),
                                  strPayload.size());
    Require(oBuilt.CheckOK());
    Require(oBuilt.IsValid() == (nPayload <= CGatewayTelegram::MAX_PAYLOAD_SIZE));
    if (oBuilt.IsValid())
    {
        const std::string strFrame = oBuilt.Serialize();
        Require(strFrame.size() == nSize);
        const CGatewayTelegram oBack(strFrame.data(), strFrame.size());
        Require(oBack.IsValid() && oBack.CheckOK());
        Require(oBack.GetCommand() == oTelegram.GetCommand() && oBack.GetNumber() == oTelegram.GetNumber());
        Require(oBack.GetPayload() == strPayload);
        Require(oBack.GetCheck() == oBuilt.GetCheck());
    }
}

// The connection hands the client one whole frame per length prefix; do the
// same cut here and parse each piece on one reused telegram, as the receive
// path does.
void CheckStream(CGatewayTelegram& oTelegram, std::string& strBuffer, const uint8_t* pData, size_t nSize)
{
    size_t nPos = 0;
    while (nSize - nPos >= 2)
    {
        const size_t nFrame = ReadU16(pData + nPos) + 2u;
        if (nSize - nPos < nFrame)
        {
            break;
        }
        CheckFrame(oTelegram, strBuffer, pData + nPos, nFrame);
        // A frame cut by its own prefix is consistent unless it is too short
        // to hold a telegram at all.
        Require(oTelegram.IsValid());
        Require(nFrame >= CGatewayTelegram::MIN_FRAME_SIZE ? oTelegram.GetLength() + 2u == nFrame
                                                           : oTelegram.GetPayload().empty());
        nPos += nFrame;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CGatewayTelegram oTelegram;
    std::string strBuffer;
    CheckFrame(oTelegram, strBuffer, pData, nSize);
    CheckStream(oTelegram, strBuffer, pData, nSize);
    return 0;
}
