// Scratch directory for the file, path and directory tests: made with mkdtemp
// under the system's temp directory and removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

class CFileTestDir
{
public:
    CFileTestDir()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "busvane_file_XXXXXX").string();
        std::vector<char> vTemplate(strTemplate.begin(), strTemplate.end());
        vTemplate.push_back('\0');
        if (mkdtemp(vTemplate.data()) != nullptr)
        {
            m_strPath = vTemplate.data();
        }
    }
    ~CFileTestDir()
    {
        if (!m_strPath.empty())
        {
            std::error_code oError;
            std::filesystem::remove_all(m_strPath, oError);
        }
    }
    CFileTestDir(const CFileTestDir&) = delete;
    CFileTestDir& operator=(const CFileTestDir&) = delete;

    bool IsValid() const { return !m_strPath.empty(); }
    // The directory itself (no trailing '/'), or a path inside it.
    std::string Path(const std::string& strRelative = std::string()) const
    {
        return strRelative.empty() ? m_strPath : m_strPath + "/" + strRelative;
    }
    void WriteFile(const std::string& strRelative, const std::string& strContent) const
    {
        std::ofstream oOut(Path(strRelative), std::ios::binary | std::ios::trunc);
        oOut << strContent;
    }
    std::string ReadFile(const std::string& strRelative) const
    {
        std::ifstream oIn(Path(strRelative), std::ios::binary);
        std::ostringstream oText;
        oText << oIn.rdbuf();
        return oText.str();
    }
    void MakeDirectory(const std::string& strRelative) const
    {
        std::filesystem::create_directories(Path(strRelative));
    }

private:
    std::string m_strPath;
};
