// Rules of the CANopen send dialog without a widget: the items of its three
// lists (text and value), which builder service a message kind uses, which
// of the dialog's fields a kind shows and enables, and the ranges of the
// node, Index and Subindex a kind sends.
//
// Notes: a node, Index or Subindex beyond its range is refused, never cut:
// cut, it would address another node or object (node 0x102 becomes node 2,
// Index 0x11018 becomes 0x1018), and a node above 0x7F moves the identifier
// into the next kind's (T-PDO1 of node 0x80 is R-PDO1's 0x200). Dynamic SDO
// identifiers end at 0x6FF, below NMT error control's 0x700.
#pragma once

#include <cstddef>
#include <cstdint>

class CCANopenSendRules
{
public:
    // One list item: its text (translated where it is shown) and its value.
    struct SItem
    {
        const char* m_pszText;
        uint32_t m_nValue;
    };

    // Identifier bases of the message kinds (the values of "Message type").
    enum EBase : uint32_t
    {
        BASE_NMT = 0x000,
        BASE_SYNC = 0x080,
        BASE_EMERGENCY = 0x081,
        BASE_TIME = 0x100,
        BASE_TPDO1 = 0x180,
        BASE_RPDO1 = 0x200,
        BASE_TPDO2 = 0x280,
        BASE_RPDO2 = 0x300,
        BASE_TPDO3 = 0x380,
        BASE_RPDO3 = 0x400,
        BASE_TPDO4 = 0x480,
        BASE_RPDO4 = 0x500,
        BASE_SDO_SERVER = 0x580,
        BASE_SDO_CLIENT = 0x600,
        BASE_DYNAMIC_SDO = 0x6E0,
        BASE_NMT_ERROR_CONTROL = 0x700,
    };

    // SDO command bytes (the values of "SDO type").
    enum ESDOCommand : uint32_t
    {
        SDO_WRITE_4 = 0x23,
        SDO_WRITE_3 = 0x27,
        SDO_WRITE_2 = 0x2B,
        SDO_WRITE_1 = 0x2F,
        SDO_READ = 0x40,
    };

    // The builder operation that sends a kind.
    enum EService
    {
        SERVICE_NONE,
        SERVICE_NMT,
        SERVICE_SYNC,
        SERVICE_TIME,
        SERVICE_EMERGENCY,
        SERVICE_DATA8,
        SERVICE_SDO,
        SERVICE_NODEGUARD,
    };

    // The fields a kind shows and the data fields it enables (first to
    // last, inclusive; none when first is -1).
    struct SFields
    {
        bool m_bNMTType = false;
        bool m_bSDO = false;
        int32_t m_nFirstData = -1;
        int32_t m_nLastData = -1;

        bool operator==(const SFields& o) const
        {
            return m_bNMTType == o.m_bNMTType && m_bSDO == o.m_bSDO && m_nFirstData == o.m_nFirstData &&
                   m_nLastData == o.m_nLastData;
        }
    };

    static constexpr size_t MESSAGE_TYPE_COUNT = 16;
    static constexpr size_t NMT_TYPE_COUNT = 5;
    static constexpr size_t SDO_TYPE_COUNT = 5;
    static const SItem MESSAGE_TYPES[MESSAGE_TYPE_COUNT];
    static const SItem NMT_TYPES[NMT_TYPE_COUNT];
    static const SItem SDO_TYPES[SDO_TYPE_COUNT];

    static constexpr uint32_t NODE_MAX = 0x7F;
    static constexpr uint32_t DYNAMIC_SDO_NODE_MAX = BASE_NMT_ERROR_CONTROL - 1 - BASE_DYNAMIC_SDO;
    static constexpr uint32_t INDEX_MAX = 0xFFFF;
    static constexpr uint32_t SUBINDEX_MAX = 0xFF;

    static constexpr int32_t DEFAULT_NODE = 2;
    static constexpr uint32_t DEFAULT_INDEX = 0x1000;
    static constexpr uint32_t DEFAULT_SUBINDEX = 0;

    static EService ServiceFor(uint32_t nBase);
    static bool IsPDO(uint32_t nBase);
    static SFields FieldsFor(uint32_t nBase, uint32_t nSDOCommand);
    // Null when the node, Index and Subindex that the kind sends (the node
    // for NMT, PDOs, SDOs and node guarding; Index and Subindex for SDOs) lie
    // in their ranges; else why the telegram is not sent, a text to translate
    // that names the range of the first value beyond it. Values the kind does
    // not send are not looked at.
    static const char* AddressRefusal(uint32_t nBase, uint32_t nNode, uint32_t nIndex, uint32_t nSubindex);
};
