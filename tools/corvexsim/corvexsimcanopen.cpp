// Stand-in gateway: CANopen master state, its command handlers, the object
// dictionary and the CANopen indications.
#include "corvexsimcanopen.h"

#include <algorithm>

#include "corvexsimdevice.h"
#include "corvexsimmemberhandlers.h"
#include "corvexsimrequestlog.h"
#include "wirebytes.h"

namespace
{
constexpr uint8_t RETURN_FAILED = CCorvexSimDevice::RETURN_FAILED;
// Requests of one kind kept for inspection, and the PDO data bytes kept of each.
constexpr size_t KEPT_REQUESTS = 10000;
constexpr size_t KEPT_PDO_DATA = 64;

// Drops the oldest entry once the list is full, so it never holds more than KEPT_REQUESTS entries
// and the newest is always last.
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
    // Only types with both low bits set give a size, taken from bits 2 and 3 as the count of
    // unused bytes: 0x23 gives 4 - 0 = 4, 0x2B gives 4 - 2 = 2, 0x2F gives 4 - 3 = 1.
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
    // Values are raw byte strings kept under node 0, which GetObject falls back to for every node,
    // so any node answers these unless it has its own entry.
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
    // Uses the same table as InstallHandlers, so exactly the commands entered into the sim are
    // taken out again.
    RemoveHandlers();
}

// Packs the node into bits 24 to 31, the index into bits 8 to 23 and the subindex into bits 0 to
// 7, so each triple gets its own key: node 5, index 0x1018, subindex 2 gives 0x05101802.
uint32_t CCorvexSimCANopen::Key(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex)
{
    return (uint32_t(nNode) << 24) | (uint32_t(nIndex) << 8) | nSubindex;
}

const std::vector<CCorvexSimCANopen::CHandler>& CCorvexSimCANopen::Handlers()
{
    // Every command but the mode's own two needs the CANopen mode.
    const CHandler::FGuard fnMode = &CCorvexSimCANopen::CheckMode;
    // Built once on first use and shared by all instances; the number after each command is the
    // least payload length the request needs, matching the furthest byte its handler reads
    // (OnSDOWrite reads a 32-bit value at offset 7, hence 11).
    static const std::vector<CHandler> s_oHandlers = {
        {SET_CONFIG, 1, &CCorvexSimCANopen::OnSetConfig},
        {GET_CONFIG, 0, &CCorvexSimCANopen::OnGetConfig},
        {SYNC_MODE, 2, &CCorvexSimCANopen::OnSYNCMode, fnMode},
        {NMT, 2, &CCorvexSimCANopen::OnNMT, fnMode},
        {SYNC, 0, &CCorvexSimCANopen::OnSYNC, fnMode},
        {TIME, 6, &CCorvexSimCANopen::OnTIME, fnMode},
        {PDO, 2, &CCorvexSimCANopen::OnPDO, fnMode},
        {SDO_READ, 6, &CCorvexSimCANopen::OnSDORead, fnMode},
        {SDO_WRITE, 11, &CCorvexSimCANopen::OnSDOWrite, fnMode},
        {SDO_READ_BLOCK, 6, &CCorvexSimCANopen::OnSDOReadBlock, fnMode},
        {SDO_WRITE_BLOCK, 7, &CCorvexSimCANopen::OnSDOWriteBlock, fnMode},
    };
    return s_oHandlers;
}

void CCorvexSimCANopen::InstallHandlers()
{
    InstallMemberHandlers(m_roSim, *this, Handlers());
}

void CCorvexSimCANopen::RemoveHandlers()
{
    RemoveMemberHandlers(m_roSim, Handlers());
}

// ---------------------------------------------------------------------------
// State

uint8_t CCorvexSimCANopen::GetMode() const
{
    // The state getters and setters each take m_oMutex themselves, and it is not recursive, so
    // they must not be called with it already held.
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
    PutObject(nNode, nIndex, nSubindex, strValue, SIZE_MAX);
}

bool CCorvexSimCANopen::PutObject(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, const std::string& strValue,
                                  size_t nBudget)
{
    // m_nObjectBytes is the sum of all stored value sizes; the budget is checked only when a value
    // grows, so shrinking or deleting always succeeds even above the budget. Example: total 100,
    // old value 4 bytes, new 10, budget 105 gives 106 and is refused, leaving the dictionary
    // unchanged.
    const uint32_t nKey = Key(nNode, nIndex, nSubindex);
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    const auto it = m_oObjects.find(nKey);
    const size_t nOld = it != m_oObjects.end() ? it->second.size() : 0;
    if (strValue.size() > nOld && m_nObjectBytes - nOld + strValue.size() > nBudget)
    {
        return false;
    }
    m_nObjectBytes = m_nObjectBytes - nOld + strValue.size();
    // An empty value deletes the entry instead of storing it, so stored values are never empty.
    if (strValue.empty())
    {
        if (it != m_oObjects.end())
        {
            m_oObjects.erase(it);
        }
    }
    else
    {
        m_oObjects[nKey] = strValue;
    }
    return true;
}

bool CCorvexSimCANopen::GetObject(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, std::string& strValue) const
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // Looks at the node's own entry first and then at node 0, so a node-specific value hides the
    // shared one.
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

// Serves as the guard of the mode-dependent handlers: while the mode is 0 it sets RETURN_MODE_OFF
// and returns false, and the handler does not run. It reads the mode through GetMode, which takes
// the lock.
bool CCorvexSimCANopen::CheckMode(CCorvexSimReply& oReply) const
{
    if (GetMode() == 0)
    {
        oReply.m_nReturn = RETURN_MODE_OFF;
        return false;
    }
    return true;
}

// Returns true and sets RETURN_BLOCK_TIMEOUT for a node marked by SetNodeAbsent, so callers only
// stop and leave the reply as set.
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
    // Checks absence first, so an absent node answers with the timeout even if it has dictionary
    // entries; a present node without the entry gets RETURN_NACK. Each step takes the lock on its
    // own.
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

bool CCorvexSimCANopen::LookUpRequested(const std::string& strPayload, std::string& strValue,
                                        CCorvexSimReply& oReply) const
{
    // Request layout shared by SDO_READ and SDO_READ_BLOCK: node at byte 0, index at bytes 1 and
    // 2, subindex at byte 3.
    return LookUp(WireBytes::GetU8(strPayload, 0), WireBytes::GetU16(strPayload, 1), WireBytes::GetU8(strPayload, 3),
                  strValue, oReply);
}

void CCorvexSimCANopen::Download(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, const std::string& strValue,
                                 uint32_t nEcho, CCorvexSimReply& oReply)
{
    if (IsAbsent(nNode, oReply))
    {
        return;
    }
    // Downloads from clients are limited by MAX_DICTIONARY_BYTES, unlike SetObject; a refused
    // write answers RETURN_FAILED and changes nothing. An empty value deletes the entry.
    if (!PutObject(nNode, nIndex, nSubindex, strValue, MAX_DICTIONARY_BYTES))
    {
        oReply.m_nReturn = RETURN_FAILED;
        return;
    }
    // A successful reply is the SDO_DOWNLOAD byte followed by the four bytes of nEcho.
    oReply.m_strData.push_back(static_cast<char>(SDO_DOWNLOAD));
    WireBytes::AppendU32(oReply.m_strData, nEcho);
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
    // Nine payload bytes: node, 16-bit error code, error register and the five description bytes,
    // so acDescription must point at five readable bytes.
    std::string strPayload(1, static_cast<char>(nNode));
    WireBytes::AppendU16(strPayload, nErrorCode);
    strPayload.push_back(static_cast<char>(nErrorRegister));
    strPayload.append(reinterpret_cast<const char*>(acDescription), 5);
    return m_roSim.SendIndication(nConnection, EMCY, strPayload.data(), strPayload.size());
}

size_t CCorvexSimCANopen::SendPDOIndication(uint8_t nNode, uint8_t nPDOType, const std::string& strData,
                                            uint32_t nConnection)
{
    // The length travels in one byte, so data beyond 255 bytes is cut off and the length byte
    // stays true to what follows it.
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

void CCorvexSimCANopen::OnSetConfig(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    // Any nonzero mode lets the guarded handlers run, since CheckMode only tests for 0.
    SetMode(WireBytes::GetU8(oRequest.m_strPayload, 0));
}

void CCorvexSimCANopen::OnGetConfig(const CCorvexSimRequest&, CCorvexSimReply& oReply)
{
    oReply.m_strData.push_back(static_cast<char>(GetMode()));
}

void CCorvexSimCANopen::OnSYNCMode(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    m_nSYNCPeriod = WireBytes::GetU16(oRequest.m_strPayload, 0);
}

void CCorvexSimCANopen::OnNMT(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    // The entry is built before the lock is taken, so only Keep runs under it.
    CCorvexSimCANopenSent oSent;
    oSent.m_nNode = WireBytes::GetU8(oRequest.m_strPayload, 0);
    oSent.m_nType = WireBytes::GetU8(oRequest.m_strPayload, 1);
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    Keep(m_oNMTs, oSent);
}

void CCorvexSimCANopen::OnSYNC(const CCorvexSimRequest&, CCorvexSimReply&)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    // Only counts SYNC requests; no indication is sent here.
    ++m_nSYNCCount;
}

void CCorvexSimCANopen::OnTIME(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    CCorvexSimCANopenSent oSent;
    // Day number at bytes 0 and 1, milliseconds at bytes 2 to 5.
    oSent.m_nDay = WireBytes::GetU16(oRequest.m_strPayload, 0);
    oSent.m_nMs = WireBytes::GetU32(oRequest.m_strPayload, 2);
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    Keep(m_oTIMEs, oSent);
}

void CCorvexSimCANopen::OnPDO(const CCorvexSimRequest& oRequest, CCorvexSimReply&)
{
    CCorvexSimCANopenSent oSent;
    oSent.m_nNode = WireBytes::GetU8(oRequest.m_strPayload, 0);
    oSent.m_nType = WireBytes::GetU8(oRequest.m_strPayload, 1);
    // Keeps the node and type and at most KEPT_PDO_DATA bytes of data; a payload of just the two
    // header bytes keeps empty data.
    oSent.m_strData = oRequest.m_strPayload.substr(2, KEPT_PDO_DATA);
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    Keep(m_oPDOs, oSent);
}

void CCorvexSimCANopen::OnSDORead(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    std::string strValue;
    if (!LookUpRequested(oRequest.m_strPayload, strValue, oReply))
    {
        return;
    }
    // Values of up to four bytes go back whole, with the unused byte count in bits 2 and 3: a
    // 2-byte value gives 0x43 | (2 << 2) = 0x4B.
    if (strValue.size() <= 4)
    {
        oReply.m_strData.push_back(static_cast<char>(0x43 | ((4 - strValue.size()) << 2)));
        oReply.m_strData += strValue;
    }
    else
    {
        // Longer values answer with the segmented marker and only their first four bytes.
        oReply.m_strData.push_back(static_cast<char>(SDO_UPLOAD_SEGMENTED));
        oReply.m_strData.append(strValue, 0, 4);
    }
}

void CCorvexSimCANopen::OnSDOWrite(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    const std::string& strPayload = oRequest.m_strPayload;
    // Layout: node at byte 0, download type at 1, index at 2 and 3, subindex at 4, data at 7; the
    // type picks how many data bytes are stored, while the echo is always all four bytes at offset
    // 7.
    Download(WireBytes::GetU8(strPayload, 0), WireBytes::GetU16(strPayload, 2), WireBytes::GetU8(strPayload, 4),
             strPayload.substr(7, DownloadSize(WireBytes::GetU8(strPayload, 1))), WireBytes::GetU32(strPayload, 7),
             oReply);
}

void CCorvexSimCANopen::OnSDOReadBlock(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    std::string strValue;
    if (!LookUpRequested(oRequest.m_strPayload, strValue, oReply))
    {
        return;
    }
    // Unlike OnSDORead, the whole value follows the marker, whatever its length.
    oReply.m_strData.push_back(static_cast<char>(SDO_UPLOAD_BLOCK));
    oReply.m_strData += strValue;
}

void CCorvexSimCANopen::OnSDOWriteBlock(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply)
{
    const std::string& strPayload = oRequest.m_strPayload;
    // Everything from byte 6 on is the value; the minimum length of 7 means at least one byte, and
    // the echo is the value's byte count instead of its bytes.
    const std::string strValue = strPayload.substr(6);
    Download(WireBytes::GetU8(strPayload, 0), WireBytes::GetU16(strPayload, 1), WireBytes::GetU8(strPayload, 3),
             strValue, static_cast<uint32_t>(strValue.size()), oReply);
}
