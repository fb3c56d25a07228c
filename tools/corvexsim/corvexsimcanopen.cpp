// Stand-in gateway: CANopen master state, its command handlers, the object
// dictionary and the CANopen indications.
#include "corvexsimcanopen.h"

#include <algorithm>

#include "corvexsimdevice.h"
#include "corvexsimrequestlog.h"
#include "wirebytes.h"

namespace
{
constexpr uint8_t RETURN_FAILED = CCorvexSimDevice::RETURN_FAILED;
// Requests of one kind kept for inspection.
constexpr size_t KEPT_REQUESTS = 10000;

void Keep(std::vector<CCorvexSimCANopenSent>& oList, const CCorvexSimCANopenSent& oEntry)
{
    if (oList.size() >= KEPT_REQUESTS)
    {
        oList.erase(oList.begin());
    }
    oList.push_back(oEntry);
}

// Byte count of an expedited download type (0x23, 0x27, 0x2B, 0x2F: 4..1
// bytes); any other type writes all four.
size_t DownloadSize(uint8_t nType)
{
    if ((nType & 0x03) == 0x03)
    {
        return 4 - ((nType >> 2) & 0x03);
    }
    return 4;
}
}  // namespace

CCorvexSimCANopen::CCorvexSimCANopen(CCorvexSim& oSim) : m_roSim(oSim)
{
    // Entries every node has: device type, device name, identity (vendor,
    // product, revision, serial).
    const std::string strName = "Corvex Sim Node";
    SetObject(0, 0x1000, 0, std::string("\x91\x01\x00\x00", 4));
    SetObject(0, 0x1008, 0, strName);
    SetObject(0, 0x1018, 0, std::string("\x04", 1));
    SetObject(0, 0x1018, 1, std::string("\x78\x56\x34\x12", 4));
    SetObject(0, 0x1018, 2, std::string("\x02\x00\x00\x00", 4));
    SetObject(0, 0x1018, 3, std::string("\x01\x00\x01\x00", 4));
    SetObject(0, 0x1018, 4, std::string("\x2A\x00\x00\x00", 4));
}

CCorvexSimCANopen::~CCorvexSimCANopen()
{
    RemoveHandlers();
}

uint32_t CCorvexSimCANopen::Key(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex)
{
    return (uint32_t(nNode) << 24) | (uint32_t(nIndex) << 8) | nSubindex;
}

void CCorvexSimCANopen::InstallHandlers()
{
    using FMember = void (CCorvexSimCANopen::*)(const CCorvexSimRequest&, CCorvexSimReply&);
    const struct
    {
        uint16_t nWord;
        FMember fnMember;
    } kTable[] = {
        {SET_CONFIG, &CCorvexSimCANopen::OnSetConfig},   {GET_CONFIG, &CCorvexSimCANopen::OnGetConfig},
        {SYNC_MODE, &CCorvexSimCANopen::OnSYNCMode},     {NMT, &CCorvexSimCANopen::OnNMT},
        {SYNC, &CCorvexSimCANopen::OnSYNC},              {TIME, &CCorvexSimCANopen::OnTIME},
        {PDO, &CCorvexSimCANopen::OnPDO},                {SDO_READ, &CCorvexSimCANopen::OnSDORead},
        {SDO_WRITE, &CCorvexSimCANopen::OnSDOWrite},     {SDO_READ_BLOCK, &CCorvexSimCANopen::OnSDOReadBlock},
        {SDO_WRITE_BLOCK, &CCorvexSimCANopen::OnSDOWriteBlock},
    };
    for (const auto& oEntry : kTable)
    {
        const FMember fnMember = oEntry.fnMember;
        m_roSim.SetHandler(oEntry.nWord,
                           [this, fnMember](const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
                           { (this->*fnMember)(oRequest, oReply); });
    }
}

void CCorvexSimCANopen::RemoveHandlers()
{
    for (const uint16_t nWord : {SET_CONFIG, GET_CONFIG, SYNC_MODE, NMT, SYNC, TIME, PDO, SDO_READ, SDO_WRITE,
                                 SDO_READ_BLOCK, SDO_WRITE_BLOCK})
    {
        m_roSim.RemoveHandler(nWord);
    }
}

// ---------------------------------------------------------------------------
// State

uint8_t CCorvexSimCANopen::GetMode() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nMode;
}

void CCorvexSimCANopen::SetMode(uint8_t nMode)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_nMode = nMode;
}

uint16_t CCorvexSimCANopen::GetSYNCPeriod() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nSYNCPeriod;
}

uint32_t CCorvexSimCANopen::GetSYNCCount() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_nSYNCCount;
}

std::vector<CCorvexSimCANopenSent> CCorvexSimCANopen::GetNMTs() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oNMTs;
}

std::vector<CCorvexSimCANopenSent> CCorvexSimCANopen::GetTIMEs() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oTIMEs;
}

std::vector<CCorvexSimCANopenSent> CCorvexSimCANopen::GetPDOs() const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    return m_oPDOs;
}

void CCorvexSimCANopen::SetObject(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, const std::string& strValue)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    if (strValue.empty())
    {
        m_oObjects.erase(Key(nNode, nIndex, nSubindex));
    }
    else
    {
        m_oObjects[Key(nNode, nIndex, nSubindex)] = strValue;
    }
}

bool CCorvexSimCANopen::GetObject(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, std::string& strValue) const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    for (const uint8_t nOwner : {nNode, uint8_t(0)})
    {
        const auto it = m_oObjects.find(Key(nOwner, nIndex, nSubindex));
        if (it != m_oObjects.end())
        {
            strValue = it->second;
            return true;
        }
    }
    return false;
}

void CCorvexSimCANopen::SetNodeAbsent(uint8_t nNode, bool bAbsent)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    if (bAbsent)
    {
        m_oAbsentNodes.insert(nNode);
    }
    else
    {
        m_oAbsentNodes.erase(nNode);
    }
}

bool CCorvexSimCANopen::CheckMode(CCorvexSimReply& oReply) const
{
    if (GetMode() == 0)
    {
        oReply.m_nReturn = RETURN_MODE_OFF;
        return false;
    }
    return true;
}

bool CCorvexSimCANopen::IsAbsent(uint8_t nNode, CCorvexSimReply& oReply) const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    if (m_oAbsentNodes.count(nNode) == 0)
    {
        return false;
    }
    oReply.m_nReturn = RETURN_BLOCK_TIMEOUT;
    return true;
}

bool CCorvexSimCANopen::LookUp(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, std::string& strValue,
                               CCorvexSimReply& oReply) const
{
    if (IsAbsent(nNode, oReply))
    {
        return false;
    }
    if (!GetObject(nNode, nIndex, nSubindex, strValue))
    {
        oReply.m_nReturn = RETURN_NACK;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Indications

size_t CCorvexSimCANopen::SendSYNCIndication(uint8_t nReturnCode, uint32_t nConnection)
{
    return m_roSim.SendIndication(nConnection, SYNC, &nReturnCode, 1);
}

size_t CCorvexSimCANopen::SendEMCYIndication(uint8_t nNode, uint16_t nErrorCode, uint8_t nErrorRegister,
                                             const uint8_t acDescription[5], uint32_t nConnection)
{
    std::string strPayload(1, static_cast<char>(nNode));
    WireBytes::AppendU16(strPayload, nErrorCode);
    strPayload.push_back(static_cast<char>(nErrorRegister));
    strPayload.append(reinterpret_cast<const char*>(acDescription), 5);
    return m_roSim.SendIndication(nConnection, EMCY, strPayload.data(), strPayload.size());
}

size_t CCorvexSimCANopen::SendPDOIndication(uint8_t nNode, uint8_t nPDOType, const std::string& strData,
                                            uint32_t nConnection)
{
    const size_t nLength = std::min<size_t>(strData.size(), 255);
    std::string strPayload;
    strPayload.push_back(static_cast<char>(nNode));
    strPayload.push_back(static_cast<char>(nPDOType));
    strPayload.push_back(static_cast<char>(nLength));
    strPayload.append(strData, 0, nLength);
    return m_roSim.SendIndication(nConnection, PDO, strPayload.data(), strPayload.size());
}

size_t CCorvexSimCANopen::SendGUARDIndication(uint8_t nNode, uint8_t nStatus, uint32_t nConnection)
{
    const uint8_t aPayload[2] = {nNode, nStatus};
    return m_roSim.SendIndication(nConnection, GUARD, aPayload, sizeof(aPayload));
}

// ---------------------------------------------------------------------------
// Handlers

void CCorvexSimCANopen::OnSetConfig(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (oRequest.m_strPayload.empty())
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    SetMode(WireBytes::GetU8(oRequest.m_strPayload, 0));
}

void CCorvexSimCANopen::OnGetConfig(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    oReply.m_strData.push_back(static_cast<char>(GetMode()));
}

void CCorvexSimCANopen::OnSYNCMode(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    if (oRequest.m_strPayload.size() < 2)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_nSYNCPeriod = WireBytes::GetU16(oRequest.m_strPayload, 0);
}

void CCorvexSimCANopen::OnNMT(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    if (oRequest.m_strPayload.size() < 2)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    CCorvexSimCANopenSent oSent;
    oSent.m_nNode = WireBytes::GetU8(oRequest.m_strPayload, 0);
    oSent.m_nType = WireBytes::GetU8(oRequest.m_strPayload, 1);
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    Keep(m_oNMTs, oSent);
}

void CCorvexSimCANopen::OnSYNC(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    ++m_nSYNCCount;
}

void CCorvexSimCANopen::OnTIME(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    if (oRequest.m_strPayload.size() < 6)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    CCorvexSimCANopenSent oSent;
    oSent.m_nDay = WireBytes::GetU16(oRequest.m_strPayload, 0);
    oSent.m_nMs = WireBytes::GetU32(oRequest.m_strPayload, 2);
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    Keep(m_oTIMEs, oSent);
}

void CCorvexSimCANopen::OnPDO(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    if (oRequest.m_strPayload.size() < 2)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    CCorvexSimCANopenSent oSent;
    oSent.m_nNode = WireBytes::GetU8(oRequest.m_strPayload, 0);
    oSent.m_nType = WireBytes::GetU8(oRequest.m_strPayload, 1);
    oSent.m_strData = oRequest.m_strPayload.substr(2);
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    Keep(m_oPDOs, oSent);
}

void CCorvexSimCANopen::OnSDORead(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    const std::string& strPayload = oRequest.m_strPayload;
    if (strPayload.size() < 6)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    std::string strValue;
    if (!LookUp(WireBytes::GetU8(strPayload, 0), WireBytes::GetU16(strPayload, 1), WireBytes::GetU8(strPayload, 3), strValue, oReply))
    {
        return;
    }
    if (strValue.size() <= 4)
    {
        oReply.m_strData.push_back(static_cast<char>(0x43 | ((4 - strValue.size()) << 2)));
        oReply.m_strData += strValue;
    }
    else
    {
        oReply.m_strData.push_back(static_cast<char>(SDO_UPLOAD_SEGMENTED));
        oReply.m_strData.append(strValue, 0, 4);
    }
}

void CCorvexSimCANopen::OnSDOWrite(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    const std::string& strPayload = oRequest.m_strPayload;
    if (strPayload.size() < 11)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    const uint8_t nNode = WireBytes::GetU8(strPayload, 0);
    if (IsAbsent(nNode, oReply))
    {
        return;
    }
    const std::string strValue = strPayload.substr(7, DownloadSize(WireBytes::GetU8(strPayload, 1)));
    SetObject(nNode, WireBytes::GetU16(strPayload, 2), WireBytes::GetU8(strPayload, 4), strValue);
    oReply.m_strData.push_back(static_cast<char>(SDO_DOWNLOAD));
    WireBytes::AppendU32(oReply.m_strData, WireBytes::GetU32(strPayload, 7));
}

void CCorvexSimCANopen::OnSDOReadBlock(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    const std::string& strPayload = oRequest.m_strPayload;
    if (strPayload.size() < 6)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    std::string strValue;
    if (!LookUp(WireBytes::GetU8(strPayload, 0), WireBytes::GetU16(strPayload, 1), WireBytes::GetU8(strPayload, 3), strValue, oReply))
    {
        return;
    }
    oReply.m_strData.push_back(static_cast<char>(SDO_UPLOAD_BLOCK));
    oReply.m_strData += strValue;
}

void CCorvexSimCANopen::OnSDOWriteBlock(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    if (!CheckMode(oReply))
    {
        return;
    }
    const std::string& strPayload = oRequest.m_strPayload;
    if (strPayload.size() < 7)
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    const uint8_t nNode = WireBytes::GetU8(strPayload, 0);
    if (IsAbsent(nNode, oReply))
    {
        return;
    }
    const std::string strValue = strPayload.substr(6);
    SetObject(nNode, WireBytes::GetU16(strPayload, 1), WireBytes::GetU8(strPayload, 3), strValue);
    oReply.m_strData.push_back(static_cast<char>(SDO_DOWNLOAD));
    WireBytes::AppendU32(oReply.m_strData, static_cast<uint32_t>(strValue.size()));
}
