// Scratch directory of a test.
#include "file_test_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

// mkdtemp replaces the trailing six X's in place and creates the directory, so it needs a
// writable, NUL-terminated copy of the template. If it fails, m_strPath stays empty: IsValid() is
// then false and the destructor removes nothing.
CFileTestDir::CFileTestDir()
{
    std::error_code oError;
    const std::string strTemplate = (std::filesystem::temp_directory_path(oError) / "busvane_test_XXXXXX").string();
    std::vector<char> oTemplate(strTemplate.begin(), strTemplate.end());
    oTemplate.push_back('\0');
    if (mkdtemp(oTemplate.data()) != nullptr)
    {
        m_strPath = oTemplate.data();
    }
}

CFileTestDir::~CFileTestDir()
{
    if (!m_strPath.empty())
    {
        std::error_code oError;
        // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
        std::filesystem::remove_all(m_strPath, oError);
    }
}

void CFileTestDir::MakeDirectory(const std::string& strRelative) const
{
    std::error_code oError;
    // Errors are ignored, and an already existing directory is not an error.
    std::filesystem::create_directories(Path(strRelative), oError);
}

void CFileTestDir::Write(const std::string& strPath, const std::string& strContent)
{
    std::error_code oError;
    const std::filesystem::path oParent = std::filesystem::path(strPath).parent_path();
    if (!oParent.empty())
    {
        // The parent is made first so the stream below can open a file in a new subdirectory; a
        // bare file name has an empty parent and is skipped.
        std::filesystem::create_directories(oParent, oError);
    }
    // trunc replaces any earlier content, and binary writes the bytes unchanged; a file that
    // cannot be opened is silently left unwritten.
    std::ofstream oOut(strPath, std::ios::binary | std::ios::trunc);
    oOut << strContent;
}

std::string CFileTestDir::Read(const std::string& strPath)
{
    std::ifstream oIn(strPath, std::ios::binary);
    std::ostringstream oText;
    // When the file cannot be opened, nothing is copied and the result is the empty string.
    oText << oIn.rdbuf();
    return oText.str();
}
