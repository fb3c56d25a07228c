// The test programs' connection to the display.
#include "testdisplay.h"

#include <cstdio>

bool OpenTestDisplay(FX::FXApp* poApp, const char* pszName)
{
    // FOX keeps the arguments for the whole run.
    static int s_nArgc = 1;
    static char s_szName[64];
    static char* s_apszArgv[] = {s_szName, nullptr};
    std::snprintf(s_szName, sizeof(s_szName), "%s", pszName);
    poApp->init(s_nArgc, s_apszArgv, false);
    if (!poApp->openDisplay())
    {
        return false;
    }
    poApp->create();
    return true;
}
