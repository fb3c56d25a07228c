// The translation function of every user-visible text of the desktop tools:
// gettext in the text domain the program selected (CTranslation of the
// program binds and selects it).
#pragma once

// The text in the chosen language (gettext); the text itself without a catalogue.
const char* Translate(const char* pszText);

// Marks a text in a table for the catalogue; it is translated where it is used.
constexpr const char* TranslateLater(const char* pszText)
{
    return pszText;
}
