// Rules of the window settings: defaults of the counts, every n-th as the
// connection needs it, the default data file, and which files of a script
// folder are offered as Lua scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CWindowSettingsRules
{
public:
    static constexpr uint16_t DEFAULT_MAX_LINES = 10000;
    static constexpr uint16_t DEFAULT_EVERY_NTH = 1;
    static constexpr const char* DATA_FILE_NAME = "Busvane.dat";
    // Script folders below the program directory.
    static constexpr const char* INTERPRETER_FOLDER = "lua/interpret";
    static constexpr const char* SEND_FOLDER = "lua/send";

    // Every n-th as the connection takes it: at least 1 (0 shows every telegram).
    static uint16_t EveryNthForDevice(uint16_t nEveryNth) { return nEveryNth == 0 ? 1 : nEveryNth; }

    // The stored data file, or "Busvane.dat" in the program directory when none is stored.
    static std::string DataFileOrDefault(const std::string& strStored, const std::string& strProgramDirectory);

    // A file name as a label shows it: the toolkit takes '&' as the mark of
    // a hot key, so each one is doubled.
    static std::string LabelText(const std::string& strFileName);

    // A file is offered as a script when its name holds ".lua" anywhere.
    static bool IsLuaScriptName(const std::string& strName);
    // The script names among the files of a directory (not its subdirectories), in listing order.
    static std::vector<std::string> ListLuaScripts(const std::string& strDirectory);
    // Index of the script to select: the one named, else the first; -1 without scripts.
    static int32_t SelectScript(const std::vector<std::string>& vNames, const std::string& strName);
};
