// The test programs' connection to the display.
#include "testdisplay.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "waituntil.h"

namespace
{
// Between two tries of a display that refused the connection.
constexpr int RETRY_PAUSE_MS = 100;
}  // namespace

bool OpenTestDisplay(FX::FXApp* poApp, const char* pszName)
{
    // FOX keeps the arguments for the whole run.
    static int s_nArgc = 1;
    static char s_szName[64];
    static char* s_apszArgv[] = {s_szName, nullptr};
    std::snprintf(s_szName, sizeof(s_szName), "%s", pszName);
    poApp->init(s_nArgc, s_apszArgv, false);
    // openDisplay leaves the application as it was when the connection fails,
    // so it can be tried again.
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(TEST_WAIT_MS);
    while (!poApp->openDisplay())
    {
        if (!TestDisplayAskedFor() || std::chrono::steady_clock::now() >= tGiveUp)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(RETRY_PAUSE_MS));
    }
    poApp->create();
    return true;
}

bool TestDisplayAskedFor()
{
    const char* pszDisplay = getenv("DISPLAY");
    return pszDisplay != nullptr && *pszDisplay != '\0';
}

std::string TestDisplayFailure()
{
    const char* pszDisplay = getenv("DISPLAY");
    return std::string("the X display ") + (pszDisplay != nullptr ? pszDisplay : "") + " cannot be opened (tried for " +
           std::to_string(TEST_WAIT_MS / 1000) + " s)";
}
