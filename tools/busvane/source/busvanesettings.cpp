// Program-wide settings in the toolkit's store.
#include "busvanesettings.h"

using namespace FX;

namespace
{
// Keys in SECTION; the four filter keys get a filter number from 1 to 4 appended by FilterKey.
const char* const KEY_PORT = "port";
const char* const KEY_IPADDRESS = "ipaddress";
const char* const KEY_LOCALE = "locale";
const char* const KEY_BAUDRATEINDEX = "BaudrateIndex";
const char* const KEY_CNF1 = "MCPRegisterCNF1";
const char* const KEY_CNF2 = "MCPRegisterCNF2";
const char* const KEY_CNF3 = "MCPRegisterCNF3";
const char* const KEY_MSGVIEWTYPE = "MsgViewType";
const char* const KEY_DATAFILE = "datafile";
const char* const KEY_USELUAINTERPRETER = "UseLuaInterpreter";
const char* const KEY_LUAINTERPRETER = "LuaInterpreter";
const char* const KEY_USELUASEND = "UseLuaSend";
const char* const KEY_LUASEND = "LuaSend";
const char* const KEY_USECANOPENSEND = "UseCANOpenSend";
const char* const KEY_MASKMASK = "FilterMaskMask";
const char* const KEY_MASKVALUE = "FilterMaskValue";
const char* const KEY_RANGEFROM = "FilterRangeFrom";
const char* const KEY_RANGETILL = "FilterRangeTill";
}

// The filters hold their pass-all defaults from the start, so GetFilters gives sensible values
// even before ReadSettings.
CBusvaneSettings::CBusvaneSettings(FXSettings* poStore) : m_poStore(poStore)
{
    ResetFilters();
}

std::string CBusvaneSettings::FilterKey(const char* pszPrefix, int32_t n)
{
    // E.g. ("FilterRangeTill", 3) gives "FilterRangeTill3".
    return std::string(pszPrefix) + std::to_string(n);
}

void CBusvaneSettings::ResetFilters()
{
    // Entries 0 to 7 hold four mask filters as {mask, value} pairs and entries from 8 on four
    // range filters as {from, till} pairs; only the odd entries from 8 on, the till values, start
    // at RANGE_TILL_DEFAULT.
    for (int32_t i = 0; i < FILTER_COUNT; ++i)
    {
        // Range filters {0, 0x1FFFFFFF} let every identifier pass; mask filters {0, 0} too.
        m_anFilters[i] = (i >= 8 && (i % 2) == 1) ? RANGE_TILL_DEFAULT : 0;
    }
}

std::string CBusvaneSettings::ReadText(const char* pszKey, const std::string& strDefault)
{
    // The default goes to the store and is used again if the store gives back null, so the string
    // is never built from a null pointer.
    const char* pszValue = m_poStore->readStringEntry(SECTION, pszKey, strDefault.c_str());
    return pszValue != nullptr ? pszValue : strDefault;
}

void CBusvaneSettings::ReadSettings()
{
    // Only the first call reads the store; after that the members hold the values, and each setter
    // changes member and store together.
    if (m_bRead)
    {
        return;
    }
    // Each read falls back to the member's current value, so a missing key keeps the built-in
    // default.
    m_nPort = m_poStore->readIntEntry(SECTION, KEY_PORT, m_nPort);
    m_strIPAddress = ReadText(KEY_IPADDRESS, m_strIPAddress);
    m_strLocale = ReadText(KEY_LOCALE, m_strLocale);
    m_nBaudrateIndex = m_poStore->readIntEntry(SECTION, KEY_BAUDRATEINDEX, m_nBaudrateIndex);
    // Stored as an int; the cast keeps only the low 8 bits, e.g. a stored 300 becomes 44.
    m_nMCPRegisterCNF1 = static_cast<uint8_t>(m_poStore->readIntEntry(SECTION, KEY_CNF1, m_nMCPRegisterCNF1));
    m_nMCPRegisterCNF2 = static_cast<uint8_t>(m_poStore->readIntEntry(SECTION, KEY_CNF2, m_nMCPRegisterCNF2));
    m_nMCPRegisterCNF3 = static_cast<uint8_t>(m_poStore->readIntEntry(SECTION, KEY_CNF3, m_nMCPRegisterCNF3));
    m_nMsgViewType = static_cast<uint8_t>(m_poStore->readIntEntry(SECTION, KEY_MSGVIEWTYPE, m_nMsgViewType));
    m_strDataFile = ReadText(KEY_DATAFILE, m_strDataFile);
    // The store's boolean is compared with FALSE to get a C++ bool.
    m_bUseLuaInterpreter = m_poStore->readBoolEntry(SECTION, KEY_USELUAINTERPRETER, m_bUseLuaInterpreter) != FALSE;
    m_strLuaInterpreter = ReadText(KEY_LUAINTERPRETER, m_strLuaInterpreter);
    m_bUseLuaSend = m_poStore->readBoolEntry(SECTION, KEY_USELUASEND, m_bUseLuaSend) != FALSE;
    m_strLuaSend = ReadText(KEY_LUASEND, m_strLuaSend);
    m_bUseCANOpenSend = m_poStore->readBoolEntry(SECTION, KEY_USECANOPENSEND, m_bUseCANOpenSend) != FALSE;
    // Reset before reading so that each filter key missing from the store keeps its pass-all
    // default.
    ResetFilters();
    for (int32_t n = 1; n <= 4; ++n)
    {
        // Filter n uses the mask pair at 2(n-1) and the range pair at 8+2(n-1); e.g. n = 2 reads
        // FilterMaskMask2 and FilterMaskValue2 into entries 2 and 3, and FilterRangeFrom2 and
        // FilterRangeTill2 into entries 10 and 11.
        int32_t* pnMask = &m_anFilters[2 * (n - 1)];
        int32_t* pnRange = &m_anFilters[8 + 2 * (n - 1)];
        pnMask[0] = m_poStore->readIntEntry(SECTION, FilterKey(KEY_MASKMASK, n).c_str(), pnMask[0]);
        pnMask[1] = m_poStore->readIntEntry(SECTION, FilterKey(KEY_MASKVALUE, n).c_str(), pnMask[1]);
        pnRange[0] = m_poStore->readIntEntry(SECTION, FilterKey(KEY_RANGEFROM, n).c_str(), pnRange[0]);
        pnRange[1] = m_poStore->readIntEntry(SECTION, FilterKey(KEY_RANGETILL, n).c_str(), pnRange[1]);
    }
    // Set only once every key has been read.
    m_bRead = true;
}

void CBusvaneSettings::WriteText(const char* pszKey, std::string& strField, const char* pszValue)
{
    // Null is stored as an empty text, so the member and the store always hold the same value.
    strField = pszValue != nullptr ? pszValue : "";
    m_poStore->writeStringEntry(SECTION, pszKey, strField.c_str());
}

void CBusvaneSettings::SetIPAddress(const char* pszAddress)
{
    WriteText(KEY_IPADDRESS, m_strIPAddress, pszAddress);
}

void CBusvaneSettings::SetPort(int32_t nPort)
{
    // Written at once, so the next start of the program reads the value the user last set.
    m_nPort = nPort;
    m_poStore->writeIntEntry(SECTION, KEY_PORT, nPort);
}

void CBusvaneSettings::SetBaudrateIndex(int32_t nIndex)
{
    m_nBaudrateIndex = nIndex;
    m_poStore->writeIntEntry(SECTION, KEY_BAUDRATEINDEX, nIndex);
}

void CBusvaneSettings::SetMCPRegisterCNF1(uint8_t nValue)
{
    m_nMCPRegisterCNF1 = nValue;
    // The register value goes to the store as an int in the range 0 to 255, the range ReadSettings
    // keeps on reading it back.
    m_poStore->writeIntEntry(SECTION, KEY_CNF1, nValue);
}

void CBusvaneSettings::SetMCPRegisterCNF2(uint8_t nValue)
{
    m_nMCPRegisterCNF2 = nValue;
    m_poStore->writeIntEntry(SECTION, KEY_CNF2, nValue);
}

void CBusvaneSettings::SetMCPRegisterCNF3(uint8_t nValue)
{
    m_nMCPRegisterCNF3 = nValue;
    m_poStore->writeIntEntry(SECTION, KEY_CNF3, nValue);
}

void CBusvaneSettings::SetMsgViewType(uint8_t nType)
{
    m_nMsgViewType = nType;
    m_poStore->writeIntEntry(SECTION, KEY_MSGVIEWTYPE, nType);
}

void CBusvaneSettings::SetLocale(const char* pszLocale)
{
    WriteText(KEY_LOCALE, m_strLocale, pszLocale);
}

void CBusvaneSettings::SetDataFile(const char* pszFile)
{
    WriteText(KEY_DATAFILE, m_strDataFile, pszFile);
}

void CBusvaneSettings::SetLuaInterpreter(const char* pszFile)
{
    WriteText(KEY_LUAINTERPRETER, m_strLuaInterpreter, pszFile);
}

void CBusvaneSettings::SetLuaSend(const char* pszFile)
{
    WriteText(KEY_LUASEND, m_strLuaSend, pszFile);
}

void CBusvaneSettings::SetUseLuaInterpreter(bool bUse)
{
    m_bUseLuaInterpreter = bUse;
    m_poStore->writeBoolEntry(SECTION, KEY_USELUAINTERPRETER, bUse ? TRUE : FALSE);
}

void CBusvaneSettings::SetUseLuaSend(bool bUse)
{
    m_bUseLuaSend = bUse;
    m_poStore->writeBoolEntry(SECTION, KEY_USELUASEND, bUse ? TRUE : FALSE);
}

void CBusvaneSettings::SetUseCANOpenSend(bool bUse)
{
    m_bUseCANOpenSend = bUse;
    m_poStore->writeBoolEntry(SECTION, KEY_USECANOPENSEND, bUse ? TRUE : FALSE);
}

void CBusvaneSettings::GetFilters(int32_t* pnFilters, int32_t nKind) const
{
    // A null buffer or an unknown kind leaves the buffer untouched.
    if (pnFilters == nullptr || (nKind != FILTER_KIND_MASK && nKind != FILTER_KIND_RANGE))
    {
        return;
    }
    // The buffer must hold 8 ints, the four pairs of the chosen kind in order; for ranges these
    // are entries 8 to 15.
    const int32_t nFirst = nKind == FILTER_KIND_MASK ? 0 : 8;
    for (int32_t i = 0; i < 8; ++i)
    {
        pnFilters[i] = m_anFilters[nFirst + i];
    }
}

void CBusvaneSettings::SetFilters(const int32_t* pnFilters, int32_t nKind)
{
    // A null buffer or an unknown kind changes neither the members nor the store; the filters of
    // the other kind always stay as they are.
    if (pnFilters == nullptr || (nKind != FILTER_KIND_MASK && nKind != FILTER_KIND_RANGE))
    {
        return;
    }
    const bool bMask = nKind == FILTER_KIND_MASK;
    const int32_t nFirst = bMask ? 0 : 8;
    for (int32_t n = 1; n <= 4; ++n)
    {
        // Pair n of the buffer goes to entries nEntry and nEntry+1 and to numbered keys; e.g. mask
        // pair 3 goes to entries 4 and 5 and to FilterMaskMask3 and FilterMaskValue3.
        const int32_t nEntry = nFirst + 2 * (n - 1);
        m_anFilters[nEntry] = pnFilters[2 * (n - 1)];
        m_anFilters[nEntry + 1] = pnFilters[2 * (n - 1) + 1];
        m_poStore->writeIntEntry(SECTION, FilterKey(bMask ? KEY_MASKMASK : KEY_RANGEFROM, n).c_str(),
                                 m_anFilters[nEntry]);
        m_poStore->writeIntEntry(SECTION, FilterKey(bMask ? KEY_MASKVALUE : KEY_RANGETILL, n).c_str(),
                                 m_anFilters[nEntry + 1]);
    }
}
