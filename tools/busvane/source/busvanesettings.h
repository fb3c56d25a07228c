// The program-wide settings: the values that pre-fill the connection
// dialog's panels and the language, read once from the toolkit's settings
// store (section SETTINGS) and written back by the setters at once.
//
// Notes: the store is FOX's registry, written to disk only when the
// application quits through the toolkit; a setter only changes it in memory.
// The class is plain (no widget) so that its keys, defaults and types are
// tested on a registry of its own.
#pragma once

#include <fx.h>

#include <cstdint>
#include <string>

class CBusvaneSettings
{
public:
    static constexpr const char* SECTION = "SETTINGS";
    static constexpr int32_t FILTER_COUNT = 16;
    // Kinds of GetFilters/SetFilters.
    static constexpr int32_t FILTER_KIND_RANGE = 0;
    static constexpr int32_t FILTER_KIND_MASK = 1;
    static constexpr int32_t RANGE_TILL_DEFAULT = 0x1FFFFFFF;

    explicit CBusvaneSettings(FX::FXSettings* poStore);

    // Reads every key once; later calls change nothing.
    void ReadSettings();
    bool IsRead() const { return m_bRead; }

    void SetIPAddress(const char* pszAddress);  // null clears
    void SetPort(int32_t nPort);
    void SetBaudrateIndex(int32_t nIndex);
    void SetMCPRegisterCNF1(uint8_t nValue);
    void SetMCPRegisterCNF2(uint8_t nValue);
    void SetMCPRegisterCNF3(uint8_t nValue);
    void SetMsgViewType(uint8_t nType);
    void SetLocale(const char* pszLocale);  // texts: null stores empty
    void SetDataFile(const char* pszFile);
    void SetLuaInterpreter(const char* pszFile);
    void SetLuaSend(const char* pszFile);
    void SetUseLuaInterpreter(bool bUse);
    void SetUseLuaSend(bool bUse);
    void SetUseCANOpenSend(bool bUse);

    // Kind 1: the four mask filters {mask, value}; kind 0: the four range
    // filters {from, till}; 8 values. Any other kind does nothing.
    void GetFilters(int32_t* pnFilters, int32_t nKind) const;
    void SetFilters(const int32_t* pnFilters, int32_t nKind);

    bool IsAdmin() const { return m_bAdmin; }

    // Key of filter entry n (1 to 4) with the given prefix ("FilterMaskMask" ...).
    static std::string FilterKey(const char* pszPrefix, int32_t n);

    std::string m_strIPAddress{"127.0.0.1"};
    int32_t m_nPort = 5001;
    int32_t m_nBaudrateIndex = 6;
    uint8_t m_nMCPRegisterCNF1 = 0;
    uint8_t m_nMCPRegisterCNF2 = 0;
    uint8_t m_nMCPRegisterCNF3 = 0;
    // Mask filters {mask, value} in entries 0 to 7, range filters {from, till} in 8 to 15.
    int32_t m_anFilters[FILTER_COUNT];
    uint8_t m_nMsgViewType = 0;
    bool m_bUseLuaInterpreter = false;
    bool m_bUseLuaSend = false;
    bool m_bUseCANOpenSend = false;
    std::string m_strLocale;
    std::string m_strDataFile;
    std::string m_strLuaInterpreter;
    std::string m_strLuaSend;
    bool m_bAdmin = false;

private:
    void ResetFilters();
    std::string ReadText(const char* pszKey, const std::string& strDefault);
    void WriteText(const char* pszKey, std::string& strField, const char* pszValue);

    FX::FXSettings* m_poStore;
    bool m_bRead = false;
};
