// Name, maker and version of an application or library, with the texts an
// about box shows.
#pragma once

#include <cstdint>
#include <string>

class CLudVersionInfo
{
public:
    CLudVersionInfo(const char* pszName, int32_t nMajor, int32_t nMinor, int32_t nBuild,
                    const char* pszCompany = nullptr, const char* pszProductName = nullptr,
                    const char* pszWebAddress = nullptr, const char* pszCopyright = nullptr);
    CLudVersionInfo(const char* pszName, const char* pszVersion, const char* pszCompany = nullptr,
                    const char* pszProductName = nullptr, const char* pszWebAddress = nullptr,
                    const char* pszCopyright = nullptr);
    // Virtual, so an object of a derived class can be destroyed through this type.
    virtual ~CLudVersionInfo() = default;

    // Null gives an empty name; a product name copied from the old name earlier is not updated.
    void SetName(const char* pszName);
    void SetProductName(const char* pszProductName);  // null: the short name
    // Null gives an empty company.
    void SetCompany(const char* pszCompany);
    void SetCopyright(const char* pszCopyright);  // null: "Copyright (C)"
    // Null gives an empty web address, and GetCopyrightText then leaves out the bracketed part.
    void SetWebAddress(const char* pszWebAddress);
    // Stores the numbers as given, with no range check.
    void SetVersion(int32_t nMajor, int32_t nMinor, int32_t nBuild);
    // "major<sep>minor<sep>build"; 1.0.0 first, a number that can't be read keeps it.
    void SetVersion(const char* pszVersion);

    const std::string& GetName() const { return m_strName; }
    const std::string& GetProductName() const { return m_strProductName; }
    const std::string& GetCompany() const { return m_strCompany; }
    const std::string& GetWebAddress() const { return m_strWebAddress; }
    const std::string& GetCopyright() const { return m_strCopyright; }
    int32_t GetMajor() const { return m_nMajor; }
    int32_t GetMinor() const { return m_nMinor; }
    int32_t GetBuild() const { return m_nBuild; }

    std::string GetVersionText() const;
    std::string GetProductAndVersion() const;
    std::string GetCopyrightText() const;

private:
    void SetTexts(const char* pszName, const char* pszCompany, const char* pszProductName,
                  const char* pszWebAddress, const char* pszCopyright);

    std::string m_strName;
    std::string m_strProductName;
    std::string m_strCompany;
    std::string m_strCopyright;
    std::string m_strWebAddress;
    // Zero until a constructor runs; the text constructor replaces them through SetVersion,
    // starting from 1.0.0.
    int32_t m_nMajor = 0;
    int32_t m_nMinor = 0;
    int32_t m_nBuild = 0;
};

// The base library's own version information.
const CLudVersionInfo& GetBasekitVersionInfo();
