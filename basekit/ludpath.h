// Path helpers: splitting a path into its parts, resolving a relative path
// against a base directory, and the program's and the process's directories.
//
// Notes: both '/' and '\\' count as separators when a path is read, so names
// written on the other platform still split; every path the library builds
// uses '/'. Drive letters and network prefixes mean nothing here, so the drive
// part of SplitPath is always empty (it stays in the interface for callers
// that pass it through).
#pragma once

#include <cstdint>
#include <string>

// Separator that the library writes into the paths it builds.
constexpr char LUD_PATH_SEPARATOR = '/';

// Locations of GetBaseDirectory.
constexpr int32_t LUD_LOCATION_WORKING_DIRECTORY = 1;
constexpr int32_t LUD_LOCATION_MODULE_DIRECTORY = 2;

bool IsSeparator(char c);

// Any output may be null. Drive + directory + name + extension is the path.
void SplitPath(const std::string& strPath, std::string* pstrDrive, std::string* pstrDirectory,
               std::string* pstrName, std::string* pstrExtension);

// Drive and directory of the path, with its trailing separator.
std::string GetDirectoryPart(const std::string& strPath);
// Name and extension of the path.
std::string GetFileNamePart(const std::string& strPath);

// The path without one trailing separator.
std::string StripTrailingSeparator(const std::string& strPath);

// Resolves leading "./" and "../" of strRelative against strBase. An absolute
// strRelative is returned as given.
std::string CombinePath(const std::string& strRelative, const std::string& strBase = std::string());

// The current directory with a trailing separator ("./" when it can't be read).
std::string GetWorkingDirectory();
// The directory of the running executable with a trailing separator; the
// working directory when the executable's path can't be read.
std::string GetModuleDirectory();
// LUD_LOCATION_MODULE_DIRECTORY gives GetModuleDirectory, anything else
// GetWorkingDirectory.
std::string GetBaseDirectory(int32_t nLocation);
