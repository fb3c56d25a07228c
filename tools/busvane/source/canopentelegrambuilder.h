// Turns the CANopen services of the CANopen send dialog into plain CAN
// telegrams (identifier = service base + node) and sends them through the
// connection.
//
// Notes:
// - Each service writes only the data bytes and the length it names; the
//   others stay as the previous telegram of the same builder left them, so
//   a SYNC sent after an NMT command carries the NMT's two bytes. Length and
//   data start at 0, so a SYNC, TIME, EMCY or node guard sent first goes out
//   without data.
// - The flags are 0, or the remote-frame bit when the dialog's "remote
//   frame" is checked (a node guard is a remote request).
#pragma once

#include <cstdint>

#include "canopensendrules.h"

class CCANDevice;

class CCANopenTelegramBuilder
{
public:
    static constexpr uint32_t DATA_SIZE = 8;

    explicit CCANopenTelegramBuilder(CCANDevice* poDevice);
    virtual ~CCANopenTelegramBuilder() = default;

    CCANDevice* GetDevice() const { return m_poDevice; }
    void SetRemote(bool bRemote) { m_bRemote = bRemote; }

    // Sends identifier nBase + nNode with the builder's data and length;
    // the connection's result (0 sent).
    int32_t Send(uint16_t nBase, uint8_t nNode);

    // Identifier 0, data {command, node}, length 2.
    int32_t SendNMT(uint8_t nCommand, uint8_t nNode);
    // Identifier 0x080.
    int32_t SendSYNC();
    // Identifier 0x100; the value carries nothing.
    int32_t SendTIME(uint32_t nUnused);
    // Identifier 0x081 whatever the node; the value carries nothing.
    int32_t SendEmergency(uint32_t nUnused);
    // Identifier nBase + nNode with the 8 bytes of pData.
    int32_t SendData8(uint16_t nBase, uint8_t nNode, const uint8_t* pData);
    // Expedited SDO request: {command, index low, index high, subindex,
    // the 4 bytes of pData}, length 8, identifier nBase + nNode.
    int32_t SendSDO(uint16_t nBase, uint8_t nCommand, uint8_t nNode, uint16_t nIndex, uint8_t nSubindex,
                    const uint8_t* pData);
    // Identifier 0x700 + node; the value carries nothing.
    int32_t SendNodeGuard(uint32_t nUnused, uint8_t nNode);

    // What the next telegram carries.
    const uint8_t* GetData() const { return m_aData; }
    uint8_t GetLength() const { return m_nLength; }

private:
    CCANDevice* m_poDevice;
    uint8_t m_aData[DATA_SIZE] = {};
    uint8_t m_nLength = 0;
    bool m_bRemote = false;
};
