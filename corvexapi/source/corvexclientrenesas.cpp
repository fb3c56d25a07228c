// Flash programmer gateway client: the Renesas programming commands.
#include "corvexclientrenesas.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "corvexexchange.h"
#include "ludtracesite.h"
#include "wirebytes.h"

namespace
{
// Two hexadecimal digits per byte, without separators.
std::string HexBytes(const std::string& strBytes)
{
    std::ostringstream oText;
    for (const char c : strBytes)
    {
        // setw lasts for one output only, so it is set for every byte; bytes 01 AB give "01ab".
        oText << std::hex << std::setw(2) << std::setfill('0') << unsigned(static_cast<uint8_t>(c));
    }
    return oText.str();
}
}  // namespace

CCorvexClientRenesas::CCorvexClientRenesas(int32_t nTimeout) : CCorvexClient(DEVICE_RENESAS, nTimeout) {}

CCorvexClientRenesas::~CCorvexClientRenesas()
{
    // The connection's threads must not reach a virtual of a part already gone.
    GetTCPIPConnection().Shutdown();
}

void CCorvexClientRenesas::SetName(const char* pszName)
{
    m_oTrace.SetName(pszName);
    CCorvexClient::SetName(pszName);
}

// Runs one request and returns only the exchange's result; reply data are dropped.
int32_t CCorvexClientRenesas::Simple(uint16_t nBase, const std::string& strPayload)
{
    CCorvexExchange oExchange;
    return oExchange.Run(*this, nBase, strPayload);
}

int32_t CCorvexClientRenesas::Init()
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "RENESAS INIT requested to " << GetAddressText());
    return Simple(CMD_INIT, std::string());
}

int32_t CCorvexClientRenesas::CheckID(const uint8_t* pID, size_t nCount)
{
    // The payload always has exactly ID_SIZE bytes: placeholders fill whatever pID does not cover,
    // bytes past seven are ignored, and a null pID sends the placeholders unchanged.
    std::string strPayload = {1, 2, 3, 4, 5, 6, 7};
    const size_t nGiven = pID != nullptr ? std::min(nCount, ID_SIZE) : 0;
    for (size_t i = 0; i < nGiven; ++i)
    {
        strPayload[i] = static_cast<char>(pID[i]);
    }
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "RENESAS CheckID requested to " << GetAddressText() << "ID=0x" << HexBytes(strPayload));
    return Simple(CMD_CHECK_ID, strPayload);
}

int32_t CCorvexClientRenesas::SetBaudrate(uint8_t nIndex)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO,
              "RENESAS SetBaudrate requested to " << GetAddressText() << "Baudrate Index=0x" << std::hex
                                                  << unsigned(nIndex));
    // The payload is the index as a single byte.
    return Simple(CMD_SET_BAUDRATE, std::string(1, static_cast<char>(nIndex)));
}

int32_t CCorvexClientRenesas::ReadPage(uint16_t nPageAddress, uint8_t* pBuffer, uint32_t nBufferSize,
                                       uint32_t& nCount)
{
    // Cleared first so that a request without a reply reports zero bytes.
    nCount = 0;
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "RENESAS READ requested to " << GetAddressText() << ",page address=0x" << std::hex << nPageAddress
                                           << LUD_FILE_LINE);
    std::string strPayload;
    WireBytes::AppendU16(strPayload, nPageAddress);
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_READ_PAGE, strPayload);
    // Page data start after the return byte at index 1.
    nCount = static_cast<uint32_t>(oExchange.CopyReply(1, pBuffer, nBufferSize));
    return nResult;
}

int32_t CCorvexClientRenesas::EraseAll()
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "RENESAS ERASE ALL requested to " << GetAddressText());
    return Simple(CMD_ERASE_ALL, std::string());
}

int32_t CCorvexClientRenesas::WritePage(uint16_t nPageAddress, const uint8_t* pData, uint32_t nLength)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "RENESASA WRITE requested to " << GetAddressText() << ",page address=0x" << std::hex << nPageAddress
                                             << LUD_FILE_LINE);
    std::string strPayload;
    // With nLength 10 the payload is 2 address bytes, 10 data bytes and 246 zeros, 258 in all; a
    // null pData sends a page of zeros.
    strPayload.reserve(2 + PAGE_SIZE);
    WireBytes::AppendU16(strPayload, nPageAddress);
    const size_t nData = pData != nullptr ? std::min<size_t>(nLength, PAGE_SIZE) : 0;
    strPayload.append(reinterpret_cast<const char*>(pData), nData);
    strPayload.resize(2 + PAGE_SIZE, '\0');
    return Simple(CMD_WRITE_PAGE, strPayload);
}

int32_t CCorvexClientRenesas::GetVersion(uint8_t* pBuffer, uint32_t nBufferSize)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG, "RENESAS GET VERSION requested to " << GetAddressText() << LUD_FILE_LINE);
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_GET_VERSION, std::string());
    // The copied count is dropped, so the caller cannot tell how many bytes were written; buffer
    // bytes beyond the reply keep their contents.
    oExchange.CopyReply(1, pBuffer, nBufferSize);
    return nResult;
}

int32_t CCorvexClientRenesas::Complete()
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "RENESAS COMPLETE requested to " << GetAddressText());
    return Simple(CMD_COMPLETE, std::string());
}

int32_t CCorvexClientRenesas::VerifyCheck(uint16_t nStartAddress, uint16_t nEndAddress, uint16_t& nValue)
{
    LUD_TRACE(m_oTrace, CLudTrace::DEBUG,
              "RENESAS VERIFY CHECK requested to " << GetAddressText() << ",start address=0x" << std::hex
                                                   << nStartAddress << ",end address=0x" << nEndAddress
                                                   << LUD_FILE_LINE);
    std::string strPayload;
    WireBytes::AppendU16(strPayload, nStartAddress);
    WireBytes::AppendU16(strPayload, nEndAddress);
    CCorvexExchange oExchange;
    const int32_t nResult = oExchange.Run(*this, CMD_VERIFY_CHECK, strPayload);
    if (oExchange.HasArrived())
    {
        // nValue is left untouched when no reply arrived.
        nValue = oExchange.GetPayloadSize() > 2 ? oExchange.GetUInt16(1) : 0;
    }
    return nResult;
}

int32_t CCorvexClientRenesas::BlockErase(uint16_t nBlock)
{
    LUD_TRACE(m_oTrace, CLudTrace::INFO, "RENESAS BLOCK ERASE requested to " << GetAddressText());
    std::string strPayload;
    // The block number goes out as one 16-bit word.
    WireBytes::AppendU16(strPayload, nBlock);
    return Simple(CMD_BLOCK_ERASE, strPayload);
}
