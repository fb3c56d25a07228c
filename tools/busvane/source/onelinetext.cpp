// A box's text as one line of a trace entry.
#include "onelinetext.h"

std::string OneLineText(const std::string& strText)
{
    std::string strLine;
    strLine.reserve(strText.size());
    for (size_t i = 0; i < strText.size(); ++i)
    {
        const char c = strText[i];
        if (c == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n')
        {
            continue;
        }
        strLine += c == '\r' || c == '\n' ? ' ' : c;
    }
    return strLine;
}
