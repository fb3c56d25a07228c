// The test programs' connection to the display.
#include "testdisplay.h"

#include <string>
#include <vector>

bool OpenTestDisplay(FX::FXApp* poApp, const char* pszProgram)
{
    // FOX keeps the arguments for the whole run.
    static std::vector<std::string> s_oNames;
    static std::vector<char*> s_oArgv;
    static int s_nArgc = 1;
    s_oNames.assign(1, pszProgram);
    s_oArgv = {&s_oNames[0][0], nullptr};
    poApp->init(s_nArgc, s_oArgv.data(), false);
    if (!poApp->openDisplay())
    {
        return false;
    }
    poApp->create();
    return true;
}
