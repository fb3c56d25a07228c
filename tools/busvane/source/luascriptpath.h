// Where the program takes its Lua scripts from: the folders lua/interpret
// and lua/send below the program's directory, and nowhere else.
//
// Notes: a script name comes from the settings store, which anyone who can
// write the user's files can change. So a name is only used when it is a
// plain file name (no path, no "..") that the folder's listing of scripts
// holds; the current directory never decides which code runs. The first
// load, a reload and every send script go through Resolve alike.
#pragma once

#include <string>

#include "windowsettingsrules.h"

class CLuaScriptPath
{
public:
    static constexpr const char* INTERPRETER_FOLDER = CWindowSettingsRules::INTERPRETER_FOLDER;
    static constexpr const char* SEND_FOLDER = CWindowSettingsRules::SEND_FOLDER;

    // The directory the script folders lie in, with a trailing separator:
    // the program's directory unless SetBaseDirectory chose another (tests).
    static std::string GetBaseDirectory();
    // An empty text goes back to the program's directory.
    static void SetBaseDirectory(const std::string& strDirectory);

    // Not empty, no path separator, no "..", no control character.
    static bool IsPlainFileName(const std::string& strName);

    // True and the full path of the script strName in pszFolder when the
    // name is plain and the folder's listing of scripts holds it. Otherwise
    // false and strError says why, for the "Lua error" box (translated).
    static bool Resolve(const char* pszFolder, const std::string& strName, std::string& strPath,
                        std::string& strError);
};
