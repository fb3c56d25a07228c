// Translation of the tools' texts.
#include "translate.h"

#include <libintl.h>

const char* Translate(const char* pszText)
{
    return gettext(pszText);
}
