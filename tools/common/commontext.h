// Translation of the texts of the shared dialogs: gettext in the text domain
// that the program binds and selects at start.
//
// Notes: the function lives in a namespace of its own, so that a program
// which has its own Translate links both; a source file of this layer says
// "using CommonText::Translate" and marks its texts as the program's sources
// do, so the catalogue check finds them.
#pragma once

#include <libintl.h>

namespace CommonText
{
inline const char* Translate(const char* pszText)
{
    return gettext(pszText);
}
}  // namespace CommonText
