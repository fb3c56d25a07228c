// The language choices of the program: which stored locale codes are
// applied at start, which entry of the option dialog a code selects and
// which code an entry stores, and the message locales tried for a code.
#pragma once

#include <string>
#include <vector>

class CLanguageOption
{
public:
    // Entries of the option dialog's language list, in their order.
    enum EEntry
    {
        SYSTEM_DEFAULT = 0,
        ENGLISH = 1,
        GERMAN = 2,
    };

    // Only "en" and "de" are applied at start; "" means the system default
    // and anything else is ignored (it never reaches the environment).
    static bool IsApplied(const std::string& strLocale);
    // The entry a stored locale preselects: its first two characters count.
    static EEntry EntryForLocale(const std::string& strLocale);
    // The code an entry stores: "en", "de", or "" for any other entry.
    static std::string LocaleForEntry(int nEntry);
    // UTF-8 message locales to try for a code, best first; "C.UTF-8" last.
    static std::vector<std::string> MessageLocalesFor(const std::string& strCode);
};
