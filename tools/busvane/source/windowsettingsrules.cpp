// Rules of the window settings.
#include "windowsettingsrules.h"

#include "luddirectory.h"

std::string CWindowSettingsRules::DataFileOrDefault(const std::string& strStored,
                                                    const std::string& strProgramDirectory)
{
    // The program directory is joined without adding a separator, so it has to end with one. A
    // stored name is used as it stands.
    return strStored.empty() ? strProgramDirectory + DATA_FILE_NAME : strStored;
}

std::string CWindowSettingsRules::LabelText(const std::string& strFileName)
{
    std::string strText;
    strText.reserve(strFileName.size());
    for (char c : strFileName)
    {
        if (c == '&')
        {
            // Each '&' is written twice: "a&b.lua" gives "a&&b.lua".
            strText += '&';
        }
        strText += c;
    }
    return strText;
}

bool CWindowSettingsRules::IsLuaScriptName(const std::string& strName)
{
    // The match is made anywhere in the name, so "x.lua.bak" and "a.luac" count as scripts too.
    return strName.find(".lua") != std::string::npos;
}

std::vector<std::string> CWindowSettingsRules::ListLuaScripts(const std::string& strDirectory)
{
    std::vector<std::string> vFiles;
    CLudDirectory oDirectory(strDirectory.c_str());
    oDirectory.GetFiles(vFiles, false);
    std::vector<std::string> vScripts;
    for (const std::string& strName : vFiles)
    {
        if (IsLuaScriptName(strName))
        {
            vScripts.push_back(strName);
        }
    }
    return vScripts;
}

int32_t CWindowSettingsRules::SelectScript(const std::vector<std::string>& vNames, const std::string& strName)
{
    // The first exact, case-sensitive match wins; an unknown name falls back to index 0.
    for (size_t i = 0; i < vNames.size(); ++i)
    {
        if (vNames[i] == strName)
        {
            return static_cast<int32_t>(i);
        }
    }
    return vNames.empty() ? -1 : 0;
}
