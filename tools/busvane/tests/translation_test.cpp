// Translation through the German catalogue that the build puts beside the
// program, and the language choice at start.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "translation.h"

namespace
{
const char* const DOMAIN = "Busvane";

// Each test gets a fresh object, and SetUp binds its domain before the test body runs.
struct TranslationTest : ::testing::Test
{
    // The catalogue lies beside the program, not beside this test.
    CTranslation oTranslation{DOMAIN};
    void SetUp() override { oTranslation.BindTextDomain(DOMAIN, BUSVANE_PROGRAM_DIR); }
};

TEST_F(TranslationTest, GermanShowsTheCataloguesTexts)
{
    // Besides returning 0, SetLanguage is expected to set LANGUAGE and LC_ALL and to pick a UTF-8
    // message locale.
    ASSERT_EQ(oTranslation.SetLanguage("de"), 0);
    EXPECT_STREQ(Translate("&Quit\tCtl-Q\tQuit application."), "&Beenden\tCtl-Q\tAnwendung beenden.");
    EXPECT_STREQ(Translate("About Busvane"), "Über Busvane");
    // The help file name is itself a catalogue text, so the chosen language also chooses the help
    // file.
    EXPECT_STREQ(Translate("Busvane.chm"), "Busvane_de.chm");
    EXPECT_STREQ(getenv("LANGUAGE"), "de");
    EXPECT_STREQ(getenv("LC_ALL"), "de");
    EXPECT_NE(oTranslation.GetMessageLocale().find("UTF-8"), std::string::npos) << oTranslation.GetMessageLocale();
}

TEST_F(TranslationTest, EnglishAfterGermanShowsTheProgramsOwnTexts)
{
    ASSERT_EQ(oTranslation.SetLanguage("de"), 0);
    EXPECT_STREQ(Translate("&Help"), "&Hilfe");
    ASSERT_EQ(oTranslation.SetLanguage("en"), 0);
    EXPECT_STREQ(Translate("&Help"), "&Help");
    EXPECT_STREQ(Translate("Busvane.chm"), "Busvane.chm");
}

TEST_F(TranslationTest, NumbersStayInTheCLocale)
{
    ASSERT_EQ(oTranslation.SetLanguage("de"), 0);
    char szNumber[32];
    // Choosing German for messages must not turn the decimal point into a comma, because
    // LC_NUMERIC stays "C".
    std::snprintf(szNumber, sizeof(szNumber), "%.2f", 1234.5);
    EXPECT_STREQ(szNumber, "1234.50");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
}

TEST_F(TranslationTest, UnknownTextsAndMissingCataloguesGiveTheTextItself)
{
    ASSERT_EQ(oTranslation.SetLanguage("de"), 0);
    EXPECT_STREQ(Translate("A text that no catalogue has"), "A text that no catalogue has");
    // After rebinding to a directory without a catalogue, even a known text comes back
    // untranslated.
    oTranslation.BindTextDomain(DOMAIN, "/nonexistent/");
    EXPECT_STREQ(Translate("&Help"), "&Help");
}

TEST_F(TranslationTest, EmptyDirectoryAndCodesetKeepTheBoundOnes)
{
    // An empty directory and a null codeset leave the bindings as they are and return the current
    // ones.
    EXPECT_EQ(oTranslation.BindTextDomain(DOMAIN, ""), BUSVANE_PROGRAM_DIR);
    EXPECT_EQ(oTranslation.GetDirectory(), BUSVANE_PROGRAM_DIR);
    EXPECT_EQ(oTranslation.BindCodeset(DOMAIN, nullptr), "utf-8");
    EXPECT_EQ(oTranslation.SelectDomain(DOMAIN), DOMAIN);
}

TEST(Translation, ObjectsAreCountedAndTheFirstWithADomainIsTheProgramsOne)
{
    const int nBefore = CTranslation::GetCount();
    {
        CTranslation oFirst(DOMAIN);
        // Built without a domain, it is counted but does not become the program's object, and its
        // codeset is still utf-8.
        CTranslation oPlain;
        EXPECT_EQ(CTranslation::GetCount(), nBefore + 2);
        EXPECT_EQ(GetTranslation(), &oFirst);
        EXPECT_EQ(oPlain.GetCodeset(), "utf-8");
    }
    EXPECT_EQ(CTranslation::GetCount(), nBefore);
    // Once the program's object is destroyed, GetTranslation gives null again.
    EXPECT_EQ(GetTranslation(), nullptr);
}
}
