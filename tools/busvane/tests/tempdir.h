// A temporary directory for one test, removed with its contents at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class CTempDir
{
public:
    // mkdtemp replaces the trailing XXXXXX of the writable array with a unique suffix and creates
    // the directory; if that fails the path stays empty, so tests should check Path() before use.
    CTempDir()
    {
        char szTemplate[] = "/tmp/busvane_test_XXXXXX";
        const char* pszPath = mkdtemp(szTemplate);
        m_strPath = pszPath != nullptr ? pszPath : "";
    }
    ~CTempDir()
    {
        std::error_code oError;
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::filesystem::remove_all(m_strPath, oError);
    }
    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

    // Missing parent directories are created first; the stream is a temporary, so the text is
    // flushed and the file closed at the end of the statement.
    static void Write(const std::string& strPath, const std::string& strText)
    {
        std::filesystem::create_directories(std::filesystem::path(strPath).parent_path());
        std::ofstream(strPath) << strText;
    }
    static std::string Read(const std::string& strPath)
    {
        std::ifstream oFile(strPath);
        std::stringstream oText;
        oText << oFile.rdbuf();
        return oText.str();
    }

private:
    std::string m_strPath;
};
