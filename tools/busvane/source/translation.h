// Translation of the program's texts through gettext: the text domain is
// bound to the catalogues under the program directory (<dir>/<lang>/
// LC_MESSAGES/<domain>.mo, UTF-8), and the language can be chosen at start.
//
// Notes: glibc ignores LANGUAGE while the message locale is "C", and many
// machines have no German locale installed. SetLanguage therefore selects a
// UTF-8 message locale itself (the language's own one when installed, else
// "C.UTF-8"); only LC_MESSAGES changes, numbers stay in the "C" locale.
#pragma once

#include <string>

#include "translate.h"

class CTranslation
{
public:
    CTranslation();
    // Binds the domain to the program directory with codeset "utf-8" and selects it.
    explicit CTranslation(const char* pszDomain);
    CTranslation(const CTranslation&) = delete;
    CTranslation& operator=(const CTranslation&) = delete;
    ~CTranslation();

    // An empty or null directory binds the kept one. Returns gettext's answer.
    std::string BindTextDomain(const char* pszDomain, const char* pszDirectory);
    // An empty or null codeset binds the kept one. Returns gettext's answer.
    std::string BindCodeset(const char* pszDomain, const char* pszCodeset);
    std::string SelectDomain(const char* pszDomain);
    // Sets LC_ALL and LANGUAGE in the environment to the code and selects a
    // UTF-8 message locale. -1 when the environment can't be changed (the
    // language stays as it was), else 0.
    int SetLanguage(const char* pszCode);

    const std::string& GetMessageLocale() const { return m_strMessageLocale; }
    const std::string& GetDirectory() const { return m_strDirectory; }
    const std::string& GetCodeset() const { return m_strCodeset; }

    // Number of living translation objects.
    static int GetCount();

private:
    void ReadMessageLocale();

    std::string m_strMessageLocale;
    std::string m_strDirectory;
    std::string m_strCodeset{"utf-8"};
};

// The translation object constructed first with a domain (the program's); null before.
CTranslation* GetTranslation();
