// Gateway client of the flash programmer kind (device type 9): drives the
// programming of a Renesas microcontroller's flash through the gateway
// (initialise, ID check, baud rate, erase, page read and write, verify,
// version, completion).
//
// Notes: each command stands alone; the client enforces no order. The
// meaning of the baud-rate index, the version bytes and the verify value is
// the gateway's; they are passed through.
#pragma once

#include <cstdint>

#include "corvexclient.h"

class CCorvexClientRenesas : public CCorvexClient
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexClientRenesas") {}
        ~CClassTrace() override = default;
    };

    // Command bases; the words are 0x920-0x929.
    enum ERenesasCommand : uint16_t
    {
        CMD_INIT = 0x20,
        CMD_CHECK_ID = 0x21,
        CMD_SET_BAUDRATE = 0x22,
        CMD_READ_PAGE = 0x23,
        CMD_ERASE_ALL = 0x24,
        CMD_WRITE_PAGE = 0x25,
        CMD_GET_VERSION = 0x26,
        CMD_COMPLETE = 0x27,
        CMD_VERIFY_CHECK = 0x28,
        CMD_BLOCK_ERASE = 0x29,
    };
    static constexpr size_t ID_SIZE = 7;
    static constexpr size_t PAGE_SIZE = 256;

    explicit CCorvexClientRenesas(int32_t nTimeout);
    ~CCorvexClientRenesas() override;
    void SetName(const char* pszName) override;

    int32_t Init();
    // Sends 7 ID bytes: the first min(nCount, 7) from pID, the rest keep the
    // placeholders 01 02 03 04 05 06 07.
    int32_t CheckID(const uint8_t* pID, size_t nCount);
    int32_t SetBaudrate(uint8_t nIndex);
    // nCount = bytes of the reply copied into pBuffer (at most nBufferSize),
    // also when the return byte reports an error; 0 without a confirmation.
    int32_t ReadPage(uint16_t nPageAddress, uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nCount);
    int32_t EraseAll();
    // Always 256 data bytes: longer data are cut, shorter padded with zeros.
    int32_t WritePage(uint16_t nPageAddress, const uint8_t* pData, uint32_t nLength);
    // Copies at most nBufferSize reply bytes (no terminator is added).
    int32_t GetVersion(uint8_t* pBuffer, uint32_t nBufferSize);
    int32_t Complete();
    // nValue = reply bytes 1-2 when a confirmation arrived (0 when it holds
    // only the return byte).
    int32_t VerifyCheck(uint16_t nStartAddress, uint16_t nEndAddress, uint16_t& nValue);
    int32_t BlockErase(uint16_t nBlock);

private:
    // A request without reply data.
    int32_t Simple(uint16_t nBase, const std::string& strPayload);

    CClassTrace m_oTrace;
};
