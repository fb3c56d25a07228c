// Option parser over a command line: declarations, option lookup and the
// walk for free arguments.
#include "ludoptionparser.h"

CLudOptionParser::CLudOptionParser(CLudCommandLine* poCommandLine)
    : m_poCommandLine(poCommandLine)
{
    // Qualified on purpose: an override cannot run before its object exists.
    CLudOptionParser::Init();
}

CLudOptionParser::~CLudOptionParser() = default;

void CLudOptionParser::Init()
{
    // Declare mode while DefineOptions runs, so each ReadOption call only adds its option; read
    // mode starts once the arguments are copied, so later DefineOptions calls consume them.
    m_bReadMode = false;
    if (m_poCommandLine != nullptr)
    {
        m_poCommandLine->DefineOptions(*this);
    }
    RefreshArguments();
    m_bReadMode = true;
}

void CLudOptionParser::AddOption(const char* pszName, bool bTakesValue)
{
    if (pszName == nullptr || *pszName == '\0')
    {
        return;
    }
    m_oOptions.push_back(SOptionDefinition{bTakesValue, pszName});
}

bool CLudOptionParser::GetOption(const char* pszName, bool bTakesValue, std::string& strOut)
{
    if (pszName == nullptr || *pszName == '\0')
    {
        return GetFreeArgument(strOut);
    }
    return GetNamedOption(pszName, bTakesValue, strOut);
}

void CLudOptionParser::RefreshArguments()
{
    if (m_poCommandLine != nullptr)
    {
        m_oArguments = m_poCommandLine->GetArguments();
    }
    else
    {
        m_oArguments.clear();
    }
}

bool CLudOptionParser::GetNamedOption(const std::string& strName, bool bTakesValue, std::string& strOut)
{
    // Whole words only: "-v" matches neither "-verbose" nor "-v=1".
    const std::string strKey = "-" + strName;
    strOut = "0";
    for (auto it = m_oArguments.begin(); it != m_oArguments.end(); ++it)
    {
        if (*it != strKey)
        {
            continue;
        }
        if (!bTakesValue)
        {
            // Flags stay, so that a later read finds them again.
            strOut = "1";
            return true;
        }
        // The next word is the value whatever it is, so "-o -v" gives "-v"; with no next word the
        // value is empty and the result still true.
        strOut.clear();
        auto itValue = it + 1;
        if (itValue != m_oArguments.end())
        {
            strOut = *itValue;
            // The value word is erased first because it lies after it, so it stays valid for the
            // second erase.
            m_oArguments.erase(itValue);
        }
        m_oArguments.erase(it);
        return true;
    }
    return false;
}

bool CLudOptionParser::GetFreeArgument(std::string& strOut)
{
    // An index walk, since a declared value option's next word must be skipped: with -o declared
    // as taking a value, "prog -o out in" gives "prog", then "in".
    std::size_t i = 0;
    while (i < m_oArguments.size())
    {
        const std::string& strWord = m_oArguments[i];
        // A lone "-" or an undeclared "-x" counts as a free argument.
        const int nDefinition = strWord.size() > 1 && strWord[0] == '-' ? FindDefinition(strWord.substr(1)) : 0;
        if (nDefinition == 0)
        {
            strOut = strWord;
            m_oArguments.erase(m_oArguments.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        // A declared option, and its value when it takes one.
        i += nDefinition == 2 ? 2 : 1;
    }
    return false;
}

int CLudOptionParser::FindDefinition(const std::string& strName) const
{
    int nResult = 0;
    for (const SOptionDefinition& oDefinition : m_oOptions)
    {
        // The loop goes on after a flag match, so a value declaration later in the list still
        // gives 2.
        if (oDefinition.m_strName == strName)
        {
            if (oDefinition.m_bTakesValue)
            {
                return 2;
            }
            nResult = 1;
        }
    }
    return nResult;
}
