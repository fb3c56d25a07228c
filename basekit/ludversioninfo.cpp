// Version information.
#include "ludversioninfo.h"

#include <sstream>

// Holds a component's texts and its major, minor and build numbers, and builds display strings
// from them. Both constructors pass the texts through SetTexts, whose setters put defaults in for
// null pointers. The text constructor leaves the numbers at their zero initializers and then
// parses the string with SetVersion. GetBasekitVersionInfo returns one function-local instance,
// built on the first call.
CLudVersionInfo::CLudVersionInfo(const char* pszName, int32_t nMajor, int32_t nMinor, int32_t nBuild,
                                 const char* pszCompany, const char* pszProductName, const char* pszWebAddress,
                                 const char* pszCopyright)
    : m_nMajor(nMajor), m_nMinor(nMinor), m_nBuild(nBuild)
{
    SetTexts(pszName, pszCompany, pszProductName, pszWebAddress, pszCopyright);
}

CLudVersionInfo::CLudVersionInfo(const char* pszName, const char* pszVersion, const char* pszCompany,
                                 const char* pszProductName, const char* pszWebAddress, const char* pszCopyright)
{
    SetTexts(pszName, pszCompany, pszProductName, pszWebAddress, pszCopyright);
    SetVersion(pszVersion);
}

void CLudVersionInfo::SetTexts(const char* pszName, const char* pszCompany, const char* pszProductName,
                               const char* pszWebAddress, const char* pszCopyright)
{
    SetName(pszName);
    // Must run after SetName, because a null product name copies m_strName as it is at this
    // moment.
    SetProductName(pszProductName);
    SetCompany(pszCompany);
    SetWebAddress(pszWebAddress);
    SetCopyright(pszCopyright);
}

void CLudVersionInfo::SetName(const char* pszName)
{
    m_strName = pszName != nullptr ? pszName : "";
}

void CLudVersionInfo::SetProductName(const char* pszProductName)
{
    m_strProductName = pszProductName != nullptr ? pszProductName : m_strName;
}

void CLudVersionInfo::SetCompany(const char* pszCompany)
{
    m_strCompany = pszCompany != nullptr ? pszCompany : "";
}

void CLudVersionInfo::SetCopyright(const char* pszCopyright)
{
    m_strCopyright = pszCopyright != nullptr ? pszCopyright : "Copyright (C)";
}

void CLudVersionInfo::SetWebAddress(const char* pszWebAddress)
{
    m_strWebAddress = pszWebAddress != nullptr ? pszWebAddress : "";
}

void CLudVersionInfo::SetVersion(int32_t nMajor, int32_t nMinor, int32_t nBuild)
{
    m_nMajor = nMajor;
    m_nMinor = nMinor;
    m_nBuild = nBuild;
}

void CLudVersionInfo::SetVersion(const char* pszVersion)
{
    // Resets first, so fields missing from the text or unreadable in it keep 1, 0 and 0, while
    // fields read before a failure are kept: "1.x.3" gives 1.0.0.
    SetVersion(1, 0, 0);
    if (pszVersion == nullptr)
    {
        return;
    }
    std::istringstream oStream(pszVersion);
    int32_t* apnFields[] = {&m_nMajor, &m_nMinor, &m_nBuild};
    for (size_t i = 0; i < 3; ++i)
    {
        // Before minor and build, one character of any kind is taken as the separator, so "3-1-4"
        // reads 3.1.4; if the text ends there, the rest keep their reset values, so "2.5" gives
        // 2.5.0 and "7" gives 7.0.0.
        if (i > 0 && oStream.get() == std::char_traits<char>::eof())
        {
            return;
        }
        int32_t nValue = 0;
        // The stream read skips leading blanks and stops at the first character that is not part
        // of a number; a failed read ends parsing without touching this field.
        if (!(oStream >> nValue))
        {
            return;
        }
        *apnFields[i] = nValue;
    }
}

std::string CLudVersionInfo::GetVersionText() const
{
    return std::to_string(m_nMajor) + "." + std::to_string(m_nMinor) + "." + std::to_string(m_nBuild);
}

std::string CLudVersionInfo::GetProductAndVersion() const
{
    return m_strProductName + ", Version " + GetVersionText();
}

std::string CLudVersionInfo::GetCopyrightText() const
{
    std::string strText = m_strCopyright + " " + m_strCompany;
    if (!m_strWebAddress.empty())
    {
        strText += " (" + m_strWebAddress + ")";
    }
    return strText;
}

const CLudVersionInfo& GetBasekitVersionInfo()
{
    static const CLudVersionInfo s_oInfo("Basekit", "1.0.16", "Ludrafen GmbH", "Ludrafen Basekit",
                                         "www.ludrafen.example", "Copyright (C) 2026");
    return s_oInfo;
}
