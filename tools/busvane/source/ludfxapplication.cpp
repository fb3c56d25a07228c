// Application frame with the toolkit.
#include "ludfxapplication.h"

CLudFXApplication::CLudFXApplication(const char* pszName, const char* pszLogExtension)
    : CLudApplication(nullptr, pszName, pszLogExtension), FX::FXApp(pszName, VENDOR)
{
}

CLudFXApplication::~CLudFXApplication() = default;

void CLudFXApplication::Main()
{
    create();
    // run returns once the event loop ends; its value is kept for GetExitCode, which main returns.
    m_nExitCode = run();
}
