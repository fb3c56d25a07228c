// Tool bar button texts.
#include "toolbartext.h"

std::string CToolBarText::ButtonText(const std::string& strEntry)
{
    const size_t nFirstTab = strEntry.find('\t');
    const std::string strName = strEntry.substr(0, nFirstTab);
    std::string strHelp;
    if (nFirstTab != std::string::npos)
    {
        // The text between the first and second tab is dropped: "Open\tx\tLoad" gives
        // "\tOpen\tLoad". Without a second tab, the help is empty.
        const size_t nSecondTab = strEntry.find('\t', nFirstTab + 1);
        if (nSecondTab != std::string::npos)
        {
            strHelp = strEntry.substr(nSecondTab + 1);
        }
    }
    return "\t" + strName + "\t" + strHelp;
}
