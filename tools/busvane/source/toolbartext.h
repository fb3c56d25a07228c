// Texts of a tool bar button: the translated entry "Name\t\tStatus help"
// becomes an icon-only button with "Name" as tool tip and the status help.
#pragma once

#include <string>

class CToolBarText
{
public:
    // "Name\t\tHelp" -> "\tName\tHelp"; a text without tabs is the tool tip alone.
    static std::string ButtonText(const std::string& strEntry);
};
