// Rules of the CANopen send dialog.
#include "canopensendrules.h"

#include "translation.h"

// The array order is the order of the "Message type" list, and each value is the identifier base
// of that kind. The list order is not the numeric order of the bases, since TIME STAMP comes
// before Emergency.
const CCANopenSendRules::SItem CCANopenSendRules::MESSAGE_TYPES[MESSAGE_TYPE_COUNT] = {
    {TranslateLater("NMT"), BASE_NMT},
    {TranslateLater("SYNC"), BASE_SYNC},
    {TranslateLater("TIME STAMP"), BASE_TIME},
    {TranslateLater("Emergency"), BASE_EMERGENCY},
    {TranslateLater("T-PDO1"), BASE_TPDO1},
    {TranslateLater("R-PDO1"), BASE_RPDO1},
    {TranslateLater("T-PDO2"), BASE_TPDO2},
    {TranslateLater("R-PDO2"), BASE_RPDO2},
    {TranslateLater("T-PDO3"), BASE_TPDO3},
    {TranslateLater("R-PDO3"), BASE_RPDO3},
    {TranslateLater("T-PDO4"), BASE_TPDO4},
    {TranslateLater("R-PDO4"), BASE_RPDO4},
    {TranslateLater("SDO Srv->Cl"), BASE_SDO_SERVER},
    {TranslateLater("SDO Cl->Srv"), BASE_SDO_CLIENT},
    {TranslateLater("Dynamic SDO"), BASE_DYNAMIC_SDO},
    {TranslateLater("NMT Er Ctrl"), BASE_NMT_ERROR_CONTROL},
};

const CCANopenSendRules::SItem CCANopenSendRules::NMT_TYPES[NMT_TYPE_COUNT] = {
    {TranslateLater("operational mode"), 1},
    {TranslateLater("stop mode"), 2},
    {TranslateLater("pre-operational mode"), 128},
    {TranslateLater("reset-application mode"), 129},
    {TranslateLater("reset-communication mode"), 130},
};

const CCANopenSendRules::SItem CCANopenSendRules::SDO_TYPES[SDO_TYPE_COUNT] = {
    {TranslateLater("write SDO 4Byte"), SDO_WRITE_4},
    {TranslateLater("write SDO 3Byte"), SDO_WRITE_3},
    {TranslateLater("write SDO 2Byte"), SDO_WRITE_2},
    {TranslateLater("write SDO 1Byte"), SDO_WRITE_1},
    {TranslateLater("read SDO request"), SDO_READ},
};

// Exactly the eight T-PDO and R-PDO bases count; the SDO, SYNC and other bases do not.
bool CCANopenSendRules::IsPDO(uint32_t nBase)
{
    switch (nBase)
    {
    case BASE_TPDO1:
    case BASE_RPDO1:
    case BASE_TPDO2:
    case BASE_RPDO2:
    case BASE_TPDO3:
    case BASE_RPDO3:
    case BASE_TPDO4:
    case BASE_RPDO4:
        return true;
    default:
        return false;
    }
}

CCANopenSendRules::EService CCANopenSendRules::ServiceFor(uint32_t nBase)
{
    // All eight PDO kinds share the eight-data-byte service, so they are handled before the
    // switch.
    if (IsPDO(nBase))
    {
        return SERVICE_DATA8;
    }
    switch (nBase)
    {
    case BASE_NMT:
        return SERVICE_NMT;
    case BASE_SYNC:
        return SERVICE_SYNC;
    case BASE_TIME:
        return SERVICE_TIME;
    case BASE_EMERGENCY:
        return SERVICE_EMERGENCY;
    case BASE_SDO_SERVER:
    case BASE_SDO_CLIENT:
    case BASE_DYNAMIC_SDO:
        return SERVICE_SDO;
    case BASE_NMT_ERROR_CONTROL:
        return SERVICE_NODEGUARD;
    default:
        // Any value that is not one of the bases, for example a node-offset identifier such as
        // 0x182, yields SERVICE_NONE.
        return SERVICE_NONE;
    }
}

CCANopenSendRules::SFields CCANopenSendRules::FieldsFor(uint32_t nBase, uint32_t nSDOCommand)
{
    // The defaults are no NMT type list, no SDO fields and no data fields (-1 to -1); SYNC, TIME
    // STAMP, Emergency and NMT error control keep these defaults.
    SFields oFields;
    if (nBase == BASE_NMT)
    {
        oFields.m_bNMTType = true;
    }
    else if (IsPDO(nBase))
    {
        oFields.m_nFirstData = 0;
        oFields.m_nLastData = 7;
    }
    else if (nBase == BASE_DYNAMIC_SDO)
    {
        oFields.m_bSDO = true;
        // Dynamic SDO always enables data bytes 4 to 7, whatever nSDOCommand is.
        oFields.m_nFirstData = 4;
        oFields.m_nLastData = 7;
    }
    else if (nBase == BASE_SDO_SERVER || nBase == BASE_SDO_CLIENT)
    {
        oFields.m_bSDO = true;
        // A write of n bytes fills data bytes 4 to 3 + n; a read request none.
        int32_t nBytes = 0;
        switch (nSDOCommand)
        {
        case SDO_WRITE_4:
            nBytes = 4;
            break;
        case SDO_WRITE_3:
            nBytes = 3;
            break;
        case SDO_WRITE_2:
            nBytes = 2;
            break;
        case SDO_WRITE_1:
            nBytes = 1;
            break;
        default:
            break;
        }
        if (nBytes > 0)
        {
            oFields.m_nFirstData = 4;
            // For example, SDO_WRITE_2 enables data bytes 4 to 5. A read request or an unknown
            // command leaves m_bSDO set but no data field enabled.
            oFields.m_nLastData = 3 + nBytes;
        }
    }
    return oFields;
}

const char* CCANopenSendRules::AddressRefusal(uint32_t nBase, uint32_t nNode, uint32_t nIndex, uint32_t nSubindex)
{
    const EService eService = ServiceFor(nBase);
    // SYNC, TIME STAMP, Emergency and unknown kinds send no node, Index or Subindex, so nothing is
    // checked for them.
    if (eService != SERVICE_NMT && eService != SERVICE_DATA8 && eService != SERVICE_SDO &&
        eService != SERVICE_NODEGUARD)
    {
        return nullptr;
    }
    // This is checked before the general node range so that a Dynamic SDO node such as 0x25 gets
    // the narrower message. The limit works out to 0x700 - 1 - 0x6E0 = 0x1F.
    if (nBase == BASE_DYNAMIC_SDO && nNode > DYNAMIC_SDO_NODE_MAX)
    {
        return TranslateLater("The node ID of a Dynamic SDO must lie between 0x00 and 0x1F. "
                              "The telegram was not sent.");
    }
    if (nNode > NODE_MAX)
    {
        return TranslateLater("The node ID must lie between 0x00 and 0x7F. The telegram was not sent.");
    }
    // NMT, PDOs and node guarding stop here, so their Index and Subindex values are never checked.
    if (eService != SERVICE_SDO)
    {
        return nullptr;
    }
    if (nIndex > INDEX_MAX)
    {
        return TranslateLater("The Index must lie between 0x0000 and 0xFFFF. The telegram was not sent.");
    }
    if (nSubindex > SUBINDEX_MAX)
    {
        return TranslateLater("The Subindex must lie between 0x00 and 0xFF. The telegram was not sent.");
    }
    return nullptr;
}
