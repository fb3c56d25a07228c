// Script folders below the program's directory.
#include "luascriptpath.h"

#include <algorithm>
#include <vector>

#include "ludpath.h"
#include "translation.h"

namespace
{
std::string& BaseDirectory()
{
    static std::string s_strDirectory;
    return s_strDirectory;
}
}

std::string CLuaScriptPath::GetBaseDirectory()
{
    // An empty stored text falls back to GetModuleDirectory on each call, so SetBaseDirectory with
    // an empty text restores the program's directory.
    return BaseDirectory().empty() ? GetModuleDirectory() : BaseDirectory();
}

void CLuaScriptPath::SetBaseDirectory(const std::string& strDirectory)
{
    BaseDirectory() = strDirectory;
}

bool CLuaScriptPath::IsPlainFileName(const std::string& strName)
{
    // Any "..", even in the middle of a name such as "a..b", refuses it, not only a
    // parent-directory step.
    if (strName.empty() || strName.find("..") != std::string::npos)
    {
        return false;
    }
    return std::none_of(strName.begin(), strName.end(), [](char c) {
        // Bytes from 0x80 up pass, so names in UTF-8 stay allowed; only the ASCII control codes
        // and DEL are refused.
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

bool CLuaScriptPath::Resolve(const char* pszFolder, const std::string& strName, std::string& strPath,
                             std::string& strError)
{
    const std::string strFolder = GetBaseDirectory() + pszFolder + "/";
    // Cleared first, so strPath is empty after every refusal, and callers can tell a refused name
    // from a failed load.
    strPath.clear();
    if (strName.empty())
    {
        strError = std::string(Translate("No script is chosen in the connection's settings.")) + "\n" + strFolder;
        return false;
    }
    if (!IsPlainFileName(strName))
    {
        strError = std::string(Translate("The script name is not a plain file name; the script is not loaded:")) +
                   "\n" + strName;
        return false;
    }
    // The name must equal an entry of the listing exactly; a file on disk that the listing leaves
    // out is refused.
    const std::vector<std::string> vScripts = CWindowSettingsRules::ListLuaScripts(strFolder);
    if (std::find(vScripts.begin(), vScripts.end(), strName) == vScripts.end())
    {
        strError = std::string(Translate("The script is not in the script folder; it is not loaded:")) + "\n" +
                   strFolder + strName;
        return false;
    }
    strPath = strFolder + strName;
    strError.clear();
    return true;
}
