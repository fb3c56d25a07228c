// CANopen services as plain CAN telegrams.
#include "canopentelegrambuilder.h"

#include <cstring>

#include "candevice.h"
#include "canframe.h"

CCANopenTelegramBuilder::CCANopenTelegramBuilder(CCANDevice* poDevice) : m_poDevice(poDevice) {}

int32_t CCANopenTelegramBuilder::Send(uint16_t nBase, uint8_t nNode)
{
    const int32_t nIdentifier = static_cast<int32_t>(nBase) + nNode;
    const int32_t nFlags = m_bRemote ? CCANFrame::FLAG_REMOTE : 0;
    return m_poDevice->SendTelegram(nIdentifier, m_aData, m_nLength, nFlags);
}

int32_t CCANopenTelegramBuilder::SendNMT(uint8_t nCommand, uint8_t nNode)
{
    m_aData[0] = nCommand;
    m_aData[1] = nNode;
    m_nLength = 2;
    return Send(CCANopenSendRules::BASE_NMT, 0);
}

int32_t CCANopenTelegramBuilder::SendSYNC()
{
    return Send(CCANopenSendRules::BASE_SYNC, 0);
}

int32_t CCANopenTelegramBuilder::SendTIME(uint32_t)
{
    return Send(CCANopenSendRules::BASE_TIME, 0);
}

int32_t CCANopenTelegramBuilder::SendEmergency(uint32_t)
{
    return Send(CCANopenSendRules::BASE_EMERGENCY, 0);
}

int32_t CCANopenTelegramBuilder::SendData8(uint16_t nBase, uint8_t nNode, const uint8_t* pData)
{
    if (pData != nullptr)
    {
        std::memcpy(m_aData, pData, DATA_SIZE);
    }
    else
    {
        std::memset(m_aData, 0, DATA_SIZE);
    }
    m_nLength = DATA_SIZE;
    return Send(nBase, nNode);
}

int32_t CCANopenTelegramBuilder::SendSDO(uint16_t nBase, uint8_t nCommand, uint8_t nNode, uint16_t nIndex,
                                         uint8_t nSubindex, const uint8_t* pData)
{
    m_aData[0] = nCommand;
    m_aData[1] = static_cast<uint8_t>(nIndex & 0xFF);
    m_aData[2] = static_cast<uint8_t>(nIndex >> 8);
    m_aData[3] = nSubindex;
    if (pData != nullptr)
    {
        std::memcpy(m_aData + 4, pData, 4);
    }
    else
    {
        std::memset(m_aData + 4, 0, 4);
    }
    m_nLength = DATA_SIZE;
    return Send(nBase, nNode);
}

int32_t CCANopenTelegramBuilder::SendNodeGuard(uint32_t, uint8_t nNode)
{
    return Send(CCANopenSendRules::BASE_NMT_ERROR_CONTROL, nNode);
}
