// Settings in an ini file: a derived class moves its fields to and from an
// ini document in DoExchange, with the typed ExchangeValue helpers.
//
// Notes: every operation loads the whole file afresh, and a write saves it
// back with only the set lines changed. An exchange belongs to one thread;
// two exchanges on one file at once overwrite each other's saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ludinidocument.h"
#include "ludoption.h"

class CLudOptionExchange : public CLudOptionSource
{
public:
    enum EMode
    {
        MODE_READ = 0,
        MODE_WRITE = 1,
    };
    // Where a relative file name is resolved (CombinePath: leading "./" and
    // "../" are resolved); an absolute one is used as given in every mode.
    enum ELocation
    {
        LOCATION_AS_GIVEN = 0,
        LOCATION_PROGRAM_DIRECTORY = 1,
        LOCATION_WORKING_DIRECTORY = 2,
    };

    // Leaves the file name empty.
    CLudOptionExchange();
    // A null or empty name means "Konfig.ini"; see ELocation for nLocation
    // (values other than 1 and 2 use the name as given).
    CLudOptionExchange(const char* pszFileName, int nLocation);
    ~CLudOptionExchange() override;

    // One document in that mode: loaded, DoExchange, saved when written to.
    // False when a save failed.
    bool Exchange(int nMode) override;
    void OnExchange(CLudOptionTarget& oTarget) override;
    virtual void DoExchange(CLudIniDocument& oDocument);

    // The raw value text (quotes kept), or the default when the key is missing.
    std::string GetValue(const char* pszSection, const char* pszKey, const char* pszDefault);
    // False when the save failed.
    bool SetValue(const char* pszSection, const char* pszKey, const std::string& strValue);
    void GetSections(std::vector<std::string>& oSections);
    void GetKeys(const char* pszSection, std::vector<std::string>& oKeys);

    std::string GetFileName() const { return m_strFileName; }
    void SetCaseSensitive(bool bCaseSensitive) { m_bCaseSensitive = bCaseSensitive; }
    bool IsCaseSensitive() const { return m_bCaseSensitive; }

protected:
    std::string m_strFileName;
    bool m_bCaseSensitive = false;
};

// Typed exchange helpers for DoExchange. Write mode stores the value's text
// (the default is unused); read mode gives the default unless the key is
// there and its text converts.
void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, int32_t& nValue,
                   int32_t nDefault);
void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, uint32_t& nValue,
                   uint32_t nDefault);
// Written "0" or "1"; read as an integer, where only 0 and 1 convert.
void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, bool& bValue,
                   bool bDefault);
// Written in double quotes when it holds white space (the caller's value is
// quoted in place); read without one pair of enclosing quotes.
void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, std::string& strValue,
                   const std::string& strDefault);
// As for a string, into a buffer of nBufferSize bytes that is never written
// past: a stored value that does not fit leaves the default (itself cut to
// fit). Write mode leaves the buffer unchanged.
void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, char* pszBuffer,
                   std::size_t nBufferSize, const char* pszDefault);
template <std::size_t N>
void ExchangeValue(CLudIniDocument& oDocument, const char* pszSection, const char* pszKey, char (&szBuffer)[N],
                   const char* pszDefault)
{
    ExchangeValue(oDocument, pszSection, pszKey, szBuffer, N, pszDefault);
}
