// An ini file held line by line (sections, keys, comments, unknown lines in
// file order) so that writing settings back changes only the lines set.
//
// Notes:
// - A '#' starts a comment anywhere in a line, inside values too; quotes do
//   not protect it. Stored files rely on that, so it stays.
// - Loading keeps every section once and every key once per section: repeated
//   headers, duplicate keys and keys of a section opened a second time stay in
//   place as "## COMMENTED ## " lines (a moved key is copied to its section).
// - Saving writes a temporary file beside the original and renames it over
//   it, so a crash or a full disk never leaves half a file behind.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ludoption.h"
#include "ludtrace.h"

class CLudOptionExchange;

class CLudIniLine
{
public:
    std::string m_strSection; // empty before the first header
    std::string m_strKey;     // empty for headers and comment lines
    std::string m_strValue;
    std::string m_strComment; // written after the rest of the line
    bool m_bSection = false;  // a section header
};

class CLudIniDocument : public CLudOptionTarget
{
public:
    class CClassTrace : public CLudTrace
    {
    public:
        CClassTrace() : CLudTrace("CLudIniDocument") {}
    };

    // Lines read from a file are cut to this many characters.
    static constexpr std::size_t MAX_LINE_LENGTH = 1023;

    // Bound to no exchange: empty, nothing to load or save.
    CLudIniDocument();
    // Loads the exchange's file; nMode 0 reads, 1 writes (saved on destruction
    // when a line was set).
    CLudIniDocument(CLudOptionExchange* poExchange, int nMode);
    ~CLudIniDocument() override;

    void Load();
    // False (and traced) when the file could not be written; the original file
    // is then left as it was. Clears the modified flag either way.
    bool Save();

    // Index of the first line of the section (no key) or of the key in the
    // section; GetLineCount() when nothing matches. Null names count as empty.
    std::size_t Find(const char* pszSection, const char* pszKey) const;
    bool Get(const char* pszSection, const char* pszKey, std::string& strValue) const;
    // Replaces the key's value, or adds the key (and its section when new);
    // a new key goes right after its section's first line.
    void Set(const char* pszSection, const char* pszKey, const std::string& strValue);
    // Takes out (and frees) the line Find returns; returns its index, which
    // now holds the next line, or GetLineCount() when nothing matched.
    std::size_t Remove(const char* pszSection, const char* pszKey);
    void GetSections(std::vector<std::string>& oSections) const;
    void GetKeys(const char* pszSection, std::vector<std::string>& oKeys) const;

    // Parses one line of file text and adds it by the loading rules.
    void AddLine(const std::string& strText, std::string& strCurrentSection);
    void CommentOut(CLudIniLine& oLine) const;
    std::string FormatLine(const CLudIniLine& oLine) const;

    bool IsWriteMode() const { return m_bWriteMode; }
    bool IsModified() const { return m_bModified; }
    std::size_t GetLineCount() const { return m_oLines.size(); }
    const CLudIniLine& GetLine(std::size_t nIndex) const { return *m_oLines[nIndex]; }

private:
    static std::unique_ptr<CLudIniLine> ParseLine(const std::string& strText, std::string& strCurrentSection);
    bool NamesEqual(const std::string& strA, const std::string& strB) const;
    std::string GetFileName() const;

    CLudOptionExchange* m_poExchange = nullptr;
    std::vector<std::unique_ptr<CLudIniLine>> m_oLines;
    CClassTrace m_oTrace;
};
