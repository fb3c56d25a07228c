// One trace entry (local time, text, source channel id, level) and the table
// of level names that its line text uses.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ludlocaltime.h"

class CLudTraceMessage
{
public:
    CLudTraceMessage() = default;
    CLudTraceMessage(int32_t nLevel, int32_t nSourceId, const char* pszText);
    virtual ~CLudTraceMessage() = default;

    void Set(int32_t nLevel, int32_t nSourceId, const char* pszText);

    const CLudLocalTime& GetTime() const { return m_oTime; }
    void SetTime(const CLudLocalTime& oTime) { m_oTime = oTime; }
    int32_t GetSourceId() const { return m_nSourceId; }
    const std::string& GetText() const { return m_strText; }
    int32_t GetLevel() const { return m_nLevel; }

    // Time, level name, source text and text, each pair joined by cSeparator.
    std::string Format(const std::string& strSource, char cSeparator) const;

private:
    CLudLocalTime m_oTime;
    std::string m_strText;
    int32_t m_nSourceId = 0;
    int32_t m_nLevel = 0;
};

class CLudLevelNames
{
public:
    struct SEntry
    {
        int32_t m_nLevel;
        const char* m_pszName;
    };

    CLudLevelNames(const SEntry* pEntries, size_t nCount);

    // The level's name, or "Eintrag nicht gefunden, Code = <n>" for an unknown one.
    std::string GetName(int32_t nLevel) const;

private:
    std::map<int32_t, std::string> m_oNames;
};

// Never destroyed: a trace server's writer may still run while the process exits.
extern const CLudLevelNames& g_oLevelNames;
