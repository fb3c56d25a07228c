// Language choices.
#include "languageoption.h"

bool CLanguageOption::IsApplied(const std::string& strLocale)
{
    // Exact comparison: "de_DE" is not applied, though EntryForLocale maps it to GERMAN.
    return strLocale == "en" || strLocale == "de";
}

CLanguageOption::EEntry CLanguageOption::EntryForLocale(const std::string& strLocale)
{
    // A shorter string is taken whole: "d" gives SYSTEM_DEFAULT, "de_AT" gives GERMAN.
    const std::string strLanguage = strLocale.substr(0, 2);
    if (strLanguage == "de")
    {
        return GERMAN;
    }
    if (strLanguage == "en")
    {
        return ENGLISH;
    }
    return SYSTEM_DEFAULT;
}

std::string CLanguageOption::LocaleForEntry(int nEntry)
{
    switch (nEntry)
    {
    case ENGLISH:
        return "en";
    case GERMAN:
        return "de";
    default:
        // SYSTEM_DEFAULT and any number outside the list store "".
        return std::string();
    }
}

std::vector<std::string> CLanguageOption::MessageLocalesFor(const std::string& strCode)
{
    std::vector<std::string> oLocales;
    if (strCode == "de")
    {
        oLocales = {"de_DE.UTF-8", "de_AT.UTF-8", "de_CH.UTF-8"};
    }
    else if (strCode == "en")
    {
        oLocales = {"en_US.UTF-8", "en_GB.UTF-8"};
    }
    // Added for every code, so an unknown code yields "C.UTF-8" alone.
    oLocales.push_back("C.UTF-8");
    return oLocales;
}
