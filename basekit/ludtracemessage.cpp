// Trace entry and level names.
//
// Notes: the not-found text is built per call instead of in a shared stream,
// so GetName is safe on any thread; it carries no trailing NUL byte.
#include "ludtracemessage.h"

#include <sstream>

#include "ludneverdestroyed.h"

namespace
{
const CLudLevelNames::SEntry s_aoLevelNames[] = {
    {0, "NONE"}, {0x20, "DEBUG3"}, {0x10, "DEBUG2"}, {0x08, "DEBUG"},
    {0x01, "ERROR"}, {0x02, "WARNING"}, {0x04, "INFO"},
};

const ULudNeverDestroyed<CLudLevelNames> s_uLevelNames(s_aoLevelNames,
                                                       sizeof(s_aoLevelNames) / sizeof(s_aoLevelNames[0]));
}  // namespace

const CLudLevelNames& g_oLevelNames = s_uLevelNames.m_oObject;

CLudTraceMessage::CLudTraceMessage(int32_t nLevel, int32_t nSourceId, const char* pszText)
{
    Set(nLevel, nSourceId, pszText);
}

void CLudTraceMessage::Set(int32_t nLevel, int32_t nSourceId, const char* pszText)
{
    m_oTime = CLudLocalTime::Now();
    m_nLevel = nLevel;
    m_nSourceId = nSourceId;
    if (pszText != nullptr)
    {
        m_strText = pszText;
    }
}

std::string CLudTraceMessage::Format(const std::string& strSource, char cSeparator) const
{
    std::ostringstream oLine;
    oLine << m_oTime << cSeparator << g_oLevelNames.GetName(m_nLevel) << cSeparator << strSource << cSeparator
          << m_strText;
    return oLine.str();
}

CLudLevelNames::CLudLevelNames(const SEntry* pEntries, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i)
    {
        m_oNames.emplace(pEntries[i].m_nLevel, pEntries[i].m_pszName);
    }
}

std::string CLudLevelNames::GetName(int32_t nLevel) const
{
    auto it = m_oNames.find(nLevel);
    if (it != m_oNames.end())
    {
        return it->second;
    }
    return "Eintrag nicht gefunden, Code = " + std::to_string(nLevel);
}
