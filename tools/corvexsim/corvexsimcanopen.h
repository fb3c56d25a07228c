// Stand-in gateway: the CANopen master of a CAN gateway port. Answers the
// CANopen commands from state it keeps (mode, SYNC period, what was sent, a
// small object dictionary for the SDO transfers) and sends SYNC, EMCY, PDO
// and GUARD indications on demand.
//
// Notes:
// - While the CANopen mode is 0 every CANopen command but the mode's own
//   two is answered 0xFE ("CANOpen mode not switched on"); a request too
//   short for its command is answered 0xFF. Both are checked by the handler
//   table (corvexsimmemberhandlers.h) before a handler runs.
// - What clients can make it keep is bounded: the object dictionary takes
//   downloads up to MAX_DICTIONARY_BYTES in all (then 0xFF), the kept NMT,
//   TIME and PDO requests are the newest 10000 of each, with at most 64
//   PDO data bytes each.
// - The object dictionary: entries set for one node, else entries common to
//   every node (device type, device name, identity), else the object does
//   not exist (0xFD). A node marked absent does not answer (0xFC).
// - SDO type bytes are those of CANopen: an expedited upload of n bytes
//   answers 0x43 | (4 - n) << 2, a larger object 0x41 with its first four
//   bytes, a block upload 0xC1, a download 0x60.
// - Owned by CCorvexSimCAN, whose destructor stops the sim before this
//   object's handlers go.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corvexsim.h"
#include "corvexsimmemberhandlers.h"
#include "ludtrace.h"

// One NMT, TIME or PDO request as the gateway took it.
class CCorvexSimCANopenSent
{
public:
    uint8_t m_nNode = 0;
    // NMT type or PDO type.
    uint8_t m_nType = 0;
    uint16_t m_nDay = 0;
    uint32_t m_nMs = 0;
    std::string m_strData;
};

class CCorvexSimCANopen
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CCorvexSimCANopen") {}
        ~CClassTrace() override = default;
    };

    enum ECommandWord : uint16_t
    {
        SET_CONFIG = 0x260,
        GET_CONFIG = 0x261,
        SYNC_MODE = 0x262,
        NMT = 0x263,
        SYNC = 0x264,
        TIME = 0x265,
        EMCY = 0x266,
        PDO = 0x267,
        SDO_READ = 0x268,
        SDO_WRITE = 0x269,
        SDO_READ_BLOCK = 0x26A,
        SDO_WRITE_BLOCK = 0x26B,
        GUARD = 0x26C,
    };

    // Return bytes of the CANopen master.
    static constexpr uint8_t RETURN_BLOCK_TIMEOUT = 0xFC;
    static constexpr uint8_t RETURN_NACK = 0xFD;
    static constexpr uint8_t RETURN_MODE_OFF = 0xFE;
    // SDO type bytes of the replies.
    static constexpr uint8_t SDO_UPLOAD_SEGMENTED = 0x41;
    static constexpr uint8_t SDO_UPLOAD_BLOCK = 0xC1;
    static constexpr uint8_t SDO_DOWNLOAD = 0x60;
    // Most value bytes the object dictionary takes from clients in all.
    static constexpr size_t MAX_DICTIONARY_BYTES = 1u << 20;

    explicit CCorvexSimCANopen(CCorvexSim& oSim);
    CCorvexSimCANopen(const CCorvexSimCANopen&) = delete;
    CCorvexSimCANopen& operator=(const CCorvexSimCANopen&) = delete;
    ~CCorvexSimCANopen();

    // Enters the handlers; the owner calls it once.
    void InstallHandlers();
    void RemoveHandlers();

    uint8_t GetMode() const;
    void SetMode(uint8_t nMode);
    uint16_t GetSYNCPeriod() const;
    uint32_t GetSYNCCount() const;
    std::vector<CCorvexSimCANopenSent> GetNMTs() const;
    std::vector<CCorvexSimCANopenSent> GetTIMEs() const;
    std::vector<CCorvexSimCANopenSent> GetPDOs() const;

    // An object of one node; an empty value removes it.
    void SetObject(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, const std::string& strValue);
    // False when the node has no such object (common entries included).
    bool GetObject(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, std::string& strValue) const;
    void SetNodeAbsent(uint8_t nNode, bool bAbsent);

    // Indications, to one connection or CCorvexSim::ALL_CONNECTIONS; the
    // result is the number of connections they were queued on.
    size_t SendSYNCIndication(uint8_t nReturnCode, uint32_t nConnection = CCorvexSim::ALL_CONNECTIONS);
    size_t SendEMCYIndication(uint8_t nNode, uint16_t nErrorCode, uint8_t nErrorRegister,
                              const uint8_t acDescription[5], uint32_t nConnection = CCorvexSim::ALL_CONNECTIONS);
    // The length byte is the data's size (at most 255 bytes are sent).
    size_t SendPDOIndication(uint8_t nNode, uint8_t nPDOType, const std::string& strData,
                             uint32_t nConnection = CCorvexSim::ALL_CONNECTIONS);
    size_t SendGUARDIndication(uint8_t nNode, uint8_t nStatus, uint32_t nConnection = CCorvexSim::ALL_CONNECTIONS);

private:
    using CHandler = CCorvexSimMemberHandler<CCorvexSimCANopen>;

    static const std::vector<CHandler>& Handlers();
    static uint32_t Key(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex);
    // Stores (an empty value removes) unless the dictionary would then hold
    // more than nBudget value bytes.
    bool PutObject(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, const std::string& strValue, size_t nBudget);
    // False (and 0xFE in the reply) while the mode is off.
    bool CheckMode(CCorvexSimReply& oReply) const;
    // An absent node answers nothing: the master reports a block time-out.
    bool IsAbsent(uint8_t nNode, CCorvexSimReply& oReply) const;
    // The object, or the reply's failure byte: 0xFC for an absent node, 0xFD
    // for an object that does not exist.
    bool LookUp(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, std::string& strValue,
                CCorvexSimReply& oReply) const;
    // LookUp of the object a read request names (node, index, subindex at 0, 1, 3).
    bool LookUpRequested(const std::string& strPayload, std::string& strValue, CCorvexSimReply& oReply) const;
    // A download to a node: stored and answered with nEcho, or refused.
    void Download(uint8_t nNode, uint16_t nIndex, uint8_t nSubindex, const std::string& strValue, uint32_t nEcho,
                  CCorvexSimReply& oReply);

    void OnSetConfig(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnGetConfig(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSYNCMode(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnNMT(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSYNC(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnTIME(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnPDO(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSDORead(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSDOWrite(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSDOReadBlock(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);
    void OnSDOWriteBlock(const CCorvexSimRequest& oRequest, CCorvexSimReply& oReply);

    CClassTrace m_oTrace;
    CCorvexSim& m_roSim;
    mutable std::mutex m_oMutex;
    uint8_t m_nMode = 0;
    uint16_t m_nSYNCPeriod = 0;
    uint32_t m_nSYNCCount = 0;
    std::vector<CCorvexSimCANopenSent> m_oNMTs;
    std::vector<CCorvexSimCANopenSent> m_oTIMEs;
    std::vector<CCorvexSimCANopenSent> m_oPDOs;
    // Key(node, index, subindex) -> value; node 0 holds the common entries.
    std::map<uint32_t, std::string> m_oObjects;
    size_t m_nObjectBytes = 0;
    std::set<uint8_t> m_oAbsentNodes;
};
