// I2C gateway client: bus rate, slave and EEPROM transfers, raw bus steps
// and sequences.
#include "corvexclienti2c.h"

#include <algorithm>
#include <vector>

#include "corvexexchange.h"
#include "ludtracesite.h"
#include "wirebytes.h"

// Hands DEVICE_I2C and nTimeout to the base client, which runs every request this class makes.
CCorvexClientI2C::CCorvexClientI2C(int32_t nTimeout) : CCorvexClient(DEVICE_I2C, nTimeout) {}

CCorvexClientI2C::~CCorvexClientI2C()
{
    // The connection's threads must not reach a virtual of a part already gone.
    GetTCPIPConnection().Shutdown();
}

void CCorvexClientI2C::SetName(const char* pszName)
{
    // The class's own trace object is named first, so this class's traces carry the name as well
    // as the base's.
    m_oTrace.SetName(pszName);
    CCorvexClient::SetName(pszName);
}

// Runs one request and returns only the exchange's result; any reply bytes are dropped, so this
// serves commands whose confirmation carries no data.
int32_t CCorvexClientI2C::Simple(uint16_t nBase, const std::string& strPayload)
{
    CCorvexExchange oExchange;
    return oExchange.Run(*this, nBase, strPayload);
}

uint16_t CCorvexClientI2C::SlaveAddress(uint16_t nChipAddress, uint32_t nMemoryAddress, uint32_t nChipType)
{
    // The addressing mode is bits 8-10 of the chip type; modes 3, 4 and 7 fall to default, which
    // keeps 0xA0 with memory bits landing at bit 1 and ignores the chip select.
    const uint32_t nMode = (nChipType >> 8) & 7;
    uint32_t nBase = 0xA0;
    int nLowestBit = 1;
    switch (nMode)
    {
    case 0:
        // Mode 0: three chip-select bits in slave bits 1-3, so chip 3 gives 0xA6.
        nBase = 0xA0 | ((nChipAddress & 7u) << 1);
        break;
    case 1:
        // Mode 1: two chip-select bits in bits 2-3, which leaves bit 1 for one memory bit; chip 2
        // gives 0xA8.
        nBase = 0xA0 | ((nChipAddress & 3u) << 2);
        break;
    case 2:
        // Mode 2: one chip-select bit at bit 3, which leaves bits 1-2 for two memory bits.
        nBase = (nChipAddress & 1u) != 0 ? 0xA8 : 0xA0;
        break;
    case 5:
        // Mode 5: two chip-select bits in bits 1-2, and the memory bit lands at bit 3 above them.
        nBase = 0xA0 | ((nChipAddress & 3u) << 1);
        nLowestBit = 3;
        break;
    case 6:
        // Mode 6: one chip-select bit at bit 1, and the two memory bits land from bit 2.
        nBase = (nChipAddress & 1u) != 0 ? 0xA2 : 0xA0;
        nLowestBit = 2;
        break;
    default:
        break;
    }
    // Memory bits n'..n'+k-1 move down (or, for n' below the landing bit, up)
    // so that the lowest lands at nLowestBit.
    const int nBits = static_cast<int>(std::min<uint32_t>(nChipType & 0xFF, 16));
    // k is read from bits 8-9 only, so modes 1 and 5 carry one memory bit, modes 2 and 6 carry
    // two, and mode 0 carries none.
    const int nExtra = static_cast<int>((nChipType >> 8) & 3);
    // The mask covers memory bits n to n+k-1; with n capped at 16 and k at most 3, the shifts stay
    // far below 64 bits.
    const uint64_t nMask = (uint64_t(1) << (nBits + nExtra)) - (uint64_t(1) << nBits);
    const uint64_t nKept = nMemoryAddress & nMask;
    const int nShift = nBits - nLowestBit;
    // Chip type 0x0108, chip 2, memory 0x1FF: n=8 and k=1, the mask is 0x100 and the shift is 7,
    // so 0x02 is placed, giving 0xA8 | 0x02 = 0xAA. With n=0 the shift is negative and the bits
    // move up.
    const uint64_t nPlaced = nShift >= 0 ? nKept >> nShift : nKept << -nShift;
    return static_cast<uint16_t>(nBase | nPlaced);
}

void CCorvexClientI2C::AddressBytes(uint32_t nMemoryAddress, uint32_t nChipType, uint8_t (&aBytes)[4])
{
    // The width is n + k, so the address bytes also repeat the memory bits that SlaveAddress put
    // into the slave address.
    const uint32_t nWidth = (nChipType & 0xFF) + ((nChipType >> 8) & 3);
    // A width of 32 or more skips the mask because a 32-bit address has no higher bits. Chip type
    // 0x0108 with memory 0x1234 gives width 9 and 0x034.
    const uint64_t nMasked = nWidth >= 32 ? nMemoryAddress : nMemoryAddress & ((uint64_t(1) << nWidth) - 1);
    for (int i = 0; i < 4; ++i)
    {
        // The shifts work on the value, so the order is most significant byte first on any host;
        // 0x034 gives 00 00 00 34.
        aBytes[i] = static_cast<uint8_t>(nMasked >> (8 * (3 - i)));
    }
}

uint8_t CCorvexClientI2C::AddressLength(uint32_t nChipType)
{
    // Only n is counted, not k: chip type 0x0108 has nine address bits in all but still gets one
    // length byte.
    return (nChipType & 0xFF) < 9 ? 1 : 2;
}

void CCorvexClientI2C::AppendEEPROMAddress(std::string& strPayload, uint32_t nMemoryAddress, uint32_t nChipType)
{
    // The length byte comes first and all four address bytes always follow, whatever that length
    // says, so the payload layout stays fixed.
    strPayload.push_back(static_cast<char>(AddressLength(nChipType)));
    uint8_t aBytes[4];
    AddressBytes(nMemoryAddress, nChipType, aBytes);
    strPayload.append(reinterpret_cast<const char*>(aBytes), sizeof(aBytes));
}

int32_t CCorvexClientI2C::Open(uint32_t nBaudrate)
{
    // SetGlobals runs only after a successful OPEN, and its result is not passed on: a rate the
    // gateway refuses still leaves Open returning OPEN's result.
    const int32_t nResult = CCorvexClient::Open();
    if (nResult == 0)
    {
        SetGlobals(nBaudrate);
    }
    return nResult;
}

int32_t CCorvexClientI2C::SetGlobals(uint32_t nBaudrate)
{
    if (nBaudrate == 100)
    {
        nBaudrate = 100000;
    }
    else if (nBaudrate == 400)
    {
        nBaudrate = 400000;
    }
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "SET GLOBALS requested to " << GetAddressText() << ",Baudrate=" << nBaudrate);
    std::string strPayload;
    // The payload is only the 32-bit rate, in WireBytes' byte order.
    WireBytes::AppendU32(strPayload, nBaudrate);
    return Simple(CMD_SET_GLOBALS, strPayload);
}

int32_t CCorvexClientI2C::GetGlobals(uint32_t& nBaudrate)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "GET GLOBALS requested to " << GetAddressText());
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_GET_GLOBALS, std::string());
    // Byte 0 is the return byte and bytes 1-4 are the rate; nBaudrate is written whenever five
    // bytes came back, even if the result reports an error, and otherwise keeps the caller's
    // value.
    if (oExchange.GetPayloadSize() >= 5)
    {
        nBaudrate = oExchange.GetUInt32(1);
    }
    return nResult;
}

int32_t CCorvexClientI2C::Read(uint16_t nSlaveAddress, uint8_t* pBuffer, uint16_t nLength, uint16_t& nCount)
{
    // Cleared first so that a request that gets no reply reports zero bytes.
    nCount = 0;
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "READ requested to " << GetAddressText() << ",slave address=0x" << std::hex << nSlaveAddress
                                   << LUD_FILE_LINE);
    std::string strPayload;
    // The payload is the slave address followed by the wanted length, both 16-bit.
    WireBytes::AppendU16(strPayload, nSlaveAddress);
    WireBytes::AppendU16(strPayload, nLength);
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_READ, strPayload);
    // Data start after the return byte at index 1; at most nLength bytes go to pBuffer, and nCount
    // takes the count CopyReply returns.
    nCount = static_cast<uint16_t>(oExchange.CopyReply(1, pBuffer, nLength));
    return nResult;
}

int32_t CCorvexClientI2C::Write(uint16_t nSlaveAddress, const uint8_t* pData, uint16_t nLength, uint16_t* pnValue)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "WRITE requested to " << GetAddressText() << ",slave address=0x" << std::hex << nSlaveAddress
                                    << LUD_FILE_LINE);
    // Null data is accepted only with zero length, which sends the slave address alone.
    if (pData == nullptr && nLength != 0)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    std::string strPayload;
    WireBytes::AppendU16(strPayload, nSlaveAddress);
    if (pData != nullptr)
    {
        strPayload.append(reinterpret_cast<const char*>(pData), nLength);
    }
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_WRITE, strPayload);
    // Bytes 1-2 of the reply are read as the value only when the reply is longer than two bytes;
    // otherwise *pnValue keeps its contents.
    if (pnValue != nullptr && oExchange.GetPayloadSize() > 2)
    {
        *pnValue = oExchange.GetUInt16(1);
    }
    return nResult;
}

int32_t CCorvexClientI2C::ReadEEPROM(uint16_t nChipAddress, uint32_t nMemoryAddress, uint32_t nChipType,
                                     uint8_t* pBuffer, uint16_t nLength, uint16_t& nCount)
{
    // The slave address carries the chip select and the memory bits above n, while the address
    // bytes still hold all n + k bits.
    const uint16_t nSlave = SlaveAddress(nChipAddress, nMemoryAddress, nChipType);
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "READ EEPROM requested to " << GetAddressText() << ",chip address=" << nChipAddress
                                          << ",slave address=0x" << std::hex << nSlave << LUD_FILE_LINE);
    std::string strPayload;
    // The payload is the slave address, the address-length byte, four address bytes and then the
    // wanted length.
    WireBytes::AppendU16(strPayload, nSlave);
    AppendEEPROMAddress(strPayload, nMemoryAddress, nChipType);
    WireBytes::AppendU16(strPayload, nLength);
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_READ_EEPROM, strPayload);
    if (oExchange.HasArrived())
    {
        // Some gateways put two more bytes before the data: then the reply
        // is exactly two bytes longer than asked for.
        const size_t nReceived = oExchange.GetPayloadSize() > 0 ? oExchange.GetPayloadSize() - 1 : 0;
        // With nLength 16, a 19-byte payload gives 18 received, which is 16+2, so copying starts
        // at 3; a 17-byte payload starts at 1, as does any other size.
        const size_t nStart = nReceived == size_t(nLength) + 2 ? 3 : 1;
        // The copy is limited to the smaller of received and wanted, so the prefixed case still
        // copies 16; nCount is written only when a reply arrived.
        nCount = static_cast<uint16_t>(oExchange.CopyReply(nStart, pBuffer, std::min<size_t>(nReceived, nLength)));
    }
    return nResult;
}

int32_t CCorvexClientI2C::WriteEEPROM(uint16_t nChipAddress, uint32_t nMemoryAddress, uint32_t nChipType,
                                      const uint8_t* pData, uint16_t nLength)
{
    const uint16_t nSlave = SlaveAddress(nChipAddress, nMemoryAddress, nChipType);
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "WRITE EEPROM requested to " << GetAddressText() << ",chip address=" << nChipAddress
                                           << ",slave address=0x" << std::hex << nSlave << LUD_FILE_LINE);
    if (pData == nullptr && nLength != 0)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    std::string strPayload;
    // The payload is the slave address, the address-length byte, four address bytes and the data;
    // only the result of the confirmation is used.
    WireBytes::AppendU16(strPayload, nSlave);
    AppendEEPROMAddress(strPayload, nMemoryAddress, nChipType);
    if (pData != nullptr)
    {
        strPayload.append(reinterpret_cast<const char*>(pData), nLength);
    }
    return Simple(CMD_WRITE_EEPROM, strPayload);
}

int32_t CCorvexClientI2C::WriteEEPROMEx(uint16_t nChipAddress, uint32_t nMemoryAddress, uint32_t nChipType,
                                        const uint8_t* pData, uint16_t nLength, uint16_t nValue)
{
    const uint16_t nSlave = SlaveAddress(nChipAddress, nMemoryAddress, nChipType);
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "WRITE EEPROM requested to " << GetAddressText() << ",chip address=" << nChipAddress
                                           << ",slave address=0x" << std::hex << nSlave << LUD_FILE_LINE);
    if (pData == nullptr && nLength != 0)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    std::string strPayload;
    WireBytes::AppendU16(strPayload, nSlave);
    // nValue sits between the slave address and the EEPROM address, so this payload differs from
    // WriteEEPROM's by this word and by the command.
    WireBytes::AppendU16(strPayload, nValue);
    AppendEEPROMAddress(strPayload, nMemoryAddress, nChipType);
    if (pData != nullptr)
    {
        strPayload.append(reinterpret_cast<const char*>(pData), nLength);
    }
    return Simple(CMD_WRITE_EEPROM_EX, strPayload);
}

int32_t CCorvexClientI2C::Reset()
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "RESET requested to " << GetAddressText() << LUD_FILE_LINE);
    return Simple(CMD_RESET, std::string());
}

int32_t CCorvexClientI2C::RawStart()
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "RAW_START requested to " << GetAddressText() << LUD_FILE_LINE);
    return Simple(CMD_RAW_START, std::string());
}

int32_t CCorvexClientI2C::RawSend(uint8_t nByteA, uint8_t nByteB)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "RAW_SEND requested to " << GetAddressText() << LUD_FILE_LINE);
    // Exactly two bytes, A then B.
    const std::string strPayload = {static_cast<char>(nByteA), static_cast<char>(nByteB)};
    return Simple(CMD_RAW_SEND, strPayload);
}

int32_t CCorvexClientI2C::RawGet(uint8_t nByte, uint8_t& nOut)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "RAW_GET requested to " << GetAddressText() << LUD_FILE_LINE);
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_RAW_GET, std::string(1, static_cast<char>(nByte)));
    // nOut is written only on success with at least one byte after the return byte; otherwise it
    // keeps the caller's value.
    if (nResult == 0 && oExchange.GetPayloadSize() > 1)
    {
        nOut = static_cast<uint8_t>(oExchange.GetPayload()[1]);
    }
    return nResult;
}

int32_t CCorvexClientI2C::RawStop()
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "RAW_STOP requested to " << GetAddressText() << LUD_FILE_LINE);
    return Simple(CMD_RAW_STOP, std::string());
}

int32_t CCorvexClientI2C::Sequence(const uint8_t* pSequence, uint32_t nLength, uint8_t* pBuffer,
                                   uint16_t nReadLength, uint16_t& nCount, uint16_t* pnValue)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "SEQUENCE requested to " << GetAddressText() << LUD_FILE_LINE);
    const size_t nSequence = pSequence != nullptr ? nLength : 0;
    // The two bytes of the read length count against the telegram's payload limit; a null sequence
    // sends the read length alone.
    if (nSequence + 2 > CGatewayTelegram::MAX_PAYLOAD_SIZE)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    std::string strPayload;
    strPayload.reserve(2 + nSequence);
    // The read length is followed by the sequence bytes unchanged.
    WireBytes::AppendU16(strPayload, nReadLength);
    strPayload.append(reinterpret_cast<const char*>(pSequence), nSequence);
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_SEQUENCE, strPayload);
    if (oExchange.HasArrived())
    {
        // Reply layout: return byte, 16-bit value at bytes 1-2, then the read data from index 3,
        // at most nReadLength bytes. nCount stays untouched when no reply arrived.
        if (pnValue != nullptr && oExchange.GetPayloadSize() > 2)
        {
            *pnValue = oExchange.GetUInt16(1);
        }
        nCount = static_cast<uint16_t>(oExchange.CopyReply(3, pBuffer, nReadLength));
    }
    return nResult;
}

int32_t CCorvexClientI2C::SequenceItems(const CSequenceItem* pItems, size_t nItems, uint16_t* pnValue)
{
    // Null items with a zero count are accepted and send an empty sequence.
    if (pItems == nullptr && nItems > 0)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    std::string strSequence;
    size_t nReadTotal = 0;
    for (size_t i = 0; i < nItems; ++i)
    {
        const CSequenceItem& oItem = pItems[i];
        // Each item is encoded as slave address and count; a write adds its count data bytes,
        // while a read only adds to the total expected back.
        WireBytes::AppendU16(strSequence, oItem.m_nSlaveAddress);
        WireBytes::AppendU16(strSequence, oItem.m_nCount);
        if ((oItem.m_nSlaveAddress & 1) == 0)
        {
            if (oItem.m_pData == nullptr && oItem.m_nCount > 0)
            {
                return CORVEX_ERROR_INVALID_PARAMETER;
            }
            strSequence.append(reinterpret_cast<const char*>(oItem.m_pData), oItem.m_nCount);
        }
        else
        {
            nReadTotal += oItem.m_nCount;
        }
        // The size is checked after every item, so an oversized list fails before anything is
        // sent; Sequence checks again including its two extra bytes.
        if (strSequence.size() > CGatewayTelegram::MAX_PAYLOAD_SIZE)
        {
            return CORVEX_ERROR_INVALID_PARAMETER;
        }
    }
    // The read length travels as 16 bits: a larger total would ask the
    // gateway for less than the items expect.
    if (nReadTotal > 0xFFFF)
    {
        return CORVEX_ERROR_INVALID_PARAMETER;
    }
    // One buffer holds all read data, which the gateway returns in item order.
    std::vector<uint8_t> oBuffer(nReadTotal);
    uint16_t nCount = 0;
    const int32_t nResult = Sequence(reinterpret_cast<const uint8_t*>(strSequence.data()),
                                     static_cast<uint32_t>(strSequence.size()), oBuffer.data(),
                                     static_cast<uint16_t>(nReadTotal), nCount, pnValue);
    size_t nLeft = nCount;
    size_t nOffset = 0;
    // Reads of 4 and 3 around a write, with nCount 5: the first read gets 4 bytes and the second
    // gets 1, and the loop stops once nothing is left.
    for (size_t i = 0; i < nItems && nLeft > 0; ++i)
    {
        const CSequenceItem& oItem = pItems[i];
        if ((oItem.m_nSlaveAddress & 1) != 0)
        {
            const size_t nGiven = std::min<size_t>(oItem.m_nCount, nLeft);
            // A read item with null m_pData still advances the offset, so later items get their
            // own bytes.
            if (oItem.m_pData != nullptr && nGiven > 0)
            {
                std::copy(oBuffer.begin() + nOffset, oBuffer.begin() + nOffset + nGiven, oItem.m_pData);
            }
            nOffset += nGiven;
            nLeft -= nGiven;
        }
    }
    // Sequence's result is returned, but items are filled from whatever came back even when it
    // reports an error.
    return nResult;
}
