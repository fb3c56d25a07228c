// Scratch directory for tests that need real files: made with mkdtemp under
// the system's temp directory and removed with everything in it.
#pragma once

#include <string>

class CFileTestDir
{
public:
    CFileTestDir();
    ~CFileTestDir();
    CFileTestDir(const CFileTestDir&) = delete;
    CFileTestDir& operator=(const CFileTestDir&) = delete;

    bool IsValid() const { return !m_strPath.empty(); }
    // The directory itself (no trailing '/'), or a path inside it.
    std::string Path(const std::string& strRelative = std::string()) const
    {
        return strRelative.empty() ? m_strPath : m_strPath + "/" + strRelative;
    }
    // Files inside the directory; writing makes the directories on the way.
    void WriteFile(const std::string& strRelative, const std::string& strContent) const
    {
        Write(Path(strRelative), strContent);
    }
    std::string ReadFile(const std::string& strRelative) const { return Read(Path(strRelative)); }
    void MakeDirectory(const std::string& strRelative) const;

    // Any file by its full path: written whole (directories made on the way),
    // read whole (empty when missing).
    static void Write(const std::string& strPath, const std::string& strContent);
    static std::string Read(const std::string& strPath);

private:
    std::string m_strPath;
};
