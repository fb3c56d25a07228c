// Plain texts and choices of the desktop program: the about text, the
// language choices and the tool bar button texts.
#include <gtest/gtest.h>

#include <fxver.h>
#include <lua.h>

#include "abouttext.h"
#include "languageoption.h"
#include "toolbartext.h"

namespace
{
TEST(AboutText, ListsProgramThenBaseLibraryApiToolkitAndLua)
{
    CLudVersionInfo oApplication("Busvane", 1, 0, 27, "Ludrafen GmbH", "Busvane", "www.ludrafen.example",
                                 "Copyright (C) 2026");
    const std::string strText = CAboutText::Build(oApplication);
    const std::string strHead = "\nBusvane, Version 1.0.27\nCopyright (C) 2026 Ludrafen GmbH (www.ludrafen.example)\n\n"
                                "Busvane uses following components: \n\n";
    EXPECT_EQ(strText.substr(0, strHead.size()), strHead);
    const std::string strFox = "FOX Toolkit, Version " + std::to_string(FOX_MAJOR) + "." + std::to_string(FOX_MINOR) +
                               "." + std::to_string(FOX_LEVEL) + "\n";
    const size_t nBasekit = strText.find(GetBasekitVersionInfo().GetProductAndVersion() + "\n");
    const size_t nApi = strText.find("Ludrafen Corvex API, Version 1.13.0\n");
    const size_t nFox = strText.find(strFox);
    const size_t nLua = strText.find("Lua, Version 5.1.");
    ASSERT_NE(nBasekit, std::string::npos);
    ASSERT_NE(nApi, std::string::npos);
    ASSERT_NE(nFox, std::string::npos) << strText;
    ASSERT_NE(nLua, std::string::npos);
    // nBasekit + 1 greater than the head length means the base library line begins at or after the
    // end of the head, never inside it.
    EXPECT_LT(strHead.size(), nBasekit + 1);
    EXPECT_LT(nBasekit, nApi);
    EXPECT_LT(nApi, nFox);
    EXPECT_LT(nFox, nLua);
    const std::string strTail = CAboutText::GetLuaVersionLine() + "\n" + LUA_COPYRIGHT + "\n";
    EXPECT_EQ(strText.substr(strText.size() - strTail.size()), strTail);
}

TEST(AboutText, VersionsAreThoseOfTheHeadersBuiltWith)
{
    // LUA_RELEASE reads like "Lua 5.1.5", so adding 4 skips "Lua " and leaves "5.1.5", giving
    // "Lua, Version 5.1.5".
    EXPECT_EQ(CAboutText::GetLuaVersionLine(), std::string("Lua, Version ") + (LUA_RELEASE + 4));
    EXPECT_EQ(CAboutText::GetFoxVersionInfo().GetMajor(), FOX_MAJOR);
    EXPECT_EQ(CAboutText::GetFoxVersionInfo().GetMinor(), FOX_MINOR);
    EXPECT_EQ(CAboutText::GetFoxVersionInfo().GetBuild(), FOX_LEVEL);
}

// Only the lowercase prefixes "de" and "en" select a language; a one-character locale, an unknown
// language or uppercase "DE" falls back to the system default.
TEST(LanguageOption, StoredLocalePreselectsByItsFirstTwoCharacters)
{
    struct Case
    {
        const char* pszLocale;
        CLanguageOption::EEntry eEntry;
    };
    const Case kCases[] = {
        {"de", CLanguageOption::GERMAN},         {"de_DE", CLanguageOption::GERMAN},
        {"de_AT.UTF-8", CLanguageOption::GERMAN}, {"en", CLanguageOption::ENGLISH},
        {"en_GB", CLanguageOption::ENGLISH},     {"", CLanguageOption::SYSTEM_DEFAULT},
        {"d", CLanguageOption::SYSTEM_DEFAULT},   {"fr", CLanguageOption::SYSTEM_DEFAULT},
        {"DE", CLanguageOption::SYSTEM_DEFAULT},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CLanguageOption::EntryForLocale(c.pszLocale), c.eEntry) << c.pszLocale;
    }
}

TEST(LanguageOption, EntriesStoreEnDeOrEmpty)
{
    EXPECT_EQ(CLanguageOption::LocaleForEntry(CLanguageOption::SYSTEM_DEFAULT), "");
    EXPECT_EQ(CLanguageOption::LocaleForEntry(CLanguageOption::ENGLISH), "en");
    EXPECT_EQ(CLanguageOption::LocaleForEntry(CLanguageOption::GERMAN), "de");
    // Entries outside the three known ones, here -1 and 3, give the empty locale, the same as the
    // system default.
    EXPECT_EQ(CLanguageOption::LocaleForEntry(-1), "");
    EXPECT_EQ(CLanguageOption::LocaleForEntry(3), "");
}

TEST(LanguageOption, OnlyEnAndDeAreAppliedAtStart)
{
    EXPECT_TRUE(CLanguageOption::IsApplied("de"));
    EXPECT_TRUE(CLanguageOption::IsApplied("en"));
    // Only the exact codes count; an empty string, a region-qualified locale, an unknown code and
    // strings carrying separators or path parts are all refused.
    for (const char* pszOther : {"", "de_DE", "fr", "de;rm -rf", "../../etc"})
    {
        EXPECT_FALSE(CLanguageOption::IsApplied(pszOther)) << pszOther;
    }
}

// The German list starts with the German UTF-8 locale and ends with the C.UTF-8 fallback; an
// unknown code yields that fallback alone.
TEST(LanguageOption, MessageLocalesEndWithCUtf8)
{
    const std::vector<std::string> oGerman = CLanguageOption::MessageLocalesFor("de");
    ASSERT_GE(oGerman.size(), 2u);
    EXPECT_EQ(oGerman.front(), "de_DE.UTF-8");
    EXPECT_EQ(oGerman.back(), "C.UTF-8");
    EXPECT_EQ(CLanguageOption::MessageLocalesFor("xx"), std::vector<std::string>{"C.UTF-8"});
}

// The entry's name becomes the tip between a leading tab and a second tab, and text after a double
// tab becomes the help; "Name\tOnly tip" has a single tab, so its rest is dropped and the button
// reads "\tName\t" with empty help.
TEST(ToolBarText, EntryBecomesIconButtonWithTipAndHelp)
{
    struct Case
    {
        const char* pszEntry;
        const char* pszButton;
    };
    const Case kCases[] = {
        {"New\t\tCreate new connection.", "\tNew\tCreate new connection."},
        {"Neu\t\tNeue Verbindung anlegen.", "\tNeu\tNeue Verbindung anlegen."},
        {"Plain", "\tPlain\t"},
        {"Name\tOnly tip", "\tName\t"},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(CToolBarText::ButtonText(c.pszEntry), c.pszButton) << c.pszEntry;
    }
}
}
