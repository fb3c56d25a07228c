// Stand-in gateway: common-command state and handlers.
#include "corvexsimdevice.h"

#include "corvexsimrequestlog.h"
#include "gatewaytelegram.h"
#include "wirebytes.h"

// Fixed layout: two 32-bit versions written by WireBytes::AppendU32, then the serial and MAC raw
// at their array sizes, then one byte each for the device ID and the derivate ID.
void CCorvexSimDeviceInfo::Encode(std::string& strOut) const
{
    WireBytes::AppendU32(strOut, m_nSWVersion);
    WireBytes::AppendU32(strOut, m_nHWVersion);
    strOut.append(reinterpret_cast<const char*>(m_acSerial), sizeof(m_acSerial));
    strOut.append(reinterpret_cast<const char*>(m_acMAC), sizeof(m_acMAC));
    strOut.push_back(static_cast<char>(m_nDeviceID));
    strOut.push_back(static_cast<char>(m_nSWDerivateID));
}

CCorvexSimDevice::CCorvexSimDevice(int32_t nDeviceType) : m_nDeviceType(nDeviceType)
{
    // The device ID starts as the low byte of the device type until SetDeviceInfo replaces it.
    m_oInfo.m_nDeviceID = static_cast<uint8_t>(nDeviceType & 0xFF);
}

uint16_t CCorvexSimDevice::CommandWord(int32_t nDeviceType, uint8_t nBase)
{
    // The low 7 bits of the device type go in the high byte and the base in the low byte. For
    // example, type 2 with base 0x60 gives 0x260. A type of 0x82 folds onto the same words as 2.
    return static_cast<uint16_t>(((nDeviceType & 0x7F) << 8) | nBase);
}

uint16_t CCorvexSimDevice::GetCommandWord(uint8_t nBase) const
{
    return CommandWord(m_nDeviceType, nBase);
}

// Each lambda captures this, so the registry entries must not be called after this device is
// destroyed.
void CCorvexSimDevice::InstallHandlers(CCorvexSimHandlerRegistry& oRegistry)
{
    using FMember = void (CCorvexSimDevice::*)(const CCorvexSimRequest&, CCorvexSimReply&);
    const struct
    {
        uint8_t nBase;
        FMember fnMember;
    } kTable[] = {
        {BASE_OPEN, &CCorvexSimDevice::OnOpen},
        {BASE_CLOSE, &CCorvexSimDevice::OnClose},
        {BASE_RESTART, &CCorvexSimDevice::OnRestart},
        {BASE_INFO, &CCorvexSimDevice::OnInfo},
        {BASE_STATUS, &CCorvexSimDevice::OnStatus},
        {BASE_READ_DIGITAL, &CCorvexSimDevice::OnReadDigital},
        {BASE_WRITE_DIGITAL, &CCorvexSimDevice::OnWriteDigital},
    };
    for (const auto& oEntry : kTable)
    {
        // The member pointer is copied into the capture because kTable ends with this function.
        const FMember fnMember = oEntry.fnMember;
        oRegistry.Set(GetCommandWord(oEntry.nBase),
                      [this, fnMember](const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
                      { (this->*fnMember)(oRequest, oReply); });
    }
}

void CCorvexSimDevice::SetDeviceInfo(const CCorvexSimDeviceInfo& oInfo)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_oInfo = oInfo;
}

CCorvexSimDeviceInfo CCorvexSimDevice::GetDeviceInfo() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oInfo;
}

// The text is cut so that the text plus the return byte fits in one payload. Shorter text is kept
// whole by substr.
void CCorvexSimDevice::SetStatusText(const std::string& strText)
{
    // One byte of the payload is the return byte.
    const size_t nMax = CGatewayTelegram::MAX_PAYLOAD_SIZE - 1;
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_strStatus = strText.substr(0, nMax);
}

std::string CCorvexSimDevice::GetStatusText() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_strStatus;
}

void CCorvexSimDevice::SetDigitalInputs(uint32_t nBits)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_nInputs = nBits;
}

uint32_t CCorvexSimDevice::GetDigitalInputs() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nInputs;
}

void CCorvexSimDevice::SetDigitalOutputs(uint32_t nBits)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_nOutputs = nBits;
}

uint32_t CCorvexSimDevice::GetDigitalOutputs() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nOutputs;
}

uint32_t CCorvexSimDevice::GetOpenCount() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nOpens;
}

uint32_t CCorvexSimDevice::GetCloseCount() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nCloses;
}

uint32_t CCorvexSimDevice::GetRestartCount() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nRestarts;
}

void CCorvexSimDevice::SetOpenRefused(bool bRefused)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_bOpenRefused = bRefused;
}

bool CCorvexSimDevice::IsOpenRefused() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_bOpenRefused;
}

// A refused open sets the return byte and is not counted in m_nOpens.
void CCorvexSimDevice::OnOpen(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    if (m_bOpenRefused)
    {
        oReply.m_nReturn = RETURN_OPEN_REFUSED;
        return;
    }
    ++m_nOpens;
}

void CCorvexSimDevice::OnClose(const CCorvexSimRequest&, CCorvexSimReply&)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    ++m_nCloses;
}

void CCorvexSimDevice::OnRestart(const CCorvexSimRequest&, CCorvexSimReply&)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    ++m_nRestarts;
}

void CCorvexSimDevice::OnInfo(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // Appends under the lock, so a concurrent SetDeviceInfo cannot be seen half-done.
    m_oInfo.Encode(oReply.m_strData);
}

void CCorvexSimDevice::OnStatus(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    oReply.m_strData = m_strStatus;
}

void CCorvexSimDevice::OnReadDigital(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // Eight bytes: inputs first, then outputs.
    WireBytes::AppendU32(oReply.m_strData, m_nInputs);
    WireBytes::AppendU32(oReply.m_strData, m_nOutputs);
}

void CCorvexSimDevice::OnWriteDigital(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    const std::string& strPayload = oRequest.m_strPayload;
    // Bytes past the first four are ignored.
    if (strPayload.size() < 4)
    {
        // Too short to carry the output bits: refused, outputs unchanged.
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    uint32_t nBits = 0;
    // Little-endian: payload bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 4; ++i)
    {
        nBits |= static_cast<uint32_t>(static_cast<uint8_t>(strPayload[static_cast<size_t>(i)])) << (8 * i);
    }
    // The bits are decoded before taking the lock, so the lock only covers the store.
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_nOutputs = nBits;
}
