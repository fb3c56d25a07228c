// Gateway client of the I2C kind (device type 1): bus rate, reads and writes
// of I2C slaves, serial EEPROMs addressed through a chip-type code, raw bus
// steps and transfer sequences.
//
// Notes:
// - Chip-type code of the EEPROM operations: bits 0-7 = n, the memory
//   address bits carried in the address bytes (one byte for n <= 8, two
//   above); bits 8-10 = addressing mode, which places the chip select and
//   the memory bits beyond n in the slave address; bits 8-9 also count
//   those memory bits (k).
// - The address arithmetic is done in 64 bits with the shift direction
//   chosen by sign, so every code gives a defined result; codes with n
//   beyond 31 keep the whole memory address in the address bytes.
// - The meaning of the raw bytes, of the 16-bit value of WriteEEPROMEx and
//   of the values returned by Write and Sequence is the gateway's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvexclient.h"

class CCorvexClientI2C : public CCorvexClient
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexClientI2C") {}
        ~CClassTrace() override = default;
    };

    // Command bases; the words are 0x01xx.
    enum EI2CCommand : uint16_t
    {
        CMD_RESET = 0x04,
        CMD_SET_GLOBALS = 0x07,
        CMD_GET_GLOBALS = 0x08,
        CMD_READ = 0x10,
        CMD_WRITE = 0x11,
        CMD_READ_EEPROM = 0x12,
        CMD_WRITE_EEPROM = 0x13,
        CMD_SEQUENCE = 0x14,
        CMD_RAW_START = 0x15,
        CMD_RAW_SEND = 0x16,
        CMD_RAW_GET = 0x17,
        CMD_RAW_STOP = 0x18,
        CMD_WRITE_EEPROM_EX = 0x19,
    };

    // One transfer of SequenceItems: bit 0 of the (8-bit form) slave address
    // set means read. m_pData is the source of a write, the destination of a
    // read, and holds m_nCount bytes.
    class CSequenceItem
    {
    public:
        uint16_t m_nSlaveAddress = 0;
        uint16_t m_nCount = 0;
        uint8_t* m_pData = nullptr;
    };

    explicit CCorvexClientI2C(int32_t nTimeout);
    ~CCorvexClientI2C() override;
    void SetName(const char* pszName) override;

    using CCorvexClient::Open;
    // OPEN, then SetGlobals(nBaudrate) when it succeeded; OPEN's result.
    int32_t Open(uint32_t nBaudrate);
    // 100 stands for 100000 and 400 for 400000; other rates go as given.
    int32_t SetGlobals(uint32_t nBaudrate);
    int32_t GetGlobals(uint32_t& nBaudrate);
    int32_t Read(uint16_t nSlaveAddress, uint8_t* pBuffer, uint16_t nLength, uint16_t& nCount);
    int32_t Write(uint16_t nSlaveAddress, const uint8_t* pData, uint16_t nLength, uint16_t* pnValue);
    int32_t ReadEEPROM(uint16_t nChipAddress, uint32_t nMemoryAddress, uint32_t nChipType, uint8_t* pBuffer,
                       uint16_t nLength, uint16_t& nCount);
    int32_t WriteEEPROM(uint16_t nChipAddress, uint32_t nMemoryAddress, uint32_t nChipType, const uint8_t* pData,
                        uint16_t nLength);
    int32_t WriteEEPROMEx(uint16_t nChipAddress, uint32_t nMemoryAddress, uint32_t nChipType, const uint8_t* pData,
                          uint16_t nLength, uint16_t nValue);
    int32_t Reset();
    int32_t RawStart();
    int32_t RawSend(uint8_t nByteA, uint8_t nByteB);
    int32_t RawGet(uint8_t nByte, uint8_t& nOut);
    int32_t RawStop();
    // pBuffer must hold nReadLength bytes.
    int32_t Sequence(const uint8_t* pSequence, uint32_t nLength, uint8_t* pBuffer, uint16_t nReadLength,
                     uint16_t& nCount, uint16_t* pnValue);
    int32_t SequenceItems(const CSequenceItem* pItems, size_t nItems, uint16_t* pnValue);

    // EEPROM slave address of chip nChipAddress for nMemoryAddress.
    static uint16_t SlaveAddress(uint16_t nChipAddress, uint32_t nMemoryAddress, uint32_t nChipType);
    // The low n + k bits of the memory address in four bytes, most
    // significant first.
    static void AddressBytes(uint32_t nMemoryAddress, uint32_t nChipType, uint8_t (&aBytes)[4]);
    // 1 when n <= 8, else 2.
    static uint8_t AddressLength(uint32_t nChipType);

private:
    // Slave address, address length and address bytes of the EEPROM requests.
    static void AppendEEPROMAddress(std::string& strPayload, uint32_t nMemoryAddress, uint32_t nChipType);
    int32_t Simple(uint16_t nBase, const std::string& strPayload);

    CClassTrace m_oTrace;
};
