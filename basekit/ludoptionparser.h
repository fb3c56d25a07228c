// Option parser over a command line, and the typed readers that a program's
// DefineOptions calls for each option: they declare it in the first pass and
// read it in the second.
//
// Notes: an option is the word "-name"; a value option takes the next word.
// Every other word, the program path included, is a free argument. Reads
// consume the words they return (flags excepted), so value options are read
// before free arguments; a declared option that is never read is still
// skipped by the free-argument walk.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ludcommandline.h"
#include "ludoption.h"

class CLudOptionParser : public CLudOptionTarget
{
public:
    struct SOptionDefinition
    {
        bool m_bTakesValue;
        std::string m_strName; // without the dash
    };

    // Runs CLudOptionParser::Init, which calls the command line's
    // DefineOptions in declare mode. The command line is not owned.
    explicit CLudOptionParser(CLudCommandLine* poCommandLine);
    ~CLudOptionParser() override;

    virtual void Init();

    bool IsReadMode() const { return m_bReadMode; }
    // A null or empty name adds nothing; a name declared twice is kept twice.
    void AddOption(const char* pszName, bool bTakesValue);
    // With a name: looks up "-name" (no declaration needed); out is "0" and the
    // result false when it is absent. With a null or empty name: the next free
    // argument, removed from the remaining arguments.
    bool GetOption(const char* pszName, bool bTakesValue, std::string& strOut);
    // The remaining arguments become a fresh copy of the command line's words.
    void RefreshArguments();

    const std::vector<SOptionDefinition>& GetOptionDefinitions() const { return m_oOptions; }
    const std::vector<std::string>& GetRemainingArguments() const { return m_oArguments; }

protected:
    void SetReadMode(bool bReadMode) { m_bReadMode = bReadMode; }

private:
    bool GetNamedOption(const std::string& strName, bool bTakesValue, std::string& strOut);
    bool GetFreeArgument(std::string& strOut);
    // The name's declaration state: 0 not declared, 1 declared as a flag only,
    // 2 declared (at least once) as taking a value.
    int FindDefinition(const std::string& strName) const;

    CLudCommandLine* m_poCommandLine;
    bool m_bReadMode = false;
    std::vector<SOptionDefinition> m_oOptions;
    std::vector<std::string> m_oArguments;
};

// Keeps a default argument from taking part in template deduction, so that
// ReadOption(oParser, "name", true, strValue, "") deduces from the value alone.
template <class T>
struct SLudNoDeduce
{
    using type = T;
};

// Declare mode: declares the option. Read mode: the option's text converted
// by stream extraction (a bool takes "0" or "1", a string its first word),
// or the default when the option is absent or does not convert.
template <class T>
void ReadOption(CLudOptionParser& oParser, const char* pszName, bool bTakesValue, T& oValue,
                const typename SLudNoDeduce<T>::type& oDefault)
{
    if (!oParser.IsReadMode())
    {
        oParser.AddOption(pszName, bTakesValue);
        return;
    }
    std::string strText;
    if (oParser.GetOption(pszName, bTakesValue, strText))
    {
        std::istringstream oStream(strText);
        T oRead{};
        oStream >> oRead;
        if (!oStream.fail())
        {
            oValue = oRead;
            return;
        }
    }
    oValue = oDefault;
}

// The next free argument, converted like an option's value.
template <class T>
void ReadArgument(CLudOptionParser& oParser, T& oValue, const typename SLudNoDeduce<T>::type& oDefault)
{
    ReadOption(oParser, nullptr, true, oValue, oDefault);
}
