// Turns the CANopen services of the CANopen send dialog into plain CAN
// telegrams (identifier = service base + node) and sends them through the
// connection.
//
// Notes:
// - Every service sets its own length and every data byte it sends, so no
//   telegram carries bytes of the one before: SYNC has no data, TIME STAMP
//   the six bytes of the current local time of day, EMCY eight zero bytes
//   and a node guard is a remote request of length 1, as CANopen nodes
//   expect them.
// - The flags are 0, or the remote-frame bit when the dialog's "remote
//   frame" is checked; a node guard is always a remote request.
#pragma once

#include <cstdint>

#include "canopensendrules.h"

class CCANDevice;

class CCANopenTelegramBuilder
{
public:
    static constexpr uint32_t DATA_SIZE = 8;
    static constexpr uint8_t TIME_OF_DAY_SIZE = 6;
    static constexpr uint8_t NODE_GUARD_LENGTH = 1;

    explicit CCANopenTelegramBuilder(CCANDevice* poDevice);
    virtual ~CCANopenTelegramBuilder() = default;

    CCANDevice* GetDevice() const { return m_poDevice; }
    void SetRemote(bool bRemote) { m_bRemote = bRemote; }

    // Sends identifier nBase + nNode with the builder's data and length;
    // the connection's result (0 sent).
    int32_t Send(uint16_t nBase, uint8_t nNode);

    // Identifier 0, data {command, node}, length 2.
    int32_t SendNMT(uint8_t nCommand, uint8_t nNode);
    // Identifier 0x080, no data.
    int32_t SendSYNC();
    // Identifier 0x100, the current local time of day (TimeOfDay); the
    // value carries nothing.
    int32_t SendTIME(uint32_t nUnused);
    // Identifier 0x081 whatever the node, eight zero bytes; the value
    // carries nothing.
    int32_t SendEmergency(uint32_t nUnused);
    // Identifier nBase + nNode with the 8 bytes of pData.
    int32_t SendData8(uint16_t nBase, uint8_t nNode, const uint8_t* pData);
    // Expedited SDO request: {command, index low, index high, subindex,
    // the 4 bytes of pData}, length 8, identifier nBase + nNode.
    int32_t SendSDO(uint16_t nBase, uint8_t nCommand, uint8_t nNode, uint16_t nIndex, uint8_t nSubindex,
                    const uint8_t* pData);
    // Identifier 0x700 + node, a remote request of length 1; the value
    // carries nothing.
    int32_t SendNodeGuard(uint32_t nUnused, uint8_t nNode);

    // CANopen's time of day for a local time in milliseconds since
    // 01.01.0001 (CLudTime): milliseconds after midnight (28 bits), then
    // days since 01.01.1984 (16 bits), little-endian, into 6 bytes. A time
    // before 1984 gives day 0, midnight.
    static void TimeOfDay(uint64_t nLocalMilliseconds, uint8_t* pBytes);

    // What the next telegram carries.
    const uint8_t* GetData() const { return m_aData; }
    uint8_t GetLength() const { return m_nLength; }

private:
    int32_t SendWithFlags(uint16_t nBase, uint8_t nNode, int32_t nFlags);

    CCANDevice* m_poDevice;
    uint8_t m_aData[DATA_SIZE] = {};
    uint8_t m_nLength = 0;
    bool m_bRemote = false;
};
