// Test helper: starts a toolkit application of a test program on the X
// display, the way the program does (init without connecting, then open the
// display), so that a test without a display can skip instead of ending.
#pragma once

#include <fx.h>

#include <cstdio>

// Initialises poApp with the program name pszName and creates it; false
// when no display can be opened. Call once per process.
inline bool OpenTestDisplay(FX::FXApp* poApp, const char* pszName)
{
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
