// Translation through gettext.
#include "translation.h"

#include <libintl.h>
#include <locale.h>
#include <stdlib.h>

#include <atomic>

#include "languageoption.h"
#include "ludpath.h"

namespace
{
std::atomic<int> g_nTranslationCount{0};
std::atomic<CTranslation*> g_poTranslation{nullptr};

std::string TextOf(const char* psz)
{
    return psz != nullptr ? psz : "";
}
}

CTranslation* GetTranslation()
{
    return g_poTranslation.load();
}

int CTranslation::GetCount()
{
    return g_nTranslationCount.load();
}

CTranslation::CTranslation() : m_strDirectory(GetModuleDirectory())
{
    ++g_nTranslationCount;
    ReadMessageLocale();
}

CTranslation::CTranslation(const char* pszDomain) : CTranslation()
{
    // The system's language is the default: take the message locale from
    // the environment (the C library starts in "C", where gettext translates nothing).
    setlocale(LC_MESSAGES, "");
    ReadMessageLocale();
    BindTextDomain(pszDomain, m_strDirectory.c_str());
    BindCodeset(pszDomain, m_strCodeset.c_str());
    SelectDomain(pszDomain);
    CTranslation* poNone = nullptr;
    g_poTranslation.compare_exchange_strong(poNone, this);
}

CTranslation::~CTranslation()
{
    CTranslation* poThis = this;
    g_poTranslation.compare_exchange_strong(poThis, nullptr);
    // glibc keeps its catalogues until the process ends and offers no call to
    // release them earlier; nothing is left to do when the count drops to 0.
    --g_nTranslationCount;
}

void CTranslation::ReadMessageLocale()
{
    m_strMessageLocale = TextOf(setlocale(LC_MESSAGES, nullptr));
}

std::string CTranslation::BindTextDomain(const char* pszDomain, const char* pszDirectory)
{
    if (pszDirectory != nullptr && *pszDirectory != '\0')
    {
        m_strDirectory = pszDirectory;
    }
    return TextOf(bindtextdomain(pszDomain, m_strDirectory.c_str()));
}

std::string CTranslation::BindCodeset(const char* pszDomain, const char* pszCodeset)
{
    if (pszCodeset != nullptr && *pszCodeset != '\0')
    {
        m_strCodeset = pszCodeset;
    }
    return TextOf(bind_textdomain_codeset(pszDomain, m_strCodeset.c_str()));
}

std::string CTranslation::SelectDomain(const char* pszDomain)
{
    return TextOf(textdomain(pszDomain));
}

int CTranslation::SetLanguage(const char* pszCode)
{
    const std::string strCode = TextOf(pszCode);
    if (setenv("LC_ALL", strCode.c_str(), 1) != 0)
    {
        return -1;
    }
    const int nResult = setenv("LANGUAGE", strCode.c_str(), 1);
    for (const std::string& strLocale : CLanguageOption::MessageLocalesFor(strCode))
    {
        if (setlocale(LC_MESSAGES, strLocale.c_str()) != nullptr)
        {
            break;
        }
    }
    ReadMessageLocale();
    // Selecting the domain again tells gettext that the catalogues changed;
    // otherwise texts it looked up before keep their old language.
    const char* pszDomain = textdomain(nullptr);
    if (pszDomain != nullptr)
    {
        const std::string strDomain = pszDomain;
        textdomain(strDomain.c_str());
    }
    return nResult;
}
